#include "VerdictJournal.h"

#include "EntryText.h"
#include "Verdict.h"

#include <QCoreApplication>

CVerdictJournal::CVerdictJournal(std::filesystem::path historyFile,
                                 std::unique_ptr<INotifier> notifier)
    : m_history(std::move(historyFile)), m_notifier(std::move(notifier)) {}

JournalNote CVerdictJournal::Record(const LinkRecord& entry) {
    const RecordedCheck check = RecordOf(entry);
    // Errors and blocks are passed over: a link gone after an outage is lost.
    const std::optional<RecordedCheck> previous = m_history.LastOnLink(check.site, check.link);
    // A loss is told only once its check is recorded; otherwise the next
    // check would find the same OK before it and tell the user again.
    if (!m_history.Record({check}))
        return {};
    return {m_history.Since(check.site, check.link),
            previous && IsLinkLoss(previous->status, entry.status)};
}

std::optional<std::int64_t> CVerdictJournal::Finished(const LinkRecord& entry) {
    const JournalNote note = Record(entry);
    if (note.lost)
        TellLost(entry);
    return note.since;
}

void CVerdictJournal::TellLost(const LinkRecord& entry) {
    const QString title = QCoreApplication::translate("CVerdictJournal", "Link lost");
    const QString text =
        QCoreApplication::translate("CVerdictJournal", "%1 no longer links to %2. It shows: %3")
            .arg(QString::fromStdWString(entry.siteUrl), QString::fromStdWString(entry.linkUrl),
                 QString::fromStdString(StatusText(entry.status)));
    m_notifier->Notify(title, text);
}
