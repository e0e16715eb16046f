#include "ui/ExtReportCtrl.h"

#include "ui/ExtReportModel.h"
#include "ui/PlainToolTip.h"

#include <QAbstractProxyModel>
#include <QFocusEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace {

// A tooltip shows at most this many characters of a cell's text.
constexpr int kToolTipChars = 79;

// The colours of the classic list map to these palette entries: the list's
// own background and text to Base and Text, the grid to the button face, the
// selection of the focused row to Highlight, and the other selected rows to
// a light neutral grey with button text.
constexpr QPalette::ColorRole kGridRole = QPalette::Button;
constexpr QPalette::ColorRole kInactiveSelectionRole = QPalette::Midlight;
constexpr QPalette::ColorRole kInactiveSelectionTextRole = QPalette::ButtonText;

Qt::Alignment HorizontalAlignment(Qt::Alignment alignment) {
    if (alignment & Qt::AlignRight)
        return Qt::AlignRight;
    if (alignment & Qt::AlignHCenter)
        return Qt::AlignHCenter;
    return Qt::AlignLeft;
}

} // namespace

CExtReportCtrl::CExtReportCtrl(QWidget* parent)
    : QTableView(parent), m_model(new CExtReportModel(this)) {
    setModel(m_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setTabKeyNavigation(false);
    setSortingEnabled(false);
    setCornerButtonEnabled(false);

    // A one-pixel frame in the shadow colour around the whole control,
    // header included: a plain box is drawn in the foreground role.
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    setForegroundRole(QPalette::Dark);

    verticalHeader()->hide();
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(m_rowHeight);

    QHeaderView* header = horizontalHeader();
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(false);
    header->setHighlightSections(false);
    header->setMinimumSectionSize(5); // a narrow column such as "#" keeps its width
    header->setSortIndicatorShown(false);
    connect(header, &QHeaderView::sectionClicked, this, &CExtReportCtrl::headerClicked);
}

CExtReportCtrl::~CExtReportCtrl() = default;

int CExtReportCtrl::InsertColumn(int column, const QString& title, Qt::Alignment alignment,
                                 int width) {
    const int index = m_model->InsertColumn(column, title, HorizontalAlignment(alignment), width);
    setColumnWidth(index, width);
    return index;
}

int CExtReportCtrl::GetColumnCount() const {
    return m_model->columnCount();
}

int CExtReportCtrl::InsertItem(int row, const QString& text) {
    return m_model->InsertRow(row, text);
}

bool CExtReportCtrl::DeleteItem(int row) {
    return m_model->RemoveRow(row);
}

bool CExtReportCtrl::DeleteItems(int first, int count) {
    return m_model->RemoveRows(first, count);
}

int CExtReportCtrl::GetItemCount() const {
    return m_model->rowCount();
}

QString CExtReportCtrl::GetItemText(int row, int column) const {
    return m_model->Text(row, column);
}

void CExtReportCtrl::SetItemText(int row, int column, const QString& text) {
    m_model->SetText(row, column, text);
}

QStringList CExtReportCtrl::GetRowTexts(int row) const {
    return m_model->RowTexts(row);
}

void CExtReportCtrl::SetRow(int row, const QStringList& texts, const RowData& rowData) {
    m_model->SetRow(row, texts, rowData);
}

RowData& CExtReportCtrl::GetRowData(int row) {
    return m_model->GetRowData(row);
}

CellData& CExtReportCtrl::GetCellData(RowData& rowData, int column) {
    const auto index = static_cast<std::size_t>(column);
    if (rowData.cells.size() <= index)
        rowData.cells.resize(index + 1);
    return rowData.cells[index];
}

void CExtReportCtrl::SetRowHeight(int height) {
    m_rowHeight = height;
    verticalHeader()->setDefaultSectionSize(height);
    viewport()->update();
}

void CExtReportCtrl::SetStripedRows(bool on, const QColor& evenRowColor,
                                    const QColor& oddRowColor) {
    m_stripedRows = on;
    m_evenRowColor = evenRowColor;
    m_oddRowColor = oddRowColor;
    viewport()->update();
}

void CExtReportCtrl::SetProxyModel(QAbstractProxyModel* proxy) {
    proxy->setSourceModel(m_model);
    m_proxy = proxy;
    setModel(proxy);
}

int CExtReportCtrl::ViewRow(int row) const {
    if (!m_proxy)
        return row >= 0 && row < GetItemCount() ? row : -1;
    return m_proxy->mapFromSource(m_model->index(row, 0)).row();
}

int CExtReportCtrl::ItemRow(int viewRow) const {
    if (!m_proxy)
        return viewRow >= 0 && viewRow < GetItemCount() ? viewRow : -1;
    return m_proxy->mapToSource(m_proxy->index(viewRow, 0)).row();
}

QModelIndex CExtReportCtrl::ViewIndex(int row, int column) const {
    const QModelIndex item = m_model->index(row, column);
    return m_proxy ? m_proxy->mapFromSource(item) : item;
}

int CExtReportCtrl::GetVisibleCount() const {
    return model()->rowCount();
}

void CExtReportCtrl::BeginReset() {
    m_model->BeginReset();
}

void CExtReportCtrl::EndReset() {
    m_model->EndReset();
}

QList<int> CExtReportCtrl::GetSelectedRows() const {
    QList<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows.append(ItemRow(index.row()));
    std::sort(rows.begin(), rows.end());
    return rows;
}

int CExtReportCtrl::GetSelectionMark() const {
    return m_selectionMark.isValid() ? ItemRow(m_selectionMark.row()) : -1;
}

void CExtReportCtrl::SetSelectionMark(int row) {
    m_selectionMark = QPersistentModelIndex(ViewIndex(row, 0));
}

int CExtReportCtrl::SmallIconSize() const {
    return style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
}

QString CExtReportCtrl::GetToolTipText(int row, int column) const {
    const QModelIndex index = m_model->index(row, column);
    if (!index.isValid())
        return {};
    const QString text = m_model->Text(row, column);
    const RowData& rowData = m_model->GetRowData(row);
    const auto cell = static_cast<std::size_t>(column);
    const bool hasIcon = cell < rowData.cells.size() && !rowData.cells[cell].icon.isNull();
    // The same room DrawCell gives the text, less one pixel, so a tooltip
    // appears exactly when the text is cut.
    const int margin = hasIcon ? SmallIconSize() + 3 : 1;
    if (fontMetrics().horizontalAdvance(text) + margin < columnWidth(column))
        return {};
    return text.left(kToolTipChars);
}

QRect CExtReportCtrl::CellRect(int row, int column) const {
    const int viewRow = ViewRow(row);
    return QRect(columnViewportPosition(column), rowViewportPosition(viewRow), columnWidth(column),
                 rowHeight(viewRow));
}

void CExtReportCtrl::paintEvent(QPaintEvent*) {
    // Qt's backing store already double-buffers the widget, and the
    // viewport paints its whole background here.
    QPainter painter(viewport());
    DrawItems(painter, viewport()->rect());
}

void CExtReportCtrl::DrawItems(QPainter& painter, const QRect& rect) {
    painter.fillRect(rect, palette().color(QPalette::Base));
    if (GetItemCount() == 0)
        DrawEmptyText(painter);
    const int count = GetVisibleCount();
    const int top = rowAt(0);
    if (top < 0)
        return;
    // The partly visible row at the bottom and the one below it are
    // painted too, so a row scrolled in by a pixel is never left blank.
    const int perPage = viewport()->height() / std::max(1, m_rowHeight);
    const int last = top + perPage + 1 < count ? top + perPage + 1 : count;
    for (int viewRow = top; viewRow <= last && viewRow < GetVisibleCount(); ++viewRow)
        DrawRow(painter, ItemRow(viewRow));
}

void CExtReportCtrl::DrawRow(QPainter& painter, int row) {
    const int viewRow = ViewRow(row);
    if (viewRow < 0)
        return;
    RowData& rowData = GetRowData(row);
    const CellData firstCell = GetCellData(rowData, 0);
    const int top = rowViewportPosition(viewRow);
    const int height = rowHeight(viewRow);
    const int right = viewport()->width();

    const bool focusRow = hasFocus() && currentIndex().isValid() && currentIndex().row() == viewRow;
    const bool selected = selectionModel()->isRowSelected(viewRow, QModelIndex());

    const QPalette& pal = palette();
    QColor background = pal.color(QPalette::Base);
    QColor text = pal.color(QPalette::Text);
    if (selected) {
        // In a multiple selection only the focused row takes the highlight,
        // and only while the list has the focus.
        background = focusRow ? pal.color(QPalette::Active, QPalette::Highlight)
                              : pal.color(kInactiveSelectionRole);
        text = focusRow ? pal.color(QPalette::Active, QPalette::HighlightedText)
                        : pal.color(kInactiveSelectionTextRole);
    } else {
        if (m_stripedRows)
            background = viewRow % 2 == 0 ? m_evenRowColor : m_oddRowColor;
        if (firstCell.hasTextColor)
            text = firstCell.textColor;
    }

    painter.save();
    painter.fillRect(QRect(0, top, right, height), background);
    if (!selected)
        DrawDottedRow(painter, top + height - 1, right, pal.color(kGridRole));

    painter.setFont(font());
    painter.setPen(text);
    for (int column = 0; column < GetColumnCount(); ++column)
        DrawCell(painter, row, column, m_model->ColumnAlignment(column), selected);

    if (focusRow) {
        QPen dots(text);
        dots.setDashPattern({1, 1});
        painter.setPen(dots);
        painter.setBrush(Qt::NoBrush);
        const QRect bounds(-horizontalOffset(), top, horizontalHeader()->length(), height);
        painter.drawRect(bounds.adjusted(0, 0, -1, -1));
    }
    painter.restore();
}

void CExtReportCtrl::DrawCell(QPainter& painter, int row, int column, Qt::Alignment alignment,
                              bool selected) {
    const QRect label = CellRect(row, column);
    const CellData cell = GetCellData(GetRowData(row), column);
    QRect textRect = label.adjusted(1, 0, -1, 0);

    if (!cell.icon.isNull()) {
        const int side = SmallIconSize();
        const QRect iconRect(textRect.left(), textRect.top() + (textRect.height() - side) / 2, side,
                             side);
        cell.icon.paint(&painter, iconRect);
        textRect.setLeft(textRect.left() + side + 2);
    }

    const QString text = GetItemText(row, column);
    const QString shown =
        painter.fontMetrics().elidedText(text, Qt::ElideRight, std::max(0, textRect.width()));
    // Cell 0's colour is the row's; another cell's own colour, when it has
    // one, is for that cell alone.
    const bool ownColour = column != 0 && cell.hasTextColor && !selected;
    const QPen rowPen = painter.pen();
    if (ownColour)
        painter.setPen(cell.textColor);
    painter.drawText(textRect, static_cast<int>(alignment | Qt::AlignVCenter | Qt::TextSingleLine),
                     shown);
    if (ownColour)
        painter.setPen(rowPen);

    const QColor grid = palette().color(kGridRole);
    if (!selected && grid != Qt::black) {
        painter.save();
        painter.setPen(grid);
        const int x = label.right();
        for (int y = label.top() + (label.top() & 1); y < label.bottom(); y += 2)
            painter.drawPoint(x, y);
        painter.restore();
    }
}

void CExtReportCtrl::DrawDottedRow(QPainter& painter, int y, int right, const QColor& color) const {
    painter.save();
    painter.setPen(color);
    for (int x = 0; x < right; x += 2)
        painter.drawPoint(x, y);
    painter.restore();
}

void CExtReportCtrl::DrawEmptyText(QPainter& painter) const {
    if (m_emptyText.isEmpty())
        return;
    constexpr int kMargin = 16;
    painter.save();
    painter.setPen(palette().color(QPalette::Disabled, QPalette::Text));
    painter.drawText(viewport()->rect().adjusted(kMargin, kMargin, -kMargin, -kMargin),
                     Qt::AlignCenter | Qt::TextWordWrap, m_emptyText);
    painter.restore();
}

void CExtReportCtrl::SetEmptyText(const QString& text) {
    m_emptyText = text;
    viewport()->update();
}

void CExtReportCtrl::SetFillColumns(const QList<int>& columns) {
    if (m_fillColumns.isEmpty() && !columns.isEmpty())
        viewport()->installEventFilter(this);
    m_fillColumns.clear();
    for (const int column : columns)
        m_fillColumns.append({column, columnWidth(column)});
    FitFillColumns();
}

// On the viewport's own resize, which also follows a scroll bar coming or
// going, so the columns never reach under it.
bool CExtReportCtrl::eventFilter(QObject* watched, QEvent* event) {
    if (watched == viewport() && event->type() == QEvent::Resize)
        FitFillColumns();
    return QTableView::eventFilter(watched, event);
}

void CExtReportCtrl::FitFillColumns() {
    if (m_fillColumns.isEmpty())
        return;
    int others = 0;
    int least = 0;
    for (int column = 0; column < GetColumnCount(); ++column) {
        const bool fills = std::ranges::any_of(
            m_fillColumns, [column](const auto& fill) { return fill.first == column; });
        if (!fills && !isColumnHidden(column))
            others += columnWidth(column);
    }
    for (const auto& fill : m_fillColumns)
        least += fill.second;
    const int room = std::max(least, viewport()->width() - others);
    int given = 0;
    for (qsizetype i = 0; i < m_fillColumns.size(); ++i) {
        const auto [column, minimum] = m_fillColumns[i];
        // The last takes what rounding left over.
        const int width = i + 1 == m_fillColumns.size()
                              ? room - given
                              : static_cast<int>(static_cast<qint64>(room) * minimum / least);
        setColumnWidth(column, width);
        given += width;
    }
}

bool CExtReportCtrl::viewportEvent(QEvent* event) {
    if (event->type() != QEvent::ToolTip)
        return QTableView::viewportEvent(event);
    auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = indexAt(help->pos());
    const QString tip =
        index.isValid() ? GetToolTipText(ItemRow(index.row()), index.column()) : QString();
    if (tip.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
    } else {
        QToolTip::showText(help->globalPos(), PlainToolTip(tip), viewport(), visualRect(index));
    }
    return true;
}

void CExtReportCtrl::focusInEvent(QFocusEvent* event) {
    QTableView::focusInEvent(event);
    viewport()->update();
}

void CExtReportCtrl::focusOutEvent(QFocusEvent* event) {
    // Every selected row changes to the inactive colours.
    QTableView::focusOutEvent(event);
    viewport()->update();
}

void CExtReportCtrl::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    viewport()->update();
}

void CExtReportCtrl::selectionChanged(const QItemSelection& selected,
                                      const QItemSelection& deselected) {
    QTableView::selectionChanged(selected, deselected);
    viewport()->update();
}

QItemSelectionModel::SelectionFlags CExtReportCtrl::selectionCommand(const QModelIndex& index,
                                                                     const QEvent* event) const {
    const auto flags = QTableView::selectionCommand(index, event);
    // A press or key that clears or toggles starts a new selection there;
    // one that extends it (Shift) leaves the mark where it was.
    const bool userInput =
        event && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress);
    if (userInput && index.isValid() &&
        (flags & (QItemSelectionModel::Clear | QItemSelectionModel::Toggle)))
        m_selectionMark = QPersistentModelIndex(index.sibling(index.row(), 0));
    return flags;
}
