#pragma once

#include <QUrl>

// The user guide installed with the program: an HTML page found from the
// executable's folder, where the installation (and the build tree) put it.
QUrl UserGuideUrl();
