#include "ui/LinkReportCtrl.h"

#include "core/EntryText.h"
#include "core/EvidenceText.h"
#include "core/Indexability.h"
#include "core/SafeText.h"
#include "core/TextConversion.h"
#include "engine/LinkManager.h"
#include "ui/DialogUnits.h"
#include "ui/ExtReportModel.h"
#include "ui/HistoryStrip.h"
#include "ui/VerdictJournal.h"

#include <QHeaderView>
#include <QStyle>

#include <algorithm>
#include <map>
#include <string>

#include <utility>

namespace {

// Row backgrounds: a pale blue-grey for rows 0, 2, 4 … and white.
const QColor kEvenRowColor(235, 238, 245);
const QColor kOddRowColor(255, 255, 255);
// A verdict from an earlier run of the program.
const QColor kEarlierColor(128, 128, 128);
// The Status tooltip shows at most this many characters of each text that
// came from a page (an address, a rel): enough to read, and a page cannot
// make the tooltip as large as it likes.
constexpr std::size_t kToolTipPageChars = 300;

// Widening through the signed type keeps negative ids intact: -1 becomes all ones, and GetRowId's
// cast back to 32 bits gives -1 again.
std::uintptr_t ToRowValue(std::int32_t id) {
    return static_cast<std::uintptr_t>(static_cast<std::intptr_t>(id));
}

QString StatusCellText(LinkStatus status) {
    return QString::fromStdString(StatusText(status));
}

// The page's text as plain text on one line, as short as the tooltip's.
QString AnchorCellText(const std::optional<DecidingAnchor>& anchor) {
    if (!anchor)
        return {};
    return QString::fromStdString(EscapedControls(ShortenedText(anchor->text, kToolTipPageChars)));
}

} // namespace

CLinkReportCtrl::CLinkReportCtrl(QWidget* parent)
    : CLinkReportCtrl(CLinkManager::GetInstance(), parent) {}

CLinkReportCtrl::CLinkReportCtrl(CLinkManager& registry, QWidget* parent)
    : CExtReportCtrl(parent), m_registry(registry),
      m_courier({.checked = [this](const LinkRecord& entry) { OnLinkShown(entry); },
                 .recorded = [this](const LinkRecord& entry,
                                    const JournalNote& note) { OnLinkRecorded(entry, note); },
                 .started = [this](std::int32_t id) { OnCheckStarted(id); },
                 .roundStarted = [this](std::size_t total,
                                        std::size_t atOnce) { emit roundStarted(total, atOnce); },
                 .idle = [this](std::int64_t nextDue) { emit workerIdle(nextDue); },
                 .runningChanged =
                     [this](bool running) {
                         if (!running)
                             ClearCheckingMarks();
                         emit runningChanged(running);
                     }}),
      m_checkingIcon(style()->standardIcon(QStyle::SP_BrowserReload)),
      m_filter(new CLinkFilterModel(this)) {
    SetProxyModel(m_filter);
    connect(this, &CExtReportCtrl::headerClicked, this, &CLinkReportCtrl::OnHeaderClicked);
}

// m_observing is set by Initialize alone, so a list that was never initialized leaves the
// registry's observer as it is.
CLinkReportCtrl::~CLinkReportCtrl() {
    // No notice may be under way when the list goes away; those still
    // queued are dropped with the courier.
    if (m_observing)
        m_registry.SetObserver(nullptr);
}

void CLinkReportCtrl::SetJournal(CVerdictJournal* journal) {
    m_journal = journal;
    m_courier.SetJournal(journal);
}

