#include "ui/UserGuide.h"

#include <QCoreApplication>
#include <QDir>

// VELTRANE_USER_GUIDE, set by the build, is the guide's place relative to
// the folder of the installed program: "../share/veltrane/user-guide.html".

QUrl UserGuideUrl() {
    const QDir programFolder(QCoreApplication::applicationDirPath());
    return QUrl::fromLocalFile(
        QDir::cleanPath(programFolder.filePath(QStringLiteral(VELTRANE_USER_GUIDE))));
}
