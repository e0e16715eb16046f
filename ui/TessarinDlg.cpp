#include "ui/TessarinDlg.h"

#include "core/Clock.h"
#include "core/EntryText.h"
#include "core/TextConversion.h"
#include "engine/LinkManager.h"
#include "storage/DataFolder.h"
#include "storage/LinkListFile.h"
#include "storage/ListFileKeeper.h"
#include "storage/VerdictHistory.h"
#include "storage/VerdictLedger.h"
#include "storage/WindowPlacement.h"
#include "ui/AboutDlg.h"
#include "ui/CheckSettings.h"
#include "ui/CheckSettingsDlg.h"
#include "ui/DesktopNotifier.h"
#include "ui/DialogUnits.h"
#include "ui/EntryHistoryDlg.h"
#include "ui/ExtBannerCtrl.h"
#include "ui/FindLinksDlg.h"
#include "ui/LinkEditorDlg.h"
#include "ui/LinkReportCtrl.h"
#include "ui/ListFilterBar.h"
#include "ui/ListTransfer.h"
#include "ui/MakerInfo.h"
#include "ui/RenderMenu.h"
#include "ui/UserGuide.h"
#include "ui/VerdictJournal.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QIcon>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The window's size in dialog units, converted with its font.
constexpr int kWidthUnits = 450;
constexpr int kHeightUnits = 279;

constexpr int kBannerHeight = 50;
constexpr int kBannerGap = 5;    // background left between the list and the banner
constexpr int kCollapsedGap = 1; // below the list once the banner is closed
constexpr int kStatusBarHeight = 20;
constexpr int kReadyPaneWidth = 110;
constexpr int kToolIconSize = 32;

// Show states and flags of the stored placement.
constexpr int kShowNormal = 1;
constexpr int kShowMinimized = 2;
constexpr int kShowMaximized = 3;
constexpr int kRestoreToMaximized = 2;

// A writer replacing the list touches the folder several times in a row;
// the window reads the file once they have settled.
constexpr int kReloadDelayMs = 200;
// A round of checks finishes many rows in a burst; the totals are counted
// once it has passed.
constexpr int kTotalsDelayMs = 250;

const QString kCsvFilter = QStringLiteral("CSV files (*.csv);;All files (*)");

QString SettingsApplication() {
    return QCoreApplication::applicationName();
}

void OpenInBrowser(const QUrl& url) {
    QDesktopServices::openUrl(url);
}

QString AskCsvPath(QWidget* parent, bool forSaving) {
    return forSaving ? QFileDialog::getSaveFileName(parent, QObject::tr("Export List"),
                                                    QStringLiteral("links.csv"), kCsvFilter)
                     : QFileDialog::getOpenFileName(parent, QObject::tr("Import List"), QString(),
                                                    kCsvFilter);
}

// The Link field with the same example as the Add dialog's.
QString AskLink(QWidget* parent, const QString& suggested) {
    QInputDialog dialog(parent);
    dialog.setWindowTitle(QObject::tr("Paste Pages"));
    dialog.setLabelText(QObject::tr("Link URL the pasted pages should link to:"));
    dialog.setTextValue(suggested);
    if (auto* field = dialog.findChild<QLineEdit*>())
        field->setPlaceholderText(QStringLiteral("https://mysite.example/"));
    return dialog.exec() == QDialog::Accepted ? dialog.textValue().trimmed() : QString();
}

void ShowOutcome(QWidget* parent, const QString& title, const QString& text, bool failed) {
    if (failed)
        QMessageBox::warning(parent, title, text);
    else
        QMessageBox::information(parent, title, text);
}

QUrl MakerPage() {
    return QUrl(QString::fromUtf8(MakerInfo::kWebAddress));
}

bool OnSomeScreen(const QRect& rect) {
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen->availableGeometry().intersects(rect))
            return true;
    }
    return false;
}

// The Link menu and the list's context menu offer the same commands in the
// same order; 0 stands for a separator.
constexpr int kLinkCommands[] = {
    CTessarinDlg::kRefreshAll,  CTessarinDlg::kRefresh, 0, CTessarinDlg::kAdd,
    CTessarinDlg::kEdit,        CTessarinDlg::kRemove,  0, CTessarinDlg::kOpenPage,
    CTessarinDlg::kCopyAddress, CTessarinDlg::kHistory};

void AddLinkCommands(QMenu& menu, const QHash<int, QAction*>& actions) {
    for (const int command : kLinkCommands) {
        if (command == 0)
            menu.addSeparator();
        else
            menu.addAction(actions.value(command));
    }
}

} // namespace

CTessarinDlg::CExtToolBar::CExtToolBar(QWidget* parent) : QToolBar(parent) {}