void CLinkReportCtrl::Initialize() {
    // The widths are pixels at the classic 8-point dialog font, whose
    // average character is 6 pixels wide; they grow and shrink with the
    // list's font so that a check time still fits its column.
    const int charWidth = CDialogUnits(font()).BaseWidth();
    const auto width = [charWidth](int pixels) { return (pixels * charWidth + 3) / 6; };
    m_numberColumn = InsertColumn(GetColumnCount(), tr("#"), Qt::AlignLeft, width(25));
    // Site, Link and Anchor share what the others leave, in the shares of
    // their widths here; together no wider than the window's first width
    // leaves them.
    m_siteColumn = InsertColumn(GetColumnCount(), tr("Site"), Qt::AlignLeft, width(170));
    m_linkColumn = InsertColumn(GetColumnCount(), tr("Link"), Qt::AlignLeft, width(110));
    m_anchorColumn = InsertColumn(GetColumnCount(), tr("Anchor"), Qt::AlignLeft, width(100));
    m_statusColumn = InsertColumn(GetColumnCount(), tr("Status"), Qt::AlignLeft, width(100));
    m_lastCheckColumn =
        InsertColumn(GetColumnCount(), tr("Last check"), Qt::AlignRight, width(120));
    m_filter->SetColumns(m_numberColumn, {m_siteColumn, m_linkColumn, m_anchorColumn});
    SetFillColumns({m_siteColumn, m_linkColumn, m_anchorColumn});
    SetRowHeight(SmallIconSize() + 6);
    SetStripedRows(true, kEvenRowColor, kOddRowColor);
    m_registry.SetObserver(&m_courier);
    m_observing = true;
    Populate();
}

// As one reset: a sorted view would otherwise place each new row on its own.
void CLinkReportCtrl::Populate() {
    const std::vector<LinkRecord> entries = m_registry.GetLinks();
    BeginReset();
    // InsertItem, evaluated as an argument, makes a blank row first; UpdateRow then reads that row
    // back and fills it. Row i is entry i, which keeps the registry's order.
    for (std::size_t i = 0; i < entries.size(); ++i)
        UpdateRow(entries[i], InsertItem(static_cast<int>(i), QString()));
    EndReset();
    IndexRows();
    FitNumberColumn();
}

// Measures the highest row number, or 1 for an empty list, and never narrows the column, so a
// wider setting stays.
void CLinkReportCtrl::FitNumberColumn() {
    // The same room DrawCell and the tooltip rule give a cell's text.
    const int needed =
        fontMetrics().horizontalAdvance(QString::number(std::max(GetItemCount(), 1))) + 4;
    if (columnWidth(m_numberColumn) < needed)
        setColumnWidth(m_numberColumn, needed);
}

// The outer reset spans both the deletion and the refill, with Populate's own pair nested inside.
// A caller that wants the selection back takes SelectedIds before and calls SelectIds after.
void CLinkReportCtrl::Repopulate() {
    BeginReset();
    DeleteItems(0, GetItemCount());
    Populate();
    EndReset();
}

// emplace ignores an id already present, and the walk starts at the top, so a duplicate id maps to
// its first row.
void CLinkReportCtrl::IndexRows() {
    m_rowOfId.clear();
    for (int row = 0; row < GetItemCount(); ++row)
        m_rowOfId.emplace(GetRowId(row), row);
}

// The index is only a hint: a hit counts if the row still exists and still carries id. A miss
// rebuilds the index and looks once more, so an id without a row costs a walk over the whole list
// before -1 comes back.
int CLinkReportCtrl::FindRow(std::int32_t id) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto it = m_rowOfId.find(id);
        if (it != m_rowOfId.end() && it->second < GetItemCount() && GetRowId(it->second) == id)
            return it->second;
        if (attempt == 0)
            IndexRows();
    }
    return -1;
}

