/*
 * Stores the rows and columns a table view shows and answers its queries by role. Row changes are
 * announced through Qt's begin and end notices or dataChanged; while m_resetDepth is above zero
 * those are skipped, because the surrounding reset covers them. Each row holds exactly one text
 * per column, which inserting columns, inserting rows and rewriting rows all preserve, so readers
 * index texts by column directly.
 */
#include "ui/ExtReportModel.h"

#include <algorithm>

int CExtReportModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int CExtReportModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant CExtReportModel::data(const QModelIndex& index, int role) const {
    // checkIndex turns away indexes that are invalid, out of range or from another model, so the
    // subscripts below need no checks of their own.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = *m_rows[static_cast<std::size_t>(index.row())];
    const auto column = static_cast<std::size_t>(index.column());
    switch (role) {
    case Qt::DisplayRole:
        return row.texts[index.column()];
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(m_columns[column].alignment | Qt::AlignVCenter);
    case Qt::DecorationRole:
        // A row's cells can be fewer than the columns, so the size is tested before the icon is
        // read.
        if (column < row.rowData.cells.size() && !row.rowData.cells[column].icon.isNull())
            return row.rowData.cells[column].icon;
        return {};
    case Qt::ForegroundRole:
        // The first cell's colour stands for the whole row, whichever column is asked about.
        if (!row.rowData.cells.empty() && row.rowData.cells[0].hasTextColor)
            return row.rowData.cells[0].textColor;
        return {};
    case RowValueRole:
        return QVariant::fromValue(static_cast<quint64>(row.rowData.data));
    default:
        return {};
    }
}

QVariant CExtReportModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    const Column& column = m_columns[static_cast<std::size_t>(section)];
    if (role == Qt::DisplayRole)
        return column.title;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(column.alignment | Qt::AlignVCenter);
    return {};
}

int CExtReportModel::InsertColumn(int column, const QString& title, Qt::Alignment alignment,
                                  int width) {
    column = std::clamp(column, 0, columnCount());
    beginInsertColumns({}, column, column);
    m_columns.insert(m_columns.begin() + column, Column{title, alignment, width});
    // Every row gains its empty text before endInsertColumns, since views may read the new column
    // as soon as that notice goes out.
    for (auto& row : m_rows)
        row->texts.insert(column, QString());
    endInsertColumns();
    return column;
}

Qt::Alignment CExtReportModel::ColumnAlignment(int column) const {
    // at() throws std::out_of_range for a column that does not exist; a negative one becomes a
    // huge unsigned index and throws too.
    return m_columns.at(static_cast<std::size_t>(column)).alignment;
}

int CExtReportModel::ColumnWidth(int column) const {
    return m_columns.at(static_cast<std::size_t>(column)).width;
}

int CExtReportModel::InsertRow(int row, const QString& text) {
    row = std::clamp(row, 0, rowCount());
    auto fresh = std::make_unique<Row>();
    for (int column = 0; column < columnCount(); ++column)
        fresh->texts.append(column == 0 ? text : QString());
    if (m_resetDepth > 0) {
        m_rows.insert(m_rows.begin() + row, std::move(fresh));
        return row;
    }
    beginInsertRows({}, row, row);
    m_rows.insert(m_rows.begin() + row, std::move(fresh));
    endInsertRows();
    return row;
}

bool CExtReportModel::RemoveRow(int row) {
    return RemoveRows(row, 1);
}

bool CExtReportModel::RemoveRows(int first, int count) {
    // Subtracting instead of adding keeps a large first from overflowing: of 10 rows, first 8 with
    // count 3 fails because 8 > 7.
    if (first < 0 || count < 1 || first > rowCount() - count)
        return false;
    if (m_resetDepth > 0) {
        m_rows.erase(m_rows.begin() + first, m_rows.begin() + first + count);
        return true;
    }
    // Qt wants the last row inclusive, erase wants one past it: first 4 with count 3 announces 4
    // to 6 and erases up to 7.
    beginRemoveRows({}, first, first + count - 1);
    m_rows.erase(m_rows.begin() + first, m_rows.begin() + first + count);
    endRemoveRows();
    return true;
}

QString CExtReportModel::Text(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return {};
    return m_rows[static_cast<std::size_t>(row)]->texts[column];
}

void CExtReportModel::SetText(int row, int column, const QString& text) {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return;
    m_rows[static_cast<std::size_t>(row)]->texts[column] = text;
    if (m_resetDepth > 0)
        return;
    const QModelIndex cell = index(row, column);
    emit dataChanged(cell, cell);
}

QStringList CExtReportModel::RowTexts(int row) const {
    return m_rows.at(static_cast<std::size_t>(row))->texts;
}

void CExtReportModel::SetRow(int row, const QStringList& texts, const RowData& rowData) {
    Row& target = *m_rows.at(static_cast<std::size_t>(row));
    // Missing texts become empty and surplus ones are ignored, so the row keeps one text per
    // column.
    for (int column = 0; column < columnCount(); ++column)
        target.texts[column] = column < texts.size() ? texts[column] : QString();
    target.rowData = rowData;
    EmitRowChanged(row);
}

RowData& CExtReportModel::GetRowData(int row) {
    return m_rows.at(static_cast<std::size_t>(row))->rowData;
}

const RowData& CExtReportModel::GetRowData(int row) const {
    return m_rows.at(static_cast<std::size_t>(row))->rowData;
}

void CExtReportModel::BeginReset() {
    // Only the outermost call starts the reset; nested ones just raise the depth.
    if (m_resetDepth++ == 0)
        beginResetModel();
}

void CExtReportModel::EndReset() {
    // An unmatched call does nothing, so the depth cannot go negative.
    if (m_resetDepth > 0 && --m_resetDepth == 0)
        endResetModel();
}

void CExtReportModel::EmitRowChanged(int row) {
    // Without columns there is no valid index to announce.
    if (m_resetDepth == 0 && columnCount() > 0)
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}
