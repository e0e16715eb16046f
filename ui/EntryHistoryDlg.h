#pragma once

#include "core/LinkRecord.h"
#include "storage/RecordedCheck.h"

#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CHistoryStrip;
class QLabel;
class QPushButton;
class QTableWidget;

// Link > History: the recorded checks of one entry, newest first, with what
// each saw, and a strip along a time axis coloured by verdict. Export writes
// the rows as CSV to a file the user chooses. The dialog opens at once and
// says it is reading; the checks, or why they could not be read, follow.
class CEntryHistoryDlg : public QDialog {
    Q_OBJECT

public:
    // Asks where to save the CSV; an empty name cancels. Replaceable so
    // tests need no file dialog.
    using SaveNameFunction = std::function<QString(QWidget* parent)>;

    // now ends the strip.
    CEntryHistoryDlg(const LinkRecord& entry, std::int64_t now, QWidget* parent = nullptr);

    // The entry's checks, newest first.
    void ShowChecks(std::vector<RecordedCheck> checks);
    void ShowReadFailure(const QString& reason);

    void SetSaveNameFunction(SaveNameFunction ask);
    // The checks as CSV, with a header row: site, link, then the table's
    // columns, then the evidence, each cell as ShownCsvCell writes it.
    std::string CsvText() const;
    QTableWidget& Table() const { return *m_table; }
    // "Reading the history...", why it could not be read, or that nothing
    // was recorded; hidden while there are checks to show.
    QLabel& State() const { return *m_state; }
    CHistoryStrip& Strip() const { return *m_strip; }

private:
    void FillTable();
    void OnExport();

    std::vector<RecordedCheck> m_checks;
    std::int64_t m_now;
    QLabel* m_state;
    QTableWidget* m_table;
    CHistoryStrip* m_strip;
    QPushButton* m_export;
    SaveNameFunction m_askSaveName;
};
