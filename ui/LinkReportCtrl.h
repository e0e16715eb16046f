#pragma once

#include "core/LinkRecord.h"
#include "storage/RecordedCheck.h"
#include "storage/VerdictLedger.h"
#include "ui/ExtIconCache.h"
#include "ui/ExtReportCtrl.h"
#include "ui/LinkFilterModel.h"
#include "ui/ListTotals.h"
#include "ui/VerdictCourier.h"

#include <QHash>
#include <QSet>

#include <cstdint>
#include <unordered_map>
#include <vector>

class CLinkManager;
class CVerdictJournal;

// The list of monitored entries: one row per registry entry, in registry
// order, with its position, site, link, verdict and time of the last check.
// Each row carries its entry's id in RowData::data. After Initialize the
// list is told about every finished check and rewrites that entry's row.
//
// The worker's notices arrive by value through a courier: a finished check
// has been written to the journal on the worker's side, and the list only
// shows it. A row whose check is under way carries a mark in its Status
// cell until the verdict arrives or the worker stops.
//
// The view shows the rows through a filter model: a click on a column's
// header sorts by it (again: the other way round; on "#": back to the list
// order), and a filter text and a status filter cut the rows down. Rows,
// ids and the selection mark keep naming the list's own rows, so a command
// acts on the entry the user selected however the rows are shown.
//
// All operations run on the UI thread. The list must be destroyed before
// its registry; destroying it withdraws it from the registry's
// notifications.
class CLinkReportCtrl : public CExtReportCtrl {
    Q_OBJECT

public:
    // The list of the process-wide registry.
    explicit CLinkReportCtrl(QWidget* parent = nullptr);
    explicit CLinkReportCtrl(CLinkManager& registry, QWidget* parent = nullptr);
    ~CLinkReportCtrl() override;

    // Once, after the registry has been filled: builds the columns and the
    // row look, registers for the worker's notifications and fills the rows.
    void Initialize();
    // Appends a row per registry entry; the list is expected to be empty.
    void Populate();
    // Rebuilds every row from the registry, after its list was replaced.
    void Repopulate();
    // Writes entry into row. A lastCheck of 0 leaves the row's time as it
    // is, so a re-check under way keeps showing the previous time.
    void UpdateRow(const LinkRecord& entry, int row);

    // Registers entry (an id of -1 gets a fresh one) and appends its row.
    void AddEntry(const LinkRecord& entry);
    // Stores entry in the registry and rewrites the first row with its id.
    void UpdateEntry(const LinkRecord& entry);
    // Removes the selected rows and their entries and renumbers the rest.
    void RemoveSelected();
    // The entry of the row holding the selection mark (see
    // GetSelectionMark); a default record (id -1) when there is none.
    LinkRecord GetSelectedEntry() const;

    // The ids of the selected rows, in row order, and the selection given
    // back by id after the rows were rebuilt; markId's row gets the mark.
    std::vector<std::int32_t> SelectedIds() const;
    void SelectIds(const std::vector<std::int32_t>& ids, std::int32_t markId);

    // Every finished check from now on goes to journal, which may be null.
    void SetJournal(CVerdictJournal* journal);

    // Each entry's last recorded check, from the history: until this run
    // checks an entry, its row shows that verdict and time in a softer
    // colour, and the Status tooltip says it is from an earlier run.
    void ShowEarlierVerdicts(const std::vector<RecordedCheck>& latest);
    // Links the history holds as lost (HistoryLosses), whichever program
    // found the loss: their rows are Lost until a check shows the link.
    void ShowEarlierLosses(const HistoryLosses& losses);
    // The earlier check a row shows, or nullptr when it shows none.
    const RecordedCheck* EarlierCheck(const LinkRecord& entry) const;
    // Whether the row of entry shows a lost link.
    bool IsLost(const LinkRecord& entry) const;

