/*
 * Turns arrow clicks and the buddy's Up and Down keys into steps of one. Both routes end in Step,
 * which first takes over whatever number was typed, then moves, clamps and writes the text back.
 * The position is thus only a fallback for text that is not a number.
 */
#include "ui/UpDownCtrl.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

#include <algorithm>

namespace {

QToolButton* MakeArrow(QWidget* parent, Qt::ArrowType arrow) {
    auto* button = new QToolButton(parent);
    button->setArrowType(arrow);
    // Holding an arrow down repeats its click, and so the step; without focus of its own, the
    // button leaves the cursor in the text field.
    button->setAutoRepeat(true);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

CUpDownCtrl::CUpDownCtrl(QWidget* parent)
    : QWidget(parent), m_up(MakeArrow(this, Qt::UpArrow)), m_down(MakeArrow(this, Qt::DownArrow)) {
    connect(m_up, &QToolButton::clicked, this, &CUpDownCtrl::StepUp);
    connect(m_down, &QToolButton::clicked, this, &CUpDownCtrl::StepDown);
}

void CUpDownCtrl::SetBuddy(QLineEdit* buddy) {
    if (m_buddy)
        m_buddy->removeEventFilter(this);
    m_buddy = buddy;
    if (m_buddy)
        m_buddy->installEventFilter(this);
}

void CUpDownCtrl::StepUp() {
    Step(1);
}

void CUpDownCtrl::StepDown() {
    Step(-1);
}

void CUpDownCtrl::Step(int towardMaximum) {
    ReadBuddy();
    // With the minimum at 100 and the maximum at 0, a step toward the maximum is -1: StepUp turns
    // 50 into 49, and at 0 the clamp holds it.
    const int direction = m_maximum >= m_minimum ? towardMaximum : -towardMaximum;
    const auto [low, high] = std::minmax(m_minimum, m_maximum);
    m_position = std::clamp(m_position + direction, low, high);
    if (m_buddy)
        m_buddy->setText(QString::number(m_position));
}

// A number in the buddy becomes the position, pulled into the range; any
// other text leaves the position where the last step put it.
void CUpDownCtrl::ReadBuddy() {
    if (!m_buddy)
        return;
    bool ok = false;
    const int value = m_buddy->text().trimmed().toInt(&ok);
    if (ok) {
        // The clamp needs its bounds in ascending order, hence the minmax. A typed 250 becomes 100
        // before the step is applied.
        const auto [low, high] = std::minmax(m_minimum, m_maximum);
        m_position = std::clamp(value, low, high);
    }
}

bool CUpDownCtrl::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_buddy && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Keypad arrows carry a modifier of their own, which is ignored here; with Shift or Ctrl
        // the key goes on to the field.
        const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (key->key() == Qt::Key_Up && plain) {
            StepUp();
            return true;
        }
        if (key->key() == Qt::Key_Down && plain) {
            StepDown();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CUpDownCtrl::resizeEvent(QResizeEvent* event) {
    // The lower button takes the odd pixel: a height of 21 gives 10 and 11.
    const int upHeight = height() / 2;
    m_up->setGeometry(0, 0, width(), upHeight);
    m_down->setGeometry(0, upHeight, width(), height() - upHeight);
    QWidget::resizeEvent(event);
}