void CLinkReportCtrl::UpdateRow(const LinkRecord& entry, int row) {
    QStringList texts = GetRowTexts(row);
    RowData rowData = GetRowData(row);

    texts[m_numberColumn] = QString::number(row + 1);
    texts[m_siteColumn] = QString::fromStdWString(entry.siteUrl);
    texts[m_linkColumn] = QString::fromStdWString(entry.linkUrl);
    rowData.data = ToRowValue(entry.id);

    CellData& first = GetCellData(rowData, 0);
    first.textColor = palette().color(QPalette::Disabled, QPalette::Text);
    first.hasTextColor = !entry.enabled;

    // A never-checked entry keeps the time the row showed: after a refresh
    // the previous check time stays until the new one arrives.
    // An entry made unchecked (its address was edited) loses the time with
    // the verdict.
    const std::string checked = CheckTimeText(entry.lastCheck);
    if (!checked.empty())
        texts[m_lastCheckColumn] = QString::fromStdString(checked);
    else if (entry.status == LinkStatus::Unchecked)
        texts[m_lastCheckColumn].clear();
    GetCellData(rowData, m_siteColumn).icon = m_iconCache.GetIcon(texts[m_siteColumn]);
    GetCellData(rowData, m_statusColumn).icon =
        m_checking.contains(entry.id) ? m_checkingIcon : QIcon();
    texts[m_statusColumn] = StatusCellText(entry.status);
    // An OK link on a page search engines do not index is worth little: the
    // cell says so, and its tooltip says why.
    // A grey row takes it from the history's last check.
    const RecordedCheck* earlier = EarlierCheck(entry);
    const bool unindexed =
        earlier ? earlier->status == LinkStatus::Ok && earlier->unindexed
                : entry.status == LinkStatus::Ok && entry.evidence && !IsIndexable(*entry.evidence);
    GetCellData(rowData, m_statusColumn).icon =
        unindexed ? QIcon(QStringLiteral(":/icons/unindexed.svg")) : QIcon();

    for (const int column : {m_statusColumn, m_lastCheckColumn}) {
        CellData& cell = GetCellData(rowData, column);
        cell.hasTextColor = earlier != nullptr;
        cell.textColor = kEarlierColor;
    }
    // This run's verdict in the colours of the History dialog; the cell's
    // text names it as well.
    if (!earlier && entry.status != LinkStatus::Unchecked) {
        CellData& status = GetCellData(rowData, m_statusColumn);
        status.hasTextColor = true;
        status.textColor = CHistoryStrip::VerdictColour(entry.status);
    }
    if (earlier) {
        texts[m_statusColumn] = StatusCellText(earlier->status);
        texts[m_lastCheckColumn] = QString::fromStdString(CheckTimeText(earlier->time));
    }
    const std::optional<DecidingAnchor>& anchor =
        earlier ? earlier->anchor : (entry.evidence ? entry.evidence->anchor : std::nullopt);
    texts[m_anchorColumn] = AnchorCellText(anchor);
    rowData.marks = RowMarks(entry, earlier ? earlier->status : entry.status, unindexed);

    SetRow(row, texts, rowData);
}

// The status filter goes by the verdict the row shows, an earlier run's
// included.
std::uint32_t CLinkReportCtrl::RowMarks(const LinkRecord& entry, LinkStatus shown,
                                        bool unindexed) const {
    std::uint32_t marks = 0;
    if (shown != LinkStatus::Ok && shown != LinkStatus::Unchecked)
        marks |= CLinkFilterModel::kNotOk;
    if (IsLost(entry))
        marks |= CLinkFilterModel::kLost;
    if (unindexed)
        marks |= CLinkFilterModel::kNotIndexable;
    return marks;
}

ListTotals CLinkReportCtrl::Totals() const {
    ListTotals totals;
    for (const LinkRecord& entry : m_registry.GetLinks()) {
        const RecordedCheck* earlier = EarlierCheck(entry);
        totals.Count(earlier ? earlier->status : entry.status);
        if (IsLost(entry)) {
            ++totals.lost;
            const std::int64_t lostAt = m_lost.value(entry.id).time;
            totals.lostSince = std::min(totals.lostSince.value_or(lostAt), lostAt);
        }
    }
    return totals;
}

// The row must carry the id AddLink returns, as entry may come with -1. Appending shifts no other
// row, so one new index entry is enough.
void CLinkReportCtrl::AddEntry(const LinkRecord& entry) {
    LinkRecord stored = entry;
    stored.id = m_registry.AddLink(entry);
    const int row = InsertItem(GetItemCount(), QString());
    UpdateRow(stored, row);
    m_rowOfId.emplace(stored.id, row);
    FitNumberColumn();
}

void CLinkReportCtrl::UpdateEntry(const LinkRecord& entry) {
    m_registry.UpdateLink(entry);
    if (const int row = FindRow(entry.id); row >= 0)
        UpdateRow(entry, row);
}

