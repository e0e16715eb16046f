#pragma once

#include <QSortFilterProxyModel>
#include <QString>

#include <cstdint>

// The rows a status filter of the list lets through.
enum class StatusFilter {
    All,
    NotOk,        // a verdict other than OK
    Lost,         // OK at the previous check, not OK now
    NotIndexable, // OK, on a page search engines do not index
};

// The link list as the user asked to see it: sorted by a column and cut
// down to the rows whose site or link contain a text and whose marks pass
// the status filter. Its source is the list's own model (a
// CExtReportModel), whose rows carry their marks in RowData::marks.
//
// Sorting by the "#" column gives back the list order; the other columns
// sort by their text, ignoring letter case (the check time's text sorts as
// the time itself).
class CLinkFilterModel final : public QSortFilterProxyModel {
    Q_OBJECT

public:
    // Marks of a row in RowData::marks.
    static constexpr std::uint32_t kNotOk = 1U << 0;
    static constexpr std::uint32_t kLost = 1U << 1;
    static constexpr std::uint32_t kNotIndexable = 1U << 2;

    using QSortFilterProxyModel::QSortFilterProxyModel;

    // The columns the filter text is looked for in and the number column.
    void SetColumns(int numberColumn, int siteColumn, int linkColumn);

    // Rows whose site or link contain text, in any letter case; an empty
    // text (or one of spaces) lets every row through.
    void SetFilterText(const QString& text);
    QString FilterText() const { return m_text; }
    void SetStatusFilter(StatusFilter filter);
    StatusFilter GetStatusFilter() const { return m_status; }

    // Sorts by column, or gives back the list order for the number column
    // (and for -1).
    void SortBy(int column, Qt::SortOrder order);
    // Whether the rows are shown in list order.
    bool InListOrder() const { return sortColumn() < 0; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    int m_numberColumn = 0;
    int m_siteColumn = 1;
    int m_linkColumn = 2;
    QString m_text;
    StatusFilter m_status = StatusFilter::All;
};
