#pragma once

#include "core/LinkRecord.h"

#include <vector>

// The side of the program that holds the list's entries while the list
// file's keeper reads, writes and watches the file: the keeper asks it for
// the entries as they stand and tells it when the list holds others.
class IListFileListener {
public:
    virtual ~IListFileListener() = default;

    // The entries as they stand in the program now, in list order.
    virtual std::vector<LinkRecord> CurrentEntries() const = 0;
    // The list now holds these entries: another writer's changes merged
    // with the program's. Entries that match current ones carry their ids,
    // verdicts and check times; new ones have id -1. Called only when they
    // differ from CurrentEntries().
    virtual void AdoptEntries(const std::vector<LinkRecord>& entries) = 0;
};