QSize CTessarinDlg::CExtToolBar::minimumSizeHint() const {
    return sizeHint();
}

CTessarinDlg::CTessarinDlg(QWidget* parent)
    : CTessarinDlg(CLinkManager::GetInstance(), LinkListFile::GetInstance(), parent) {}

CTessarinDlg::CTessarinDlg(CLinkManager& registry, LinkListFile& listFile, QWidget* parent)
    : QDialog(parent), m_registry(registry), m_listKeeper(std::make_unique<ListFileKeeper>(
                                                 listFile, static_cast<IListFileListener&>(*this))),
      m_openUrl(OpenInBrowser),
      m_askPath([this](bool forSaving) { return AskCsvPath(this, forSaving); }),
      m_askLink([this](const QString& suggested) { return AskLink(this, suggested); }),
      m_showMessage([this](const QString& title, const QString& text, bool failed) {
          ShowOutcome(this, title, text, failed);
      }),
      m_journal(std::make_unique<CVerdictJournal>(GetDataFolder() / kHistoryFileName,
                                                  std::make_unique<CDesktopNotifier>())),
      m_historyReader(GetDataFolder() / kHistoryFileName) {
    setWindowTitle(QString::fromUtf8(MakerInfo::kProductName));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setWindowIcon(QIcon(QStringLiteral(":/icons/veltrane.svg")));
    setSizeGripEnabled(false); // the status bar carries the grip
    resize(CDialogUnits(font()).ToPixels(kWidthUnits, kHeightUnits));

    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    CreateActions();
    CreateMenuBar();
    CreateToolBar();
    m_list = new CLinkReportCtrl(m_registry, this);
    m_list->setObjectName(QStringLiteral("list"));
    m_layout->addWidget(m_list, 1);
    CreateBanner();
    CreateStatusBar();
    RestorePlacement();

    LoadEntries();
    m_list->SetJournal(m_journal.get());
    m_list->Initialize();
    m_list->SetEmptyText(tr("Add the pages that link to your site \u2014 Link > Add (Ctrl+N), "
                            "or File > Import\u2026"));
    ReadEarlierVerdicts();
    WatchListFile();
    // The press before the double-click has selected the row.
    connect(m_list, &QAbstractItemView::doubleClicked, this, &CTessarinDlg::OnEdit);
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &CTessarinDlg::UpdateCommands);
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CTessarinDlg::UpdateCommands);
    LayoutListAndBanner(true);
    connect(m_filterBar, &CListFilterBar::filterTextChanged, m_list,
            &CLinkReportCtrl::SetFilterText);
    connect(m_filterBar, &CListFilterBar::statusFilterChanged, m_list,
            &CLinkReportCtrl::SetStatusFilter);
    connect(m_filterBar, &CListFilterBar::doneTyping, m_list,
            [this] { m_list->setFocus(Qt::OtherFocusReason); });
    m_list->setFocus(); // the list, not the filter field, has it when the window opens

    connect(m_list, &CLinkReportCtrl::runningChanged, this, &CTessarinDlg::OnRunningChanged);
    connect(m_list, &CLinkReportCtrl::roundStarted, this, &CTessarinDlg::OnRoundStarted);
    connect(m_list, &CLinkReportCtrl::checkFinished, this, &CTessarinDlg::OnCheckFinished);
    connect(m_list, &CLinkReportCtrl::checkFinished, this, &CTessarinDlg::UpdateTotalsSoon);
    connect(m_list, &CLinkReportCtrl::checkRecorded, this, &CTessarinDlg::UpdateTotalsSoon);
    connect(m_list, &CLinkReportCtrl::workerIdle, this, &CTessarinDlg::OnWorkerIdle);
    ApplyCheckSettings();
    UpdateCommands();
    UpdateTotals();
    // Once the window is up, as a click on Start would.
    if (CheckSettings::Load().startOnOpen)
        QTimer::singleShot(0, this, &CTessarinDlg::OnStart);
}

CTessarinDlg::~CTessarinDlg() {
    // The list, a child, outlives the journal by the base class's destructor.
    m_list->SetJournal(nullptr);
    SavePlacement();
}

void CTessarinDlg::SetOpenUrlFunction(OpenUrlFunction open) {
    m_openUrl = std::move(open);
}

void CTessarinDlg::SetAskPathFunction(AskPathFunction ask) {
    m_askPath = std::move(ask);
}

void CTessarinDlg::SetAskLinkFunction(AskLinkFunction ask) {
    m_askLink = std::move(ask);
}

void CTessarinDlg::SetMessageFunction(MessageFunction show) {
    m_showMessage = std::move(show);
}

