#pragma once

#include "ui/RowData.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <memory>
#include <vector>

// Rows of texts with a RowData each, under columns that carry a title,
// an alignment and a starting width. Rows are held by pointer so that a
// RowData reference stays valid while its row exists.
class CExtReportModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    // Data role answering a row's RowData::data, as a quint64.
    static constexpr int RowValueRole = Qt::UserRole;

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Inserts a column before column (clamped to the end); returns its index.
    int InsertColumn(int column, const QString& title, Qt::Alignment alignment, int width);
    Qt::Alignment ColumnAlignment(int column) const;
    int ColumnWidth(int column) const;

    // Inserts a row with text in column 0 before row (clamped to the end);
    // returns its index.
    int InsertRow(int row, const QString& text);
    bool RemoveRow(int row);
    // Removes count rows from first on, announced as one change.
    bool RemoveRows(int first, int count);

    QString Text(int row, int column) const;
    // The same without a copy, for loops over every row; row and column
    // must exist.
    const QString& TextAt(int row, int column) const {
        return m_rows[static_cast<std::size_t>(row)]->texts[column];
    }
    void SetText(int row, int column, const QString& text);
    QStringList RowTexts(int row) const;
    // Replaces the texts and the record of a row and announces the row once.
    void SetRow(int row, const QStringList& texts, const RowData& rowData);

    RowData& GetRowData(int row);
    const RowData& GetRowData(int row) const;

    // Between these two, rows change without a notice each; EndReset
    // announces one reset of the whole model. A view over a long list
    // (and a sorting proxy above all) then rebuilds once instead of once
    // per row. Calls may nest.
    void BeginReset();
    void EndReset();

private:
    struct Column {
        QString title;
        Qt::Alignment alignment;
        int width;
    };
    struct Row {
        QStringList texts; // one per column
        RowData rowData;
    };

    void EmitRowChanged(int row);

    std::vector<Column> m_columns;
    std::vector<std::unique_ptr<Row>> m_rows;
    int m_resetDepth = 0;
};