    // A check finished, with what the journal said about it: the row shows
    // the entry as the worker stored it, and a lost link is told.
    void OnLinkChecked(const LinkRecord& entry, const JournalNote& note);
    // The same in two steps, as the worker's checks come: shown at once,
    // then noted once the journal has recorded the check.
    void OnLinkShown(const LinkRecord& entry);
    void OnLinkRecorded(const LinkRecord& entry, const JournalNote& note);
    // A check began: the row gets the mark.
    void OnCheckStarted(std::int32_t id);
    // The worker stopped: no check is under way any more.
    void ClearCheckingMarks();
    bool IsBeingChecked(std::int32_t id) const { return m_checking.contains(id); }
    // The first row carrying id, or -1.
    int FindRow(std::int32_t id);

    // The Status cell's tooltip: what the entry's last check saw in one line,
    // each text from the page cut short (or the verdict, before any check
    // gave evidence) and since when the
    // verdict holds, once the journal has said; with neither, and in other
    // columns, the list's rule holds (the full text of a cut cell).
    QString StatusToolTip(int row) const;
    QString GetToolTipText(int row, int column) const override;

    // What the rows show, counted: the verdict each shows (an earlier run's
    // included) and the links this run lost.
    ListTotals Totals() const;

    // The id a row carries.
    std::int32_t GetRowId(int row) const;

    CLinkFilterModel& Filter() const { return *m_filter; }
    void SetFilterText(const QString& text);
    void SetStatusFilter(StatusFilter filter);
    // What a click on column's header does.
    void OnHeaderClicked(int column);

    int NumberColumn() const { return m_numberColumn; }
    int SiteColumn() const { return m_siteColumn; }
    int LinkColumn() const { return m_linkColumn; }
    int AnchorColumn() const { return m_anchorColumn; }
    int StatusColumn() const { return m_statusColumn; }
    int LastCheckColumn() const { return m_lastCheckColumn; }

signals:
    // The worker's notices, passed on for the window's status bar.
    void checkFinished();
    // The history has recorded a check shown before, and the row shows
    // whether its link was lost.
    void checkRecorded();
    void roundStarted(std::size_t total, std::size_t atOnce);
    void workerIdle(std::int64_t nextDue);
    void runningChanged(bool running);

private:
    // What the history said about a recorded check: the lost mark, since
    // when the verdict holds, and the user told of a loss.
    void ApplyNote(const LinkRecord& entry, const JournalNote& note);
    void IndexRows();
    // Widens the "#" column, when needed, so the largest number fits.
    void FitNumberColumn();
    void RemoveRowsInBlocks(const QList<int>& sortedRows);
    // The marks the filter model tests, for the row of entry.
    std::uint32_t RowMarks(const LinkRecord& entry, LinkStatus shown, bool unindexed) const;
    // The current row stays in sight when the rows are shown anew.
    void KeepCurrentInSight();

    CLinkManager& m_registry;
    // The first row of each id, so that the row of a finished check is found
    // without walking a long list. Checked on use: UpdateRow may give a row
    // another id.
    std::unordered_map<std::int32_t, int> m_rowOfId;
    int m_numberColumn = 0;
    int m_siteColumn = 1;
    int m_linkColumn = 2;
    int m_anchorColumn = 3;
    int m_statusColumn = 4;
    int m_lastCheckColumn = 5;
    CExtIconCache m_iconCache;
    CVerdictCourier m_courier;
    QSet<std::int32_t> m_checking; // ids whose check is under way
    // The last recorded check of each entry, by id, until this run checks it.
    QHash<std::int32_t, RecordedCheck> m_earlier;
    QIcon m_checkingIcon;
    bool m_observing = false;
    CVerdictJournal* m_journal = nullptr;
    // Since when each entry's verdict holds, by id, as the journal said
    // after the entry's last check.
    QHash<std::int32_t, std::int64_t> m_since;
    // Entries whose link is lost, by id, with the time of the check that
    // lost it: from the history at start-up, then as the journal says after
    // each check. A link stays lost until a check shows it again.
    struct Loss {
        std::int64_t time = 0;
        std::string site; // the addresses whose link was lost, in UTF-8
        std::string link;
    };
    QHash<std::int32_t, Loss> m_lost;
    CLinkFilterModel* m_filter;
};
