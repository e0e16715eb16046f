#pragma once

#include "core/LinkRecord.h"

#include <cstddef>

// Told by a CListChecker about the entries it has checked. Calls come on the
// checker's threads or on the thread that stops it, but never two at once,
// so an observer needs no lock of its own.
class IListCheckObserver {
public:
    // The entry at index is about to be downloaded. Most observers have no
    // use for it.
    virtual void EntryStarted(std::size_t /*index*/) {}
    // The check of the entry at index ended with a verdict; finished counts
    // the entries that have so far. Calls come in the order checks end.
    virtual void EntryFinished(std::size_t index, const LinkRecord& entry,
                               std::size_t finished) = 0;
    // The entry's verdict may be shown: calls come in list order, each as
    // soon as every entry before it has been shown. After a stop, the
    // entries that finished behind one that did not follow, still in order.
    virtual void EntryReady(std::size_t index, const LinkRecord& entry) = 0;

protected:
    ~IListCheckObserver() = default;
};