QAction* CTessarinDlg::MakeAction(Command command, const QString& label) {
    auto* action = new QAction(label, this);
    action->setData(static_cast<int>(command));
    m_actions.insert(command, action);
    return action;
}

void CTessarinDlg::CreateActions() {
    connect(MakeAction(kStart, tr("Start")), &QAction::triggered, this, &CTessarinDlg::OnStart);
    connect(MakeAction(kStop, tr("Stop")), &QAction::triggered, this, &CTessarinDlg::OnStop);
    connect(MakeAction(kExit, tr("Exit")), &QAction::triggered, this, &QWidget::close);
    connect(MakeAction(kRefreshAll, tr("Refresh All")), &QAction::triggered, this,
            &CTessarinDlg::OnRefreshAll);
    connect(MakeAction(kRefresh, tr("Refresh")), &QAction::triggered, this,
            &CTessarinDlg::OnRefresh);
    connect(MakeAction(kAdd, tr("Add...")), &QAction::triggered, this, &CTessarinDlg::OnAdd);
    connect(MakeAction(kEdit, tr("Edit...")), &QAction::triggered, this, &CTessarinDlg::OnEdit);
    connect(MakeAction(kRemove, tr("Remove")), &QAction::triggered, this, &CTessarinDlg::OnRemove);
    connect(MakeAction(kAbout, tr("About")), &QAction::triggered, this, &CTessarinDlg::OnAbout);
    connect(MakeAction(kSettings, tr("Settings...")), &QAction::triggered, this,
            &CTessarinDlg::OnSettings);
    connect(MakeAction(kHistory, tr("History...")), &QAction::triggered, this,
            &CTessarinDlg::OnHistory);
    connect(MakeAction(kImport, tr("Import...")), &QAction::triggered, this,
            &CTessarinDlg::OnImport);
    connect(MakeAction(kExport, tr("Export...")), &QAction::triggered, this,
            &CTessarinDlg::OnExport);
    connect(MakeAction(kFindLinks, tr("Find Links...")), &QAction::triggered, this,
            &CTessarinDlg::OnFindLinks);
    connect(MakeAction(kPaste, tr("Paste")), &QAction::triggered, this, &CTessarinDlg::OnPaste);
    connect(MakeAction(kOpenPage, tr("Open Page")), &QAction::triggered, this,
            &CTessarinDlg::OnOpenPage);
    connect(MakeAction(kCopyAddress, tr("Copy Address")), &QAction::triggered, this,
            &CTessarinDlg::OnCopyAddress);
    m_actions.value(kImport)->setStatusTip(
        tr("Add the rows of a CSV file with Site and Link columns to the list"));
    m_actions.value(kExport)->setStatusTip(tr("Save the list as a CSV file"));
    m_actions.value(kFindLinks)
        ->setStatusTip(tr("Find the pages that link to your site in its access logs or a "
                          "Search Console links export, and add them to the list"));
    m_actions.value(kPaste)->setStatusTip(
        tr("Add the page addresses on the clipboard, one a line, all with one Link"));
    m_actions.value(kOpenPage)->setStatusTip(tr("Open the selected page in the browser"));
    m_actions.value(kCopyAddress)
        ->setStatusTip(tr("Copy the selected page's address to the clipboard"));
    QAction* guide = MakeAction(kHelp, tr("User Guide"));
    guide->setShortcut(QKeySequence(Qt::Key_F1));
    m_actions.value(kAdd)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    m_actions.value(kOpenPage)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    // A text field with the focus (the filter) takes Ctrl+V for itself.
    m_actions.value(kPaste)->setShortcut(QKeySequence::Paste);
    // The shortcuts work wherever the focus is in the window.
    for (const Command command : {kHelp, kAdd, kOpenPage, kPaste})
        addAction(m_actions.value(command));
    connect(guide, &QAction::triggered, this, &CTessarinDlg::OnHelp);

    const struct {
        Command command;
        const char* icon;
        const char* text;
    } toolButtons[] = {
        {kStart, "start", "Start"}, {kStop, "stop", "Stop"},       {kAdd, "add", "Add"},
        {kEdit, "edit", "Edit"},    {kRemove, "remove", "Remove"}, {kHelp, "help", "Help"},
    };
    for (const auto& button : toolButtons) {
        QAction* action = m_actions.value(button.command);
        action->setIcon(QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(button.icon))));
        action->setIconText(tr(button.text));
    }
}