void CLinkReportCtrl::RemoveSelected() {
    setUpdatesEnabled(false);
    const QList<int> selected = GetSelectedRows();
    // Ids are read while the rows still exist; after the deletion the same row numbers would name
    // other entries.
    std::vector<std::int32_t> ids;
    ids.reserve(static_cast<std::size_t>(selected.size()));
    for (const int row : selected)
        ids.push_back(GetRowId(row));
    // In one walk over the registry and one change per run of rows: one
    // at a time, each removal moved everything behind it.
    m_registry.RemoveLinks(ids);
    RemoveRowsInBlocks(selected);
    // Rows above the first removed one keep their numbers. With rows 2 and 3 of six gone, the walk
    // starts at row 2 and writes 3 and 4.
    for (int row = selected.isEmpty() ? 0 : selected.first(); row < GetItemCount(); ++row)
        SetItemText(row, m_numberColumn, QString::number(row + 1));
    IndexRows();
    setUpdatesEnabled(true);
    viewport()->update();
}

// From the bottom up, so the rows of the runs still to go keep their places.
void CLinkReportCtrl::RemoveRowsInBlocks(const QList<int>& sortedRows) {
    // Needs ascending rows without duplicates, since a run is found by each number being one above
    // the last. Rows 1, 2, 5 give DeleteItems(5, 1) and then DeleteItems(1, 2).
    for (qsizetype end = sortedRows.size(); end > 0;) {
        qsizetype begin = end - 1;
        while (begin > 0 && sortedRows[begin - 1] == sortedRows[begin] - 1)
            --begin;
        DeleteItems(sortedRows[begin], static_cast<int>(end - begin));
        end = begin;
    }
}

// Reads the registry rather than the cells, so an earlier run's verdict shown in the row does not
// get into the record.
LinkRecord CLinkReportCtrl::GetSelectedEntry() const {
    const int mark = GetSelectionMark();
    if (mark < 0)
        return {};
    return m_registry.GetLink(GetRowId(mark));
}

std::vector<std::int32_t> CLinkReportCtrl::SelectedIds() const {
    std::vector<std::int32_t> ids;
    for (const int row : GetSelectedRows())
        ids.push_back(GetRowId(row));
    return ids;
}

void CLinkReportCtrl::SelectIds(const std::vector<std::int32_t>& ids, std::int32_t markId) {
    QItemSelection selection;
    for (const std::int32_t id : ids) {
        // Ids with no row, and rows the filter hides (their view index is invalid), are left out.
        if (const int row = FindRow(id); row >= 0)
            if (const QModelIndex first = ViewIndex(row, 0); first.isValid())
                selection.select(first, ViewIndex(row, GetColumnCount() - 1));
    }
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    // NoUpdate moves the current cell without disturbing the selection just made. A hidden or
    // unknown mark row leaves the mark as it is.
    if (const int mark = FindRow(markId); mark >= 0 && ViewRow(mark) >= 0) {
        selectionModel()->setCurrentIndex(ViewIndex(mark, 0), QItemSelectionModel::NoUpdate);
        SetSelectionMark(mark);
    }
}

void CLinkReportCtrl::ShowEarlierVerdicts(const std::vector<RecordedCheck>& latest) {
    // Recorded checks are matched to entries by address. The map points into latest and lives only
    // for this call, while m_earlier gets copies. If latest repeats an address, emplace keeps the
    // first.
    std::map<std::pair<std::string, std::string>, const RecordedCheck*> byAddress;
    for (const RecordedCheck& check : latest)
        byAddress.emplace(std::pair(check.site, check.link), &check);
    m_earlier.clear();
    for (const LinkRecord& entry : m_registry.GetLinks()) {
        const auto found = byAddress.find({ToUtf8(entry.siteUrl), ToUtf8(entry.linkUrl)});
        if (found != byAddress.end())
            m_earlier.insert(entry.id, *found->second);
    }
    setUpdatesEnabled(false);
    for (const LinkRecord& entry : m_registry.GetLinks())
        if (const int row = FindRow(entry.id); row >= 0 && m_earlier.contains(entry.id))
            UpdateRow(entry, row);
    setUpdatesEnabled(true);
}

