#include "LinkFilterModel.h"

#include "ExtReportModel.h"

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

void CLinkFilterModel::SetColumns(int numberColumn, int siteColumn, int linkColumn) {
    m_numberColumn = numberColumn;
    m_siteColumn = siteColumn;
    m_linkColumn = linkColumn;
    invalidate();
}

void CLinkFilterModel::SetFilterText(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed == m_text)
        return;
    m_text = trimmed;
    invalidateRowsFilter();
}

void CLinkFilterModel::SetStatusFilter(StatusFilter filter) {
    if (filter == m_status)
        return;
    m_status = filter;
    invalidateRowsFilter();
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
    return source->Text(sourceRow, m_siteColumn).contains(m_text, Qt::CaseInsensitive) ||
           source->Text(sourceRow, m_linkColumn).contains(m_text, Qt::CaseInsensitive);
}

bool CLinkFilterModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    const int column = left.column();
    if (column == m_numberColumn)
        return left.row() < right.row();
    const auto* source = static_cast<const CExtReportModel*>(sourceModel());
    return QString::compare(source->Text(left.row(), column), source->Text(right.row(), column),
                            Qt::CaseInsensitive) < 0;
}
