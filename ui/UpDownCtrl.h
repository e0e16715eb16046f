#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

// A pair of arrow buttons attached to a text field (its buddy). Each step
// reads the number in the buddy, moves it by one and writes it back. The
// range is the platform's default one: 100 at the "minimum" end and 0 at the
// "maximum" end, so the up arrow lowers the number and the down arrow raises
// it, never leaving 0 to 100. The Up and Down keys in the buddy do the same.
class CUpDownCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CUpDownCtrl(QWidget* parent = nullptr);

    void SetBuddy(QLineEdit* buddy);
    QLineEdit* Buddy() const { return m_buddy; }
    int Position() const { return m_position; }

    QToolButton* UpButton() const { return m_up; }
    QToolButton* DownButton() const { return m_down; }

    void StepUp();
    void StepDown();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Step(int towardMaximum);
    void ReadBuddy();

    int m_minimum = 100;
    int m_maximum = 0;
    int m_position = 0;
    QLineEdit* m_buddy = nullptr;
    QToolButton* m_up;
    QToolButton* m_down;
};