void CLinkReportCtrl::ShowEarlierLosses(const HistoryLosses& losses) {
    for (const LinkRecord& entry : m_registry.GetLinks()) {
        const auto found = losses.find({ToUtf8(entry.siteUrl), ToUtf8(entry.linkUrl)});
        // A check of this run has the last word.
        if (found != losses.end() && entry.status == LinkStatus::Unchecked)
            m_lost.insert(entry.id, {found->second, found->first.first, found->first.second});
    }
    setUpdatesEnabled(false);
    for (const LinkRecord& entry : m_registry.GetLinks())
        if (const int row = FindRow(entry.id); row >= 0 && m_lost.contains(entry.id))
            UpdateRow(entry, row);
    setUpdatesEnabled(true);
}

// A loss counts while the row shows a verdict it stands for: this run's, or
// the earlier run's the history has for the entry's addresses.
bool CLinkReportCtrl::IsLost(const LinkRecord& entry) const {
    const auto loss = m_lost.constFind(entry.id);
    return loss != m_lost.constEnd() && loss->site == ToUtf8(entry.siteUrl) &&
           loss->link == ToUtf8(entry.linkUrl) &&
           (entry.status != LinkStatus::Unchecked || EarlierCheck(entry) != nullptr);
}

// Only while the entry has no verdict of this run, and its addresses are
// still those the history knew it by.
const RecordedCheck* CLinkReportCtrl::EarlierCheck(const LinkRecord& entry) const {
    const auto it = m_earlier.constFind(entry.id);
    if (it == m_earlier.constEnd() || entry.status != LinkStatus::Unchecked ||
        it->site != ToUtf8(entry.siteUrl) || it->link != ToUtf8(entry.linkUrl))
        return nullptr;
    // Points into m_earlier, so it holds only until that hash next changes.
    return &*it;
}

void CLinkReportCtrl::OnLinkChecked(const LinkRecord& entry, const JournalNote& note) {
    OnLinkShown(entry);
    ApplyNote(entry, note);
    if (const int row = FindRow(entry.id); row >= 0)
        UpdateRow(entry, row);
}

void CLinkReportCtrl::OnLinkShown(const LinkRecord& entry) {
    m_checking.remove(entry.id);
    m_earlier.remove(entry.id);
    // Until the history has the check: an OK loses nothing, and since when
    // the verdict holds is not known yet.
    if (entry.status == LinkStatus::Ok)
        m_lost.remove(entry.id);
    m_since.remove(entry.id);
    if (const int row = FindRow(entry.id); row >= 0)
        UpdateRow(entry, row);
    emit checkFinished();
}

// The row shows the entry as the registry holds it now: a later check of
// it may have been shown meanwhile.
void CLinkReportCtrl::OnLinkRecorded(const LinkRecord& entry, const JournalNote& note) {
    ApplyNote(entry, note);
    const LinkRecord current = m_registry.GetLink(entry.id);
    if (const int row = FindRow(entry.id); row >= 0)
        UpdateRow(current.id == -1 ? entry : current, row);
    emit checkRecorded();
}

void CLinkReportCtrl::ApplyNote(const LinkRecord& entry, const JournalNote& note) {
    // As the ledger reads a history: lost until the page shows the link.
    if (note.lost)
        m_lost.insert(entry.id, {entry.lastCheck, ToUtf8(entry.siteUrl), ToUtf8(entry.linkUrl)});
    else if (entry.status == LinkStatus::Ok || !IsLost(entry))
        m_lost.remove(entry.id);
    if (note.since)
        m_since.insert(entry.id, *note.since);
    else
        m_since.remove(entry.id);
    if (note.lost && m_journal)
        m_journal->TellLost(entry);
}

// Only the icon changes; the texts are written back as they were, so the last verdict and time
// stay readable during the check.
void CLinkReportCtrl::OnCheckStarted(std::int32_t id) {
    m_checking.insert(id);
    if (const int row = FindRow(id); row >= 0) {
        RowData rowData = GetRowData(row);
        GetCellData(rowData, m_statusColumn).icon = m_checkingIcon;
        SetRow(row, GetRowTexts(row), rowData);
    }
}