void CTessarinDlg::CreateMenuBar() {
    m_menuBar = new QMenuBar(this);
    m_menuBar->setObjectName(QStringLiteral("menuBar"));
    QMenu* file = m_menuBar->addMenu(tr("File"));
    file->addAction(m_actions.value(kStart));
    file->addAction(m_actions.value(kStop));
    file->addSeparator();
    file->addAction(m_actions.value(kImport));
    file->addAction(m_actions.value(kExport));
    file->addAction(m_actions.value(kFindLinks));
    file->addSeparator();
    file->addMenu(new CRenderMenu(m_registry, this));
    file->addAction(m_actions.value(kSettings));
    file->addSeparator();
    file->addAction(m_actions.value(kExit));

    QMenu* edit = m_menuBar->addMenu(tr("Edit"));
    edit->addAction(m_actions.value(kPaste));

    QMenu* link = m_menuBar->addMenu(tr("Link"));
    AddLinkCommands(*link, m_actions);

    QMenu* help = m_menuBar->addMenu(tr("Help"));
    help->addAction(m_actions.value(kHelp));
    help->addSeparator();
    help->addAction(m_actions.value(kAbout));

    for (QMenu* menu : {file, edit, link, help})
        connect(menu, &QMenu::aboutToShow, this, &CTessarinDlg::UpdateCommands);
    m_layout->setMenuBar(m_menuBar);
}

void CTessarinDlg::CreateToolBar() {
    m_toolBar = new CExtToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("toolBar"));
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    m_toolBar->setIconSize(QSize(kToolIconSize, kToolIconSize));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolBar->addAction(m_actions.value(kStart));
    m_toolBar->addAction(m_actions.value(kStop));
    m_toolBar->addSeparator();
    m_toolBar->addAction(m_actions.value(kAdd));
    m_toolBar->addAction(m_actions.value(kEdit));
    m_toolBar->addAction(m_actions.value(kRemove));
    m_toolBar->addSeparator();
    m_toolBar->addAction(m_actions.value(kHelp));
    m_filterBar = new CListFilterBar(m_toolBar);
    m_filterBar->setObjectName(QStringLiteral("filterBar"));
    m_toolBar->addWidget(m_filterBar);
    m_layout->addWidget(m_toolBar);
}

void CTessarinDlg::CreateBanner() {
    m_banner = new CExtBannerCtrl(this);
    m_banner->setObjectName(QStringLiteral("banner"));
    m_banner->marginLeft = 10;
    m_banner->marginTop = 5;
    m_banner->bodyIndent = 1;
    m_banner->lineGap = 5;
    m_banner->startColor = QColor(101, 141, 190);
    m_banner->endColor = m_banner->palette().color(QPalette::Midlight);
    m_banner->lineColor = QColor(0, 0, 0);
    // Direct connections: the banner's release handler waits for ours.
    connect(m_banner, &CExtBannerCtrl::g_nMsgNotifyBtnClose, this, &CTessarinDlg::OnBannerClose);
    connect(m_banner, &CExtBannerCtrl::g_nMsgNotifyBtnClick, this, &CTessarinDlg::OnBannerClick);
    m_layout->addSpacing(kBannerGap);
    m_layout->addWidget(m_banner);
}

void CTessarinDlg::CreateStatusBar() {
    m_statusBar = new QStatusBar(this);
    m_statusBar->setObjectName(QStringLiteral("statusBar"));
    m_statusBar->setMinimumHeight(kStatusBarHeight);
    m_readyPane = new QLabel(tr("Ready"), m_statusBar);
    m_readyPane->setObjectName(QStringLiteral("readyPane"));
    m_readyPane->setFixedWidth(kReadyPaneWidth);
    m_statusBar->addWidget(m_readyPane);
    m_progressPane = new QLabel(m_statusBar);
    m_progressPane->setObjectName(QStringLiteral("progressPane"));
    m_statusBar->addWidget(m_progressPane, 1);
    m_totalsPane = new QLabel(m_statusBar);
    m_totalsPane->setObjectName(QStringLiteral("totalsPane"));
    m_statusBar->addPermanentWidget(m_totalsPane);
    m_totalsTimer = new QTimer(this);
    m_totalsTimer->setSingleShot(true);
    m_totalsTimer->setInterval(kTotalsDelayMs);
    connect(m_totalsTimer, &QTimer::timeout, this, &CTessarinDlg::UpdateTotals);
    m_layout->addWidget(m_statusBar);
}

void CTessarinDlg::LoadEntries() {
    for (const LinkRecord& record : m_listKeeper->Load())
        m_registry.AddLink(record);
    if (const std::optional<UnreadableList>& unreadable = m_listKeeper->Unreadable())
        TellUnreadableList(*unreadable);
}

