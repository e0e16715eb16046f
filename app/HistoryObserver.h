#pragma once

#include "app/CommandHistory.h"
#include "engine/IListCheckObserver.h"
#include "storage/HistoryWriter.h"

// Passes a list checker's notices on to the printer and hands each entry to
// the run's history as it becomes ready, so checks are compared and queued
// in list order, exactly as they are printed. The history is asked on a
// thread of its own: a history another process holds locked keeps that
// thread waiting, never the checks, which are printed as they become ready.
class CHistoryObserver final : public IListCheckObserver {
public:
    CHistoryObserver(IListCheckObserver& printer, CCommandHistory& history);

    void EntryFinished(std::size_t index, const LinkRecord& entry, std::size_t finished) override;
    void EntryReady(std::size_t index, const LinkRecord& entry) override;

    // Returns once the history has every entry handed over so far; call it
    // before reading the history's changes or finishing it.
    void Drain() { m_writer.Drain(); }

private:
    IListCheckObserver& m_printer;
    CCommandHistory& m_history;
    CHistoryWriter m_writer; // last: its thread ends before the rest goes
};
