#pragma once

#include <QSortFilterProxyModel>
#include <QString>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

    // The number column and the columns the filter text is looked for in.
    void SetColumns(int numberColumn, std::vector<int> textColumns);

    // Rows whose site, link or anchor text (the text columns) contain text,
    // in any letter case; an empty text (or one of spaces) lets every row
    // through.
    void SetFilterText(const QString& text);
    QString FilterText() const { return m_text; }
    void SetStatusFilter(StatusFilter filter);
    StatusFilter GetStatusFilter() const { return m_status; }

    // Sorts by column, or gives back the list order for the number column
    // (and for -1).
    void SortBy(int column, Qt::SortOrder order);
    // Whether the rows are shown in list order.
    bool InListOrder() const { return sortColumn() < 0; }

    void setSourceModel(QAbstractItemModel* source) override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    // The sort column's text of a source row, case-folded, as UTF-8 in one
    // buffer (whose byte order is that of the characters), and its rank
    // among all rows' texts when the keys were built. A sort compares the
    // ranks: reaching into the rows' own texts and comparing them cost most
    // of the time a sort of 100,000 rows took. A row that changes since gets
    // its new text at the buffer's end and no rank, and is compared by text.
    // The keys are kept up to date before the base class re-sorts a changed
    // row, and rebuilt when rows come or go or the sort column changes.
    struct Key {
        std::size_t offset = 0;
        std::size_t length = 0;
        std::int64_t rank = -1;
    };
    void KeepKeys(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    const std::vector<Key>& Keys() const;
    void StoreKey(int row, int column) const;
    std::string_view KeyText(const Key& key) const {
        return {m_text8.data() + key.offset, key.length};
    }

    mutable std::vector<Key> m_keys;
    mutable std::string m_text8;
    mutable int m_keysColumn = -1; // -1: the keys must be built again
    int m_numberColumn = 0;
    std::vector<int> m_textColumns = {1, 2};
    QString m_text;
    StatusFilter m_status = StatusFilter::All;
};
