#pragma once

#include "LinkFilterModel.h"

#include <QWidget>

class QComboBox;
class QLineEdit;

// The toolbar's filter of the link list: a field whose text is looked for
// in each entry's site and link as the user types, and a choice of which
// verdicts to show. It only tells; the list's filter model does the work.
class CListFilterBar : public QWidget {
    Q_OBJECT

public:
    explicit CListFilterBar(QWidget* parent = nullptr);

    QLineEdit& TextField() const { return *m_text; }
    QComboBox& StatusChoice() const { return *m_status; }

signals:
    void filterTextChanged(const QString& text);
    void statusFilterChanged(StatusFilter filter);

private:
    QLineEdit* m_text;
    QComboBox* m_status;
};
