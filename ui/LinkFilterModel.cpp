#include "ui/LinkFilterModel.h"

#include "ui/ExtReportModel.h"

#include <algorithm>
#include <utility>

namespace {

std::uint32_t MarkOf(StatusFilter filter) {
    switch (filter) {
    case StatusFilter::NotOk:
        return CLinkFilterModel::kNotOk;
    case StatusFilter::Lost:
        return CLinkFilterModel::kLost;
    case StatusFilter::NotIndexable:
        return CLinkFilterModel::kNotIndexable;
    case StatusFilter::All:
        break;
    }
    return 0;
}

} // namespace

void CLinkFilterModel::SetColumns(int numberColumn, std::vector<int> textColumns) {
    m_numberColumn = numberColumn;
    m_textColumns = std::move(textColumns);
    invalidate();
}

// A new filter rebuilds the whole mapping as one layout change: told as
// the runs of rows that come and go, one filter step over 100,000 rows took
// seconds in the view.
void CLinkFilterModel::SetFilterText(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed == m_text)
        return;
    m_text = trimmed;
    invalidate();
}

void CLinkFilterModel::SetStatusFilter(StatusFilter filter) {
    if (filter == m_status)
        return;
    m_status = filter;
    invalidate();
}

void CLinkFilterModel::setSourceModel(QAbstractItemModel* source) {
    if (sourceModel())
        disconnect(sourceModel(), nullptr, this, nullptr);
    m_keysColumn = -1;
    // Connected before the base class's own handlers, so that the keys are
    // current when it places the changed rows.
    if (source) {
        connect(source, &QAbstractItemModel::dataChanged, this, &CLinkFilterModel::KeepKeys);
        for (const auto signal :
             {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
            connect(source, signal, this, [this] { m_keysColumn = -1; });
        connect(source, &QAbstractItemModel::modelReset, this, [this] { m_keysColumn = -1; });
        connect(source, &QAbstractItemModel::columnsInserted, this, [this] { m_keysColumn = -1; });
    }
    QSortFilterProxyModel::setSourceModel(source);
}

void CLinkFilterModel::KeepKeys(const QModelIndex& topLeft, const QModelIndex& bottomRight) {
    const int column = m_keysColumn;
    if (column < topLeft.column() || column > bottomRight.column())
        return;
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        StoreKey(row, column);
        m_keys[static_cast<std::size_t>(row)].rank = -1;
    }
}

void CLinkFilterModel::StoreKey(int row, int column) const {
    const auto* source = static_cast<const CExtReportModel*>(sourceModel());
    const QByteArray text = source->TextAt(row, column).toCaseFolded().toUtf8();
    Key& key = m_keys[static_cast<std::size_t>(row)];
    key.offset = m_text8.size();
    key.length = static_cast<std::size_t>(text.size());
    m_text8.append(text.constData(), key.length);
}

const std::vector<CLinkFilterModel::Key>& CLinkFilterModel::Keys() const {
    const int column = sortColumn();
    if (m_keysColumn == column)
        return m_keys;
    const auto rows = static_cast<std::size_t>(sourceModel()->rowCount());
    m_keys.assign(rows, Key{});
    m_text8.clear();
    for (std::size_t row = 0; row < rows; ++row)
        StoreKey(static_cast<int>(row), column);
    std::vector<std::size_t> order(rows);
    for (std::size_t row = 0; row < rows; ++row)
        order[row] = row;
    std::sort(order.begin(), order.end(), [this](std::size_t left, std::size_t right) {
        return KeyText(m_keys[left]) < KeyText(m_keys[right]);
    });
    std::int64_t rank = 0;
    for (std::size_t i = 0; i < rows; ++i) {
        if (i > 0 && KeyText(m_keys[order[i]]) != KeyText(m_keys[order[i - 1]]))
            ++rank;
        m_keys[order[i]].rank = rank;
    }
    m_keysColumn = column;
    return m_keys;
}

void CLinkFilterModel::SortBy(int column, Qt::SortOrder order) {
    sort(column == m_numberColumn ? -1 : column, order);
}

// Reads the list's own model directly: a QVariant per row and column would
// double the time a filter of a long list takes.
bool CLinkFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    if (sourceParent.isValid())
        return false;
    const auto* source = static_cast<const CExtReportModel*>(sourceModel());
    const std::uint32_t mark = MarkOf(m_status);
    if (mark != 0 && (source->GetRowData(sourceRow).marks & mark) == 0)
        return false;
    if (m_text.isEmpty())
        return true;
    return std::ranges::any_of(m_textColumns, [&](int column) {
        return source->TextAt(sourceRow, column).contains(m_text, Qt::CaseInsensitive);
    });
}

bool CLinkFilterModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    const int column = left.column();
    if (column == m_numberColumn)
        return left.row() < right.row();
    if (column != sortColumn()) {
        const auto* source = static_cast<const CExtReportModel*>(sourceModel());
        return QString::compare(source->Text(left.row(), column), source->Text(right.row(), column),
                                Qt::CaseInsensitive) < 0;
    }
    const std::vector<Key>& keys = Keys();
    const Key& a = keys[static_cast<std::size_t>(left.row())];
    const Key& b = keys[static_cast<std::size_t>(right.row())];
    if (a.rank >= 0 && b.rank >= 0) {
        if (a.rank != b.rank)
            return a.rank < b.rank;
    } else if (const int order = KeyText(a).compare(KeyText(b)); order != 0) {
        return order < 0;
    }
    // Equal texts keep the list order, so a row whose check finishes does
    // not move among its equals.
    return left.row() < right.row();
}
