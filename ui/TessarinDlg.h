#pragma once

#include "storage/HistoryReader.h"
#include "storage/IListFileListener.h"

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QToolBar>

#include <cstddef>
#include <cstdint>

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct LinkRecord;
struct TransferOutcome;
struct RecordedCheck;
struct UnreadableList;

class CExtBannerCtrl;
class CVerdictJournal;
class CLinkManager;
class CLinkReportCtrl;
class CListFilterBar;
class LinkListFile;
class ListFileKeeper;
class QAction;
class QFileSystemWatcher;
class QLabel;
class QMenu;
class QMenuBar;
class QMessageBox;
class QStatusBar;
class QTimer;
class QUrl;
class QVBoxLayout;

// The program's main window: menu bar, toolbar, the list of entries, the
// advertising banner below it and a status bar. Every command of the user
// passes through here: it starts and stops the worker, asks for re-checks,
// adds, edits and removes entries, and writes the list file after every
// change and when it is closed.
//
// Escape and Enter end the window through reject() and accept() without
// the closing steps; every change has been saved by then, and the registry
// stops its worker when the process ends.
class CTessarinDlg : public QDialog, private IListFileListener {
    Q_OBJECT

public:
    // Command identifiers, shared by the menu bar, the context menu and the
    // toolbar.
    enum Command {
        kAbout = 32772,
        kAdd = 32781,
        kEdit = 32782,
        kRemove = 32783,
        kStart = 32788,
        kStop = 32789,
        kRefreshAll = 32790,
        kRefresh = 32793,
        kExit = 57665,
        kHelp = 57670,
        kSettings = 32800,
        kHistory = 32801,
        kImport = 32802,
        kExport = 32803,
        kOpenPage = 32804,
        kCopyAddress = 32805,
        kFindLinks = 32806,
        kPaste = 57637,
    };

    // The toolbar: icons with their texts below, and no overflow button.
    // It never lets itself be squeezed narrower than its buttons, which is
    // the only case in which Qt would add one.
    class CExtToolBar : public QToolBar {
    public:
        explicit CExtToolBar(QWidget* parent = nullptr);
        QSize minimumSizeHint() const override;
    };

    // Opens an address outside the program: the maker's page, the user
    // guide. By default the desktop's browser.
    using OpenUrlFunction = std::function<void(const QUrl& url)>;
    // Asks for the CSV file to import (forSaving false) or to export to;
    // empty when the user cancelled.
    using AskPathFunction = std::function<QString(bool forSaving)>;
    // Asks once for the Link of pasted addresses, offering suggested; empty
    // when the user cancelled.
    using AskLinkFunction = std::function<QString(const QString& suggested)>;
    // Tells the user how an import, paste or export went.
    using MessageFunction =
        std::function<void(const QString& title, const QString& text, bool failed)>;

    // The window over the process-wide registry and list file.
    explicit CTessarinDlg(QWidget* parent = nullptr);
    CTessarinDlg(CLinkManager& registry, LinkListFile& listFile, QWidget* parent = nullptr);
    // Stores the window's placement.
    ~CTessarinDlg() override;

    void SetOpenUrlFunction(OpenUrlFunction open);
    void SetAskPathFunction(AskPathFunction ask);
    void SetAskLinkFunction(AskLinkFunction ask);
    void SetMessageFunction(MessageFunction show);

    QAction* Action(Command command) const { return m_actions.value(command); }
    CLinkReportCtrl& List() const { return *m_list; }
    CExtBannerCtrl& Banner() const { return *m_banner; }
    CListFilterBar& FilterBar() const { return *m_filterBar; }

    // Shows the banner below the list, or collapses it and gives its space
    // to the list for the rest of the window's life.
    void LayoutListAndBanner(bool showBanner);

    // Enables the commands as the worker's running flag and the list's
    // selection say.
    void UpdateCommands();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QAction* MakeAction(Command command, const QString& label);
    void CreateActions();
    void CreateMenuBar();
    void CreateToolBar();
    void CreateStatusBar();
    void CreateBanner();
    void LoadEntries();
    void TellUnreadableList(const UnreadableList& list);
    // Shows what the history last found for each page, and tells the worker
    // the last verdict that said whether it links, so that a loss at its
    // first check gets a second look.
    void ReadEarlierVerdicts();
    void RememberEarlierVerdicts(const std::vector<RecordedCheck>& onLink);
    void RestorePlacement();
    void SavePlacement() const;

    void OnStart();
    void OnStop();
    void OnRefreshAll();
    void OnRefresh();
    void OnAdd();
    void OnEdit();
    void OnRemove();
    void OnAbout();
    void OnHelp();
    void OnBannerClose();
    void OnBannerClick();
    void OnSettings();
    void OnHistory();
    void OnImport();
    void OnExport();
    void OnPaste();
    void OnFindLinks();
    void OnOpenPage();
    void OnCopyAddress();
    // Adds what an import or a paste gave, saves once and tells the user.
    void AddTransferred(const QString& title, const TransferOutcome& outcome);
    void ApplyCheckSettings();

    // The status bar's account of the worker.
    void OnRoundStarted(std::size_t total, std::size_t atOnce);
    void OnCheckFinished();
    void OnWorkerIdle(std::int64_t nextDue);
    void OnRunningChanged(bool running);
    void ShowProgress();
    // The list's totals in the status bar, recounted once a burst of
    // changes (a round of checks finishing) has passed.
    void UpdateTotalsSoon();
    void UpdateTotals();

    void StopWorker();
    // Writes the list file; false, after telling the user why, when it
    // could not be written. The next change tries again.
    bool SaveList();
    void TellListNotSaved(const std::string& reason);
    void WatchListFile();
    void OnListFileChanged();
    std::vector<LinkRecord> CurrentEntries() const override;
    void AdoptEntries(const std::vector<LinkRecord>& entries) override;

    CLinkManager& m_registry;
    std::unique_ptr<ListFileKeeper> m_listKeeper;
    OpenUrlFunction m_openUrl;
    AskPathFunction m_askPath;
    AskLinkFunction m_askLink;
    MessageFunction m_showMessage;
    QHash<int, QAction*> m_actions;
    QVBoxLayout* m_layout;
    QMenuBar* m_menuBar;
    CExtToolBar* m_toolBar;
    CListFilterBar* m_filterBar;
    CLinkReportCtrl* m_list;
    CExtBannerCtrl* m_banner;
    QStatusBar* m_statusBar;
    QLabel* m_readyPane;
    QLabel* m_progressPane;
    QLabel* m_totalsPane;
    QTimer* m_totalsTimer;
    // The round of checks under way: entries due, finished, and at once.
    std::size_t m_roundTotal = 0;
    std::size_t m_roundDone = 0;
    std::size_t m_roundAtOnce = 0;
    // Another program (a second window on the same list, an editor, a sync
    // tool) may replace the list file; the window then reads it again.
    QFileSystemWatcher* m_listWatcher;
    QTimer* m_reloadTimer;
    // The message that the list file could not be written, while it is
    // open: a failure after the next change updates it instead of opening
    // another one.
    QPointer<QMessageBox> m_notSavedMessage;
    std::unique_ptr<CVerdictJournal> m_journal;
    // Reads for the window (the earlier verdicts, an entry's history) wait
    // on its thread, not on the window's; last, so it stops first.
    CHistoryReader m_historyReader;
};