void CLinkReportCtrl::ClearCheckingMarks() {
    const QSet<std::int32_t> marked = std::exchange(m_checking, {});
    for (const std::int32_t id : marked) {
        if (const int row = FindRow(id); row >= 0) {
            RowData rowData = GetRowData(row);
            GetCellData(rowData, m_statusColumn).icon = QIcon();
            SetRow(row, GetRowTexts(row), rowData);
        }
    }
}

// What the check saw, in words, stands in for the verdict's text when there
// is evidence; "since" follows when the journal knows when the verdict began.
QString CLinkReportCtrl::StatusToolTip(int row) const {
    const LinkRecord entry = m_registry.GetLink(GetRowId(row));
    if (const RecordedCheck* earlier = EarlierCheck(entry)) {
        QString tip = tr("%1 at the check of %2, in an earlier run; not checked since")
                          .arg(StatusCellText(earlier->status),
                               QString::fromStdString(CheckTimeText(earlier->time)));
        if (!earlier->evidence.empty())
            tip += QLatin1Char('\n') +
                   QString::fromStdString(ShortenedText(earlier->evidence, kToolTipPageChars * 4));
        if (IsLost(entry))
            tip += QLatin1Char('\n') +
                   tr("lost at the check of %1")
                       .arg(QString::fromStdString(CheckTimeText(m_lost.value(entry.id).time)));
        return tip;
    }
    const QString status = GetItemText(row, m_statusColumn);
    const auto since = m_since.constFind(GetRowId(row));
    const bool hasSince = !status.isEmpty() && since != m_since.constEnd();
    if (!entry.evidence && !hasSince)
        return CExtReportCtrl::GetToolTipText(row, m_statusColumn);
    QString tip = entry.evidence ? QString::fromStdString(EvidenceText(
                                       ShortenedEvidence(*entry.evidence, kToolTipPageChars),
                                       ShortenedText(ToUtf8(entry.linkUrl), kToolTipPageChars)))
                                 : status;
    if (hasSince)
        tip +=
            QLatin1Char('\n') + tr("since %1").arg(QString::fromStdString(CheckTimeText(*since)));
    return tip;
}

QString CLinkReportCtrl::GetToolTipText(int row, int column) const {
    if (column == m_statusColumn && row >= 0 && row < GetItemCount())
        return StatusToolTip(row);
    return CExtReportCtrl::GetToolTipText(row, column);
}

void CLinkReportCtrl::SetFilterText(const QString& text) {
    m_filter->SetFilterText(text);
    KeepCurrentInSight();
}

void CLinkReportCtrl::SetStatusFilter(StatusFilter filter) {
    m_filter->SetStatusFilter(filter);
    KeepCurrentInSight();
}

void CLinkReportCtrl::OnHeaderClicked(int column) {
    QHeaderView* header = horizontalHeader();
    if (column == m_numberColumn) {
        // Sorting by -1 also makes sortColumn() -1, so the next click on another column starts
        // ascending, whatever was sorted before.
        m_filter->SortBy(-1, Qt::AscendingOrder);
        header->setSortIndicatorShown(false);
    } else {
        const bool again = m_filter->sortColumn() == column;
        const Qt::SortOrder order = again && m_filter->sortOrder() == Qt::AscendingOrder
                                        ? Qt::DescendingOrder
                                        : Qt::AscendingOrder;
        m_filter->SortBy(column, order);
        header->setSortIndicator(column, order);
        header->setSortIndicatorShown(true);
    }
    KeepCurrentInSight();
}

void CLinkReportCtrl::KeepCurrentInSight() {
    if (currentIndex().isValid())
        scrollTo(currentIndex());
    viewport()->update();
}

// Here row counts in the list's own model, not in the view, and must exist; the narrowing undoes
// ToRowValue.
std::int32_t CLinkReportCtrl::GetRowId(int row) const {
    const CExtReportModel& model = ReportModel();
    return static_cast<std::int32_t>(model.GetRowData(row).data);
}
