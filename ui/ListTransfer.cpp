#include "ui/ListTransfer.h"

#include "core/CsvEntry.h"
#include "core/ImportPlan.h"
#include "core/ListEntry.h"
#include "core/ReadAll.h"
#include "core/SystemError.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>
#include <memory>

namespace {

// More than any list holds, as for the command.
constexpr std::size_t kMaxImportBytes = std::size_t{1} << 30;
// A message box shows this many bad rows; the rest are counted.
constexpr std::size_t kShownErrors = 20;

QString Tr(const char* text) {
    return QCoreApplication::translate("ListTransfer", text);
}

QString CountsText(std::size_t added, std::size_t skipped) {
    return Tr("%1 added, %2 skipped as duplicates").arg(added).arg(skipped);
}

// The outcome of a plan: its entries and counts, or every bad row (up to a
// screenful) and the refusal. source names where the rows came from.
TransferOutcome OutcomeOf(const ImportPlan& plan, const QString& source) {
    TransferOutcome outcome;
    if (plan.errors.empty()) {
        outcome.added = plan.Added();
        outcome.skipped = plan.SkippedCount();
        outcome.message = CountsText(outcome.added.size(), outcome.skipped);
        return outcome;
    }
    outcome.refused = true;
    QStringList lines;
    for (std::size_t i = 0; i < plan.errors.size() && i < kShownErrors; ++i)
        lines << QStringLiteral("%1:%2: %3")
                     .arg(source)
                     .arg(plan.errors[i].line)
                     .arg(QString::fromStdString(plan.errors[i].reason));
    if (plan.errors.size() > kShownErrors)
        lines << Tr("… and %1 more bad rows").arg(plan.errors.size() - kShownErrors);
    lines << Tr("Nothing imported, the list is unchanged.");
    outcome.message = lines.join(QLatin1Char('\n'));
    return outcome;
}

TransferOutcome Refusal(const QString& message) {
    TransferOutcome outcome;
    outcome.refused = true;
    outcome.message = message;
    return outcome;
}

} // namespace

TransferOutcome ImportCsvFile(const QString& path, const std::vector<LinkRecord>& list) {
    const QString name = QFileInfo(path).fileName();
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
        std::fopen(QFile::encodeName(path).constData(), "rb"), &std::fclose);
    if (!file)
        return Refusal(
            Tr("Cannot read %1: %2").arg(name, QString::fromStdString(SystemErrorText(errno))));
    const Result<std::string> text = ReadAll(file.get(), kMaxImportBytes);
    if (!text)
        return Refusal(Tr("Cannot read %1: %2").arg(name, QString::fromStdString(text.Reason())));
    if (text->size() > kMaxImportBytes)
        return Refusal(Tr("%1 is larger than any list can be; nothing imported.").arg(name));
    return OutcomeOf(PlanImport(*text, list), name);
}

TransferOutcome PasteAddresses(const QString& text, const QString& link,
                               const std::vector<LinkRecord>& list) {
    return OutcomeOf(PlanPaste(text.toStdString(), link.trimmed().toStdString(), list),
                     Tr("pasted line"));
}

TransferOutcome AddFoundPages(const std::vector<std::string>& pages, const std::string& link,
                              const std::vector<LinkRecord>& list) {
    return OutcomeOf(PlanPages(pages, link, FieldsOf(list)), Tr("found page"));
}

Result<> ExportCsvFile(const QString& path, const std::vector<LinkRecord>& entries) {
    const std::string text = CsvOfEntries(entries);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), static_cast<qint64>(text.size())) !=
            static_cast<qint64>(text.size()) ||
        !file.commit())
        return Failure{file.errorString().toStdString()};
    return {};
}
