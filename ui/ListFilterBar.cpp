#include "ui/ListFilterBar.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace {

// Wide enough for a host name, narrow enough to leave the buttons room.
constexpr int kTextFieldChars = 24;

} // namespace

CListFilterBar::CListFilterBar(QWidget* parent)
    : QWidget(parent), m_text(new QLineEdit(this)), m_status(new QComboBox(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 0, 6, 0);
    m_text->setObjectName(QStringLiteral("filterText"));
    m_text->setPlaceholderText(tr("Filter site, link or anchor"));
    m_text->setClearButtonEnabled(true);
    m_text->setMinimumWidth(m_text->fontMetrics().averageCharWidth() * kTextFieldChars);
    m_status->setObjectName(QStringLiteral("statusFilter"));
    m_status->addItem(tr("All"), static_cast<int>(StatusFilter::All));
    m_status->addItem(tr("Not OK"), static_cast<int>(StatusFilter::NotOk));
    m_status->addItem(tr("Lost"), static_cast<int>(StatusFilter::Lost));
    m_status->addItem(tr("Not indexable"), static_cast<int>(StatusFilter::NotIndexable));
    m_status->setToolTip(tr("Lost: OK at the previous check, not OK now"));
    auto* label = new QLabel(tr("Show:"), this);
    label->setBuddy(m_status);
    layout->addWidget(m_text, 1);
    layout->addWidget(label);
    layout->addWidget(m_status);

    m_text->installEventFilter(this);
    connect(m_text, &QLineEdit::textChanged, this, &CListFilterBar::filterTextChanged);
    connect(m_status, &QComboBox::currentIndexChanged, this, [this](int index) {
        emit statusFilterChanged(static_cast<StatusFilter>(m_status->itemData(index).toInt()));
    });
}

// A line edit lets Enter and Escape through to the window, which would end.
bool CListFilterBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_text || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        emit doneTyping();
        return true;
    }
    if (key == Qt::Key_Escape && !m_text->text().isEmpty()) {
        m_text->clear();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
