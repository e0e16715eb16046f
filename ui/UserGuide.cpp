#include "UserGuide.h"

#include <QCoreApplication>
#include <QDir>

// The build sets this to the guide's place relative to the folder of the
// installed program, for example "../share/veltrane/user-guide.html".
#ifndef VELTRANE_USER_GUIDE
#define VELTRANE_USER_GUIDE "../share/veltrane/user-guide.html"
#endif

QUrl UserGuideUrl() {
    const QDir programFolder(QCoreApplication::applicationDirPath());
    return QUrl::fromLocalFile(
        QDir::cleanPath(programFolder.filePath(QStringLiteral(VELTRANE_USER_GUIDE))));
}