// The user's entries may be missing from the window: the message says where
// the file went, and opens once the window is up, without stopping it.
void CTessarinDlg::TellUnreadableList(const UnreadableList& list) {
    const QString file = QString::fromStdString(list.file.string());
    const QString reason = QString::fromStdString(list.reason);
    const QString text =
        list.keptAs.empty()
            ? tr("The list file %1 could not be read (%2), nor kept aside (%3). It stays as it "
                 "is, and changes to the list are not saved until it can be kept.")
                  .arg(file, reason, QString::fromStdString(list.keepError))
            : tr("The list file %1 could not be read (%2). It was kept as %3; the list shows "
                 "what could be read of it.")
                  .arg(file, reason, QString::fromStdString(list.keptAs.string()));
    auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(), text, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("unreadableListMessage"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    QTimer::singleShot(0, box, &QDialog::open);
}

void CTessarinDlg::LayoutListAndBanner(bool showBanner) {
    // The gap between the list and the banner is the spacing item just
    // before the banner in the layout.
    const int bannerIndex = m_layout->indexOf(m_banner);
    QSpacerItem* gap = m_layout->itemAt(bannerIndex - 1)->spacerItem();
    if (showBanner) {
        gap->changeSize(0, kBannerGap, QSizePolicy::Minimum, QSizePolicy::Fixed);
        m_banner->setFixedHeight(kBannerHeight);
        m_banner->show();
    } else {
        // The list then ends one pixel above where the banner's bottom was.
        gap->changeSize(0, kCollapsedGap, QSizePolicy::Minimum, QSizePolicy::Fixed);
        m_banner->setFixedHeight(0);
        m_banner->hide();
    }
    m_layout->invalidate();
    m_layout->activate();
}

void CTessarinDlg::UpdateCommands() {
    const bool running = m_registry.IsRunning();
    const bool selected = m_list->GetSelectedEntry().id != -1;
    m_actions.value(kStart)->setEnabled(!running);
    m_actions.value(kStop)->setEnabled(running);
    m_actions.value(kEdit)->setEnabled(selected);
    m_actions.value(kRemove)->setEnabled(selected);
    m_actions.value(kHistory)->setEnabled(selected);
    m_actions.value(kOpenPage)->setEnabled(selected);
    m_actions.value(kCopyAddress)->setEnabled(selected);
}

void CTessarinDlg::RestorePlacement() {
    const QSettings settings(QString::fromUtf8(kSettingsOrganisation), SettingsApplication());
    const QVariant value = settings.value(QStringLiteral("%1/%2").arg(
        QLatin1String(kPlacementSection), QLatin1String(kPlacementEntry)));
    // A value written by hand without quotes comes back as a list.
    const QString text = value.userType() == QMetaType::QStringList
                             ? value.toStringList().join(QLatin1Char(','))
                             : value.toString();
    const std::optional<WindowPlacement> placement = ParsePlacement(text.toStdString());
    if (!placement)
        return;
    // The stored show state is not applied: the window opens in its normal
    // state at its normal rectangle when it is first shown.
    const QRect normal(QPoint(placement->left, placement->top),
                       QPoint(placement->right - 1, placement->bottom - 1));
    setGeometry(normal);
    // A rectangle that lies on no screen any more (a monitor was unplugged)
    // is brought onto the primary screen, frame and title bar included, so
    // the user can reach and move the window.
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!OnSomeScreen(normal) && primary)
        move(primary->availableGeometry().topLeft()); // a window's position includes its frame
}

void CTessarinDlg::SavePlacement() const {
    const Qt::WindowStates state = windowState();
    const QRect normal =
        (state & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))
            ? normalGeometry()
            : geometry();
    WindowPlacement placement;
    placement.left = normal.left();
    placement.top = normal.top();
    placement.right = normal.left() + normal.width();
    placement.bottom = normal.top() + normal.height();
    placement.showCmd = (state & Qt::WindowMinimized)   ? kShowMinimized
                        : (state & Qt::WindowMaximized) ? kShowMaximized
                                                        : kShowNormal;
    placement.flags =
        (state & Qt::WindowMinimized) && (state & Qt::WindowMaximized) ? kRestoreToMaximized : 0;
    QSettings settings(QString::fromUtf8(kSettingsOrganisation), SettingsApplication());
    settings.setValue(QStringLiteral("%1/%2").arg(QLatin1String(kPlacementSection),
                                                  QLatin1String(kPlacementEntry)),
                      QString::fromStdString(FormatPlacement(placement)));
}

