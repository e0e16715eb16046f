#include "ui/EntryHistoryDlg.h"

#include "core/Csv.h"
#include "core/EntryText.h"
#include "ui/HistoryStrip.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const QStringList kColumns = {QStringLiteral("Time"), QStringLiteral("Status"),
                              QStringLiteral("HTTP status"), QStringLiteral("Transfer")};

std::vector<std::string> RowOf(const RecordedCheck& check) {
    return {CheckTimeText(check.time), StatusText(check.status),
            check.httpStatus == 0 ? std::string() : std::to_string(check.httpStatus),
            check.transferEnd};
}

QString AskSaveName(QWidget* parent) {
    return QFileDialog::getSaveFileName(parent, QObject::tr("Export History"),
                                        QStringLiteral("history.csv"),
                                        QObject::tr("CSV files (*.csv)"));
}

} // namespace

CEntryHistoryDlg::CEntryHistoryDlg(const LinkRecord& entry, std::int64_t now, QWidget* parent)
    : QDialog(parent), m_now(now), m_askSaveName(AskSaveName) {
    setWindowTitle(tr("History"));
    auto* title = new QLabel(
        tr("%1 \u2192 %2")
            .arg(QString::fromStdWString(entry.siteUrl), QString::fromStdWString(entry.linkUrl)),
        this);
    title->setObjectName(QStringLiteral("entry"));
    // The addresses come from the list; a label would take a tag in them for
    // rich text.
    title->setTextFormat(Qt::PlainText);
    m_strip = new CHistoryStrip(this);
    m_strip->setObjectName(QStringLiteral("strip"));
    m_state = new QLabel(tr("Reading the history..."), this);
    m_state->setObjectName(QStringLiteral("state"));
    m_state->setWordWrap(true);
    m_state->setTextFormat(Qt::PlainText);
    m_table = new QTableWidget(this);
    m_table->setObjectName(QStringLiteral("checks"));
    FillTable();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    m_export = buttons->addButton(tr("Export CSV..."), QDialogButtonBox::ActionRole);
    m_export->setObjectName(QStringLiteral("export"));
    m_export->setEnabled(false);
    connect(m_export, &QPushButton::clicked, this, &CEntryHistoryDlg::OnExport);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(m_strip);
    layout->addWidget(m_state);
    layout->addWidget(m_table, 1);
    layout->addWidget(buttons);
    resize(640, 420);
}

void CEntryHistoryDlg::ShowChecks(std::vector<RecordedCheck> checks) {
    m_checks = std::move(checks);
    m_strip->SetChecks(m_checks, m_now);
    FillTable();
    m_state->setText(tr("No check of this entry has been recorded yet."));
    m_state->setVisible(m_checks.empty());
    m_export->setEnabled(!m_checks.empty());
}

void CEntryHistoryDlg::ShowReadFailure(const QString& reason) {
    m_state->setText(tr("The history could not be read: %1").arg(reason));
}

void CEntryHistoryDlg::SetSaveNameFunction(SaveNameFunction ask) {
    m_askSaveName = std::move(ask);
}

void CEntryHistoryDlg::FillTable() {
    m_table->setColumnCount(static_cast<int>(kColumns.size()));
    m_table->setHorizontalHeaderLabels(kColumns);
    m_table->setRowCount(static_cast<int>(m_checks.size()));
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const RecordedCheck& check = m_checks[static_cast<std::size_t>(row)];
        const std::vector<std::string> fields = RowOf(check);
        for (int column = 0; column < m_table->columnCount(); ++column) {
            auto* item = new QTableWidgetItem(
                QString::fromStdString(fields[static_cast<std::size_t>(column)]));
            if (column == 1)
                item->setForeground(CHistoryStrip::VerdictColour(check.status));
            m_table->setItem(row, column, item);
        }
    }
    m_table->resizeColumnsToContents();
}

// Each row names its entry and carries what the check saw, so files exported
// for several entries can be put together and still be read alone.
std::string CEntryHistoryDlg::CsvText() const {
    std::string text =
        ShownCsvLine({"Site", "Link", "Time", "Status", "HTTP status", "Transfer", "Evidence"});
    for (const RecordedCheck& check : m_checks) {
        std::vector<std::string> fields = RowOf(check);
        fields.insert(fields.begin(), {check.site, check.link});
        fields.push_back(check.evidence);
        text += ShownCsvLine(fields);
    }
    return text;
}

void CEntryHistoryDlg::OnExport() {
    const QString name = m_askSaveName(this);
    if (name.isEmpty())
        return;
    QFile file(name);
    const std::string text = CsvText();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(text.data(), static_cast<qint64>(text.size())) !=
            static_cast<qint64>(text.size()) ||
        !file.flush())
        QMessageBox::warning(this, tr("Export History"),
                             tr("Cannot write %1: %2").arg(name, file.errorString()));
}
