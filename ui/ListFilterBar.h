#pragma once

#include "ui/LinkFilterModel.h"

#include <QWidget>

class QComboBox;
class QLineEdit;

// The toolbar's filter of the link list: a field whose text is looked for
// in each entry's site and link as the user types, and a choice of which
// verdicts to show. It only tells; the list's filter model does the work.
//
// Enter and Escape end the main window; typed into the field they do not:
// Enter hands the focus on (doneTyping), Escape clears a filter text first.
class CListFilterBar : public QWidget {
    Q_OBJECT

public:
    explicit CListFilterBar(QWidget* parent = nullptr);

    QLineEdit& TextField() const { return *m_text; }
    QComboBox& StatusChoice() const { return *m_status; }

signals:
    void filterTextChanged(const QString& text);
    void doneTyping();
    void statusFilterChanged(StatusFilter filter);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* m_text;
    QComboBox* m_status;
};
