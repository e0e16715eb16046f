#pragma once

#include "core/LinkRecord.h"
#include "storage/RecordedCheck.h"

#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CHistoryStrip;
class QTableWidget;

// Link > History: the recorded checks of one entry, newest first, with what
// each saw, and a strip along a time axis coloured by verdict. Export writes
// the rows as CSV to a file the user chooses.
class CEntryHistoryDlg : public QDialog {
    Q_OBJECT

public:
    // Asks where to save the CSV; an empty name cancels. Replaceable so
    // tests need no file dialog.
    using SaveNameFunction = std::function<QString(QWidget* parent)>;

    // checks are the entry's, newest first; now ends the strip.
    CEntryHistoryDlg(const LinkRecord& entry, std::vector<RecordedCheck> checks, std::int64_t now,
                     QWidget* parent = nullptr);

    void SetSaveNameFunction(SaveNameFunction ask);
    // The rows as CSV, with a header row.
    std::string CsvText() const;
    QTableWidget& Table() const { return *m_table; }
    CHistoryStrip& Strip() const { return *m_strip; }

private:
    void FillTable();
    void OnExport();

    std::vector<RecordedCheck> m_checks;
    QTableWidget* m_table;
    CHistoryStrip* m_strip;
    SaveNameFunction m_askSaveName;
};