// A menu item's status tip reaches the window as an event; only a main
// window shows it by itself. The status bar shows it in place of its panes
// while the item is under the pointer, and an empty tip gives them back.
bool CTessarinDlg::event(QEvent* event) {
    if (event->type() == QEvent::StatusTip) {
        m_statusBar->showMessage(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QDialog::event(event);
}

void CTessarinDlg::closeEvent(QCloseEvent* event) {
    StopWorker();
    // The window goes now, and a message would go with it; the log keeps
    // why the last changes are not in the file.
    if (!SaveList())
        qWarning("The list file was not saved: the changes since the last save are lost.");
    QDialog::closeEvent(event);
}

void CTessarinDlg::contextMenuEvent(QContextMenuEvent* event) {
    UpdateCommands();
    // The kit's popup belongs to Qt once shown; it deletes itself on close.
    auto* menu = new QMenu(tr("&Link"), this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("contextMenu"));
    AddLinkCommands(*menu, m_actions);
    menu->popup(event->globalPos());
}

void CTessarinDlg::keyPressEvent(QKeyEvent* event) {
    // The window has no default button, so Enter ends it the way OK would.
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            accept();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

void CTessarinDlg::OnStart() {
    m_registry.Start();
    UpdateCommands();
}

void CTessarinDlg::OnStop() {
    StopWorker();
    OnRunningChanged(false);
}

void CTessarinDlg::OnRefreshAll() {
    m_registry.RefreshAll();
    UpdateCommands();
}

void CTessarinDlg::OnRefresh() {
    m_registry.RefreshLink(m_list->GetSelectedEntry().id);
    UpdateCommands();
}

void CTessarinDlg::OnAdd() {
    CLinkEditorDlg dlg(this);
    dlg.SetList(m_registry.GetLinks());
    if (dlg.exec() != QDialog::Accepted)
        return;
    LinkRecord entry;
    dlg.GetFields(entry);
    m_list->AddEntry(entry);
    SaveList();
    UpdateTotals();
}

void CTessarinDlg::OnEdit() {
    // The record as it is when the user presses OK goes back with the four
    // fields: a check that ended while the dialog was open keeps its
    // verdict. When an address changed, the verdict was about another page
    // or link, so the entry is unchecked and due, as a new one would be.
    const LinkRecord selected = m_list->GetSelectedEntry();
    if (selected.id == -1)
        return;
    CLinkEditorDlg dlg(this);
    dlg.SetFields(selected);
    dlg.SetList(m_registry.GetLinks());
    if (dlg.exec() != QDialog::Accepted)
        return;
    LinkRecord entry = m_registry.GetLink(selected.id);
    if (entry.id == -1)
        return; // removed meanwhile, by a reload of the list
    const LinkRecord before = entry;
    dlg.GetFields(entry);
    if (entry.siteUrl != before.siteUrl || entry.linkUrl != before.linkUrl) {
        entry.status = LinkStatus::Unchecked;
        entry.lastCheck = 0;
        entry.evidence.reset();
    }
    m_list->UpdateEntry(entry);
    SaveList();
    UpdateTotals();
}

void CTessarinDlg::OnRemove() {
    m_list->RemoveSelected();
    SaveList();
    UpdateCommands();
    UpdateTotals();
}

void CTessarinDlg::OnAbout() {
    CAboutDlg dlg(this);
    dlg.SetOpenUrlFunction(m_openUrl);
    dlg.exec();
}

void CTessarinDlg::OnHelp() {
    m_openUrl(UserGuideUrl());
}

void CTessarinDlg::OnBannerClose() {
    m_openUrl(MakerPage());
    LayoutListAndBanner(false);
}

void CTessarinDlg::OnBannerClick() {
    m_openUrl(MakerPage());
}

void CTessarinDlg::OnSettings() {
    CCheckSettingsDlg dlg(this);
    dlg.SetSettings(CheckSettings::Load());
    if (dlg.exec() != QDialog::Accepted)
        return;
    dlg.GetSettings().Save();
    ApplyCheckSettings();
}

// Read with a connection of its own: the worker writes through the
// journal's meanwhile.
void CTessarinDlg::OnHistory() {
    const LinkRecord entry = m_list->GetSelectedEntry();
    if (entry.id == -1)
        return;
    CEntryHistoryDlg dlg(entry, NowSeconds(), this);
    QPointer<CEntryHistoryDlg> shown(&dlg);
    m_historyReader.Post([this, shown, site = ToUtf8(entry.siteUrl),
                          link = ToUtf8(entry.linkUrl)](CVerdictHistory& history) {
        Result<std::vector<RecordedCheck>> checks = history.ChecksOf(site, link);
        // The dialog may have been closed while the history was locked.
        QMetaObject::invokeMethod(
            this,
            [shown, checks = std::move(checks)]() mutable {
                if (!shown)
                    return;
                if (checks)
                    shown->ShowChecks(*std::move(checks));
                else
                    shown->ShowReadFailure(QString::fromStdString(checks.Reason()));
            },
            Qt::QueuedConnection);
    });
    dlg.exec();
}

void CTessarinDlg::OnImport() {
    const QString path = m_askPath(false);
    if (path.isEmpty())
        return;
    AddTransferred(tr("Import List"), ImportCsvFile(path, m_registry.GetLinks()));
}

void CTessarinDlg::OnExport() {
    const QString path = m_askPath(true);
    if (path.isEmpty())
        return;
    if (const Result<> saved = ExportCsvFile(path, m_registry.GetLinks()); !saved)
        m_showMessage(tr("Export List"),
                      tr("Cannot write %1: %2").arg(path, QString::fromStdString(saved.Reason())),
                      true);
}

// The pages the dialog found and the user ticked, added as an import adds
// its rows.
void CTessarinDlg::OnFindLinks() {
    CFindLinksDlg dlg(m_registry.GetLinks(), this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    AddTransferred(tr("Find Links"),
                   AddFoundPages(dlg.TickedPages(), dlg.Link(), m_registry.GetLinks()));
}

// The Link most likely wanted is the one of the selected entry, or else of
// the last one added.
void CTessarinDlg::OnPaste() {
    const QString text = QGuiApplication::clipboard()->text();
    if (text.trimmed().isEmpty())
        return;
    LinkRecord like = m_list->GetSelectedEntry();
    const std::vector<LinkRecord> entries = m_registry.GetLinks();
    if (like.id == -1 && !entries.empty())
        like = entries.back();
    const QString link = m_askLink(QString::fromStdWString(like.linkUrl));
    if (link.isEmpty())
        return;
    AddTransferred(tr("Paste Pages"), PasteAddresses(text, link, entries));
}

void CTessarinDlg::AddTransferred(const QString& title, const TransferOutcome& outcome) {
    if (!outcome.added.empty()) {
        m_list->BeginReset();
        for (const LinkRecord& entry : outcome.added)
            m_list->AddEntry(entry);
        m_list->EndReset();
        SaveList();
        UpdateTotals();
    }
    m_showMessage(title, outcome.message, outcome.refused);
}

void CTessarinDlg::OnOpenPage() {
    const LinkRecord entry = m_list->GetSelectedEntry();
    if (entry.id != -1)
        m_openUrl(QUrl(QString::fromStdWString(entry.siteUrl)));
}

void CTessarinDlg::OnCopyAddress() {
    const LinkRecord entry = m_list->GetSelectedEntry();
    if (entry.id != -1)
        QGuiApplication::clipboard()->setText(QString::fromStdWString(entry.siteUrl));
}

void CTessarinDlg::UpdateTotalsSoon() {
    if (!m_totalsTimer->isActive())
        m_totalsTimer->start();
}

void CTessarinDlg::UpdateTotals() {
    m_totalsTimer->stop();
    m_totalsPane->setText(m_list->Totals().Text());
}

// The worker takes them up with its next round.
void CTessarinDlg::ApplyCheckSettings() {
    const CheckSettings settings = CheckSettings::Load();
    m_registry.SetCheckSettings(settings.atOnce, settings.perHost);
}

void CTessarinDlg::OnRoundStarted(std::size_t total, std::size_t atOnce) {
    m_roundTotal = total;
    m_roundDone = 0;
    m_roundAtOnce = atOnce;
    ShowProgress();
}

void CTessarinDlg::OnCheckFinished() {
    if (m_roundDone < m_roundTotal)
        ++m_roundDone;
    ShowProgress();
}

void CTessarinDlg::OnWorkerIdle(std::int64_t nextDue) {
    m_roundTotal = 0;
    const std::string when = CheckTimeText(nextDue);
    m_progressPane->setText(
        when.empty() ? QString() : tr("Next check due at %1").arg(QString::fromStdString(when)));
}

void CTessarinDlg::OnRunningChanged(bool running) {
    if (!running) {
        m_roundTotal = 0;
        m_progressPane->clear();
    }
    UpdateCommands();
}

void CTessarinDlg::ShowProgress() {
    if (m_roundTotal == 0)
        return;
    const QLocale locale;
    m_progressPane->setText(tr("Checking %1 of %2 \u2014 %3 at once")
                                .arg(locale.toString(static_cast<qulonglong>(m_roundDone)),
                                     locale.toString(static_cast<qulonglong>(m_roundTotal)),
                                     locale.toString(static_cast<qulonglong>(m_roundAtOnce))));
}

void CTessarinDlg::StopWorker() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_registry.Stop();
    QApplication::restoreOverrideCursor();
}

// A failed save leaves the previous file intact and the entries in the
// window; each change after it saves the whole list again.
bool CTessarinDlg::SaveList() {
    const Result<> saved = m_listKeeper->Save();
    if (!saved)
        TellListNotSaved(saved.Reason());
    return saved.Ok();
}

// Told as an unreadable list is: a message that opens without stopping the
// window, so that a save after every change cannot pile up boxes.
void CTessarinDlg::TellListNotSaved(const std::string& reason) {
    const QString text = tr("The list file %1 could not be saved (%2). The list in the window is "
                            "kept, and it is saved again with your next change.")
                             .arg(QString::fromStdString(m_listKeeper->Path().string()),
                                  QString::fromStdString(reason));
    if (m_notSavedMessage && m_notSavedMessage->isVisible()) {
        m_notSavedMessage->setText(text);
        return;
    }
    m_notSavedMessage =
        new QMessageBox(QMessageBox::Warning, windowTitle(), text, QMessageBox::Ok, this);
    m_notSavedMessage->setObjectName(QStringLiteral("listNotSavedMessage"));
    m_notSavedMessage->setAttribute(Qt::WA_DeleteOnClose);
    m_notSavedMessage->open();
}

// Read once, with a connection of its own (the worker writes through the
// journal's), and off the UI thread: another program may hold the history
// locked for seconds. The verdicts only stand for rows this run has not
// checked yet, so they may arrive after Start.
void CTessarinDlg::ReadEarlierVerdicts() {
    m_historyReader.Post([this](CVerdictHistory& history) {
        // One that cannot be read leaves the rows as the list file has them.
        std::vector<RecordedCheck> earlier = history.Latest().ValueOr({});
        // A loss is judged against the last verdict that said whether the
        // page links, as the command's checks are: an outage recorded since
        // the page showed the link spares no loss its second look.
        std::vector<RecordedCheck> onLink = history.LatestOnLink().ValueOr({});
        // Lost links, whoever found the loss: the timer's runs too.
        HistoryLosses losses = LossesIn(history.Checks().ValueOr({}));
        QMetaObject::invokeMethod(
            this,
            [this, earlier = std::move(earlier), onLink = std::move(onLink),
             losses = std::move(losses)] {
                m_list->ShowEarlierVerdicts(earlier);
                m_list->ShowEarlierLosses(losses);
                RememberEarlierVerdicts(onLink);
                UpdateTotals();
            },
            Qt::QueuedConnection);
    });
}

void CTessarinDlg::RememberEarlierVerdicts(const std::vector<RecordedCheck>& onLink) {
    std::vector<LinkRecord> verdicts;
    verdicts.reserve(onLink.size());
    for (const RecordedCheck& check : onLink) {
        LinkRecord& verdict = verdicts.emplace_back();
        verdict.siteUrl = FromUtf8(check.site);
        verdict.linkUrl = FromUtf8(check.link);
        verdict.status = check.status;
    }
    m_registry.RememberEarlierVerdicts(verdicts);
}

void CTessarinDlg::WatchListFile() {
    m_listWatcher = new QFileSystemWatcher(this);
    m_reloadTimer = new QTimer(this);
    m_reloadTimer->setSingleShot(true);
    m_reloadTimer->setInterval(kReloadDelayMs);
    connect(m_reloadTimer, &QTimer::timeout, this, &CTessarinDlg::OnListFileChanged);
    const auto changed = [this] { m_reloadTimer->start(); };
    connect(m_listWatcher, &QFileSystemWatcher::fileChanged, this, changed);
    connect(m_listWatcher, &QFileSystemWatcher::directoryChanged, this, changed);
    OnListFileChanged();
}

void CTessarinDlg::OnListFileChanged() {
    // A file replaced by a rename is a new file: its watch is set again.
    QStringList paths;
    for (const std::filesystem::path& path : m_listKeeper->WatchedPaths())
        paths << QString::fromStdString(path.string());
    for (const QString& watched : m_listWatcher->files() + m_listWatcher->directories())
        paths.removeAll(watched);
    if (!paths.isEmpty())
        m_listWatcher->addPaths(paths); // a missing file is not watched until it exists
    m_listKeeper->FileChanged();
}

std::vector<LinkRecord> CTessarinDlg::CurrentEntries() const {
    // GetLinks copies under the registry's lock, so a check finishing
    // meanwhile never tears an entry.
    return m_registry.GetLinks();
}

void CTessarinDlg::AdoptEntries(const std::vector<LinkRecord>& entries) {
    // The user's selection is given back by id: rows move when entries
    // come or go above them.
    const std::vector<std::int32_t> selected = m_list->SelectedIds();
    const int mark = m_list->GetSelectionMark();
    const std::int32_t markId = mark >= 0 ? m_list->GetRowId(mark) : -1;
    m_registry.ReplaceLinks(entries);
    m_list->Repopulate();
    m_list->SelectIds(selected, markId);
    UpdateCommands();
    UpdateTotals();
}
