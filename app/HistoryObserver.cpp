#include "app/HistoryObserver.h"

CHistoryObserver::CHistoryObserver(IListCheckObserver& printer, CCommandHistory& history)
    : m_printer(printer), m_history(history) {}

void CHistoryObserver::EntryFinished(std::size_t index, const LinkRecord& entry,
                                     std::size_t finished) {
    m_printer.EntryFinished(index, entry, finished);
}

void CHistoryObserver::EntryReady(std::size_t index, const LinkRecord& entry) {
    // The history is used by the writer's thread alone until Drain returns.
    m_writer.Post([this, number = index + 1, entry] { m_history.Add(number, entry); });
    m_printer.EntryReady(index, entry);
}
