#pragma once

#include "app/CommandHistory.h"
#include "engine/IListCheckObserver.h"

// Passes a list checker's notices on to the printer and hands each entry to
// the run's history as it becomes ready, so checks are compared and queued
// in list order, exactly as they are printed.
class CHistoryObserver final : public IListCheckObserver {
public:
    CHistoryObserver(IListCheckObserver& printer, CCommandHistory& history);

    void EntryFinished(std::size_t index, const LinkRecord& entry, std::size_t finished) override;
    void EntryReady(std::size_t index, const LinkRecord& entry) override;

private:
    IListCheckObserver& m_printer;
    CCommandHistory& m_history;
};
