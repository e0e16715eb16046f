#include "ui/VerdictJournal.h"

#include "core/EntryText.h"

#include <QCoreApplication>

CVerdictJournal::CVerdictJournal(std::filesystem::path historyFile,
                                 std::unique_ptr<INotifier> notifier)
    : m_ledger(std::move(historyFile)), m_notifier(std::move(notifier)) {}

CVerdictJournal::~CVerdictJournal() {
    m_closing = true;
    m_writer.Drain();
    // As for any check, a history that cannot be used records nothing.
    if (!m_leftover.empty())
        static_cast<void>(m_ledger.Record(m_leftover));
}

void CVerdictJournal::RecordLater(const LinkRecord& entry, Recorded recorded) {
    m_writer.Post([this, entry, recorded = std::move(recorded)] {
        if (m_closing) {
            m_leftover.push_back(RecordOf(entry));
            return;
        }
        const JournalNote note = Record(entry);
        if (recorded)
            recorded(note);
    });
}

JournalNote CVerdictJournal::Record(const LinkRecord& entry) {
    const Result<LedgerNote> note = m_ledger.Enter(RecordOf(entry));
    if (!note)
        return {};
    return {note->since, note->lost};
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
