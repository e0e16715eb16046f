#pragma once

#include "ui/CellData.h"
#include "ui/RowData.h"

#include <QPersistentModelIndex>
#include <QTableView>

#include <utility>

class CExtReportModel;
class QAbstractProxyModel;

// A report list that paints every row itself: optional stripes by row
// position, dotted grid lines, a text colour per row, an icon per cell, an
// ellipsis for cut text and a tooltip with the full text of a cell that does
// not fit. Columns can be dragged into another order and resized; a click
// on a header sorts nothing and is passed on as headerClicked.
//
// The list owns its model; rows and columns are changed through the
// operations below, in the manner of a list control. A proxy set with
// SetProxyModel may sort and filter what the view shows; every operation
// below still names rows of the list's own model (its items), so a row
// keeps its number however it is shown.
class CExtReportCtrl : public QTableView {
    Q_OBJECT

public:
    explicit CExtReportCtrl(QWidget* parent = nullptr);
    ~CExtReportCtrl() override;

    // Inserts a column before column (appends when column is the count);
    // returns the index it got. width is in pixels.
    int InsertColumn(int column, const QString& title, Qt::Alignment alignment, int width);
    int GetColumnCount() const;

    // Inserts a row with text in column 0; returns its index.
    int InsertItem(int row, const QString& text);
    // Deletes a row and its RowData; false when there is no such row.
    bool DeleteItem(int row);
    // Deletes count rows from first on in one step; false when they are not
    // all there.
    bool DeleteItems(int first, int count);
    int GetItemCount() const;
    QString GetItemText(int row, int column) const;
    void SetItemText(int row, int column, const QString& text);
    QStringList GetRowTexts(int row) const;
    // Replaces a row's texts and record at once and repaints the row.
    void SetRow(int row, const QStringList& texts, const RowData& rowData);

    // The record of an existing row; valid while the row exists. Changes
    // made through it are painted with the row's next repaint.
    RowData& GetRowData(int row);
    // The cell's attributes, appending default cells until column exists.
    static CellData& GetCellData(RowData& rowData, int column);

    void SetRowHeight(int height);
    int GetRowHeight() const { return m_rowHeight; }
    // Backgrounds of rows 0, 2, 4 … and 1, 3, 5 … while stripes are on;
    // without stripes rows use the list's base colour.
    void SetStripedRows(bool on, const QColor& evenRowColor, const QColor& oddRowColor);

    // Drawn centred in the list while it has no rows at all (a filter that
    // hides every row leaves the list blank).
    void SetEmptyText(const QString& text);
    QString EmptyText() const { return m_emptyText; }

    // Columns that take whatever width the others leave in the list, shared
    // in proportion to the widths they have now, which are also the least
    // they are given.
    void SetFillColumns(const QList<int>& columns);

    // Selected rows in ascending order.
    QList<int> GetSelectedRows() const;
    // The row where the user last started a selection (a click, or a move
    // with the keyboard, without Shift), whether or not it is still
    // selected; -1 when there is none or that row was deleted.
    int GetSelectionMark() const;
    void SetSelectionMark(int row);

    // The text the tooltip of a cell shows: the first 79 characters of its
    // text when the text does not fit its column, otherwise empty.
    virtual QString GetToolTipText(int row, int column) const;

    // The side of a small icon, as used for cell icons.
    int SmallIconSize() const;

    CExtReportModel& ReportModel() const { return *m_model; }

    // Shows the items through proxy, whose source becomes the list's model.
    // The proxy belongs to the caller and must outlive the list's use of it.
    void SetProxyModel(QAbstractProxyModel* proxy);
    // The row where the view shows item row, or -1 when it is filtered out;
    // and the item the view shows at viewRow, or -1.
    int ViewRow(int row) const;
    int ItemRow(int viewRow) const;
    // The view's index of an item's cell; invalid when it is not shown.
    QModelIndex ViewIndex(int row, int column) const;
    // How many rows the view shows.
    int GetVisibleCount() const;

    // Rows inserted, removed or rewritten between these two are announced
    // as one reset of the model (see CExtReportModel::BeginReset).
    void BeginReset();
    void EndReset();

signals:
    // A column header was clicked; column is the model's column index.
    void headerClicked(int column);

protected:
    // Paints the background and the visible rows into rect.
    virtual void DrawItems(QPainter& painter, const QRect& rect);
    // Paints item row where the view shows it.
    virtual void DrawRow(QPainter& painter, int row);
    // Draws one cell with the painter's pen as its text colour.
    virtual void DrawCell(QPainter& painter, int row, int column, Qt::Alignment alignment,
                          bool selected);

    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;

    int m_rowHeight = 18;
    QColor m_evenRowColor = Qt::white;
    QColor m_oddRowColor = Qt::white;
    bool m_stripedRows = false;

private:
    QRect CellRect(int row, int column) const;
    void DrawDottedRow(QPainter& painter, int y, int right, const QColor& color) const;
    void DrawEmptyText(QPainter& painter) const;
    void FitFillColumns();

    CExtReportModel* m_model;
    QString m_emptyText;
    // Each fill column and its least width.
    QList<std::pair<int, int>> m_fillColumns;
    QAbstractProxyModel* m_proxy = nullptr;
    // Set from selectionCommand, which Qt declares const, at the moment a
    // selection starts.
    mutable QPersistentModelIndex m_selectionMark;
};
