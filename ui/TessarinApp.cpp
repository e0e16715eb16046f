#include "ui/TessarinApp.h"

#include "engine/PageFetcher.h"
#include "storage/WindowPlacement.h"
#include "ui/MakerInfo.h"
#include "ui/TerminationSignals.h"
#include "ui/TessarinDlg.h"

#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>

namespace {

// The id the desktop knows the program by (its .desktop file and icon), set
// by the build.
constexpr char kDesktopId[] = VELTRANE_APP_ID;

void ShowMessageBox(const QString& title, const QString& text) {
    QMessageBox::warning(nullptr, title, text, QMessageBox::Ok);
}

} // namespace

CTessarinApp::CTessarinApp(int& argc, char** argv)
    : QApplication(argc, argv), m_networkInit(&PageFetcher::InitializeLibrary),
      m_showMessage(ShowMessageBox) {
    // The settings are kept under the executable's own name, so a renamed
    // copy keeps settings of its own.
    setApplicationName(QFileInfo(applicationFilePath()).completeBaseName());
}

void CTessarinApp::SetNetworkInitFunction(NetworkInitFunction init) {
    m_networkInit = std::move(init);
}

void CTessarinApp::SetMessageFunction(MessageFunction show) {
    m_showMessage = std::move(show);
}

int CTessarinApp::InitInstance() {
    if (!m_networkInit()) {
        m_showMessage(applicationName(), tr("Windows sockets initialization failed."));
        return 1;
    }
    setOrganizationName(QString::fromUtf8(kSettingsOrganisation));
    SetupUserInterface();
    // A session that ends, a kill or Ctrl+C closes the window as the user
    // would, so no browser, profile folder or unsaved change is left. Set
    // before the lock is taken: once it is held, a signal closes the window.
    const CTerminationSignals ending;
    // Nothing waits on the lock or tests it; a second instance runs beside
    // the first. A lock that cannot be taken changes nothing.
    m_lock.Acquire(CNamedLock::DefaultFolder(), kLockName);

    CTessarinDlg dlg;
    connect(&ending, &CTerminationSignals::Received, &dlg, &QDialog::close);
    dlg.exec();
    return 0;
}

bool CTessarinApp::SetupUserInterface() {
    setWindowIcon(QIcon(QStringLiteral(":/icons/veltrane.svg")));
    setDesktopFileName(QString::fromUtf8(kDesktopId));
    // Menus open at once, without animation or fading.
    for (const Qt::UIEffect effect : {Qt::UI_AnimateMenu, Qt::UI_FadeMenu, Qt::UI_AnimateCombo,
                                      Qt::UI_AnimateTooltip, Qt::UI_FadeTooltip})
        setEffectEnabled(effect, false);
    return true;
}
