#pragma once

#include "core/LinkRecord.h"
#include "core/ReportContent.h"
#include "engine/IListCheckObserver.h"
#include "storage/RecordedCheck.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

// What --report does: it keeps every entry of the run as it becomes ready
// (passing each on to the next observer), and once the run is recorded
// writes the report page on the list and its history.
class CListReport final : public IListCheckObserver {
public:
    // days: the period of the chart and the changes, ending now; title:
    // the page's, the default one when empty.
    CListReport(IListCheckObserver& next, std::vector<LinkRecord> entries, int days,
                std::string title = {});

    void EntryFinished(std::size_t index, const LinkRecord& entry, std::size_t finished) override;
    void EntryReady(std::size_t index, const LinkRecord& entry) override;

    // Writes the page to file, replacing it whole. False, with a message on
    // err, when it cannot be written.
    bool Write(const std::filesystem::path& file, std::ostream& err) const;

private:
    IListCheckObserver& m_next;
    std::vector<LinkRecord> m_entries;
    const int m_days;
    const std::string m_title;
};

// Since when an entry's latest recorded verdict holds (CVerdictHistory::Since).
using SinceLookup =
    std::function<std::optional<std::int64_t>(const std::string& site, const std::string& link)>;

// The report's content from the list's entries as last checked and every
// check recorded (in any order), for the period of days up to now. Days run
// from local midnight to local midnight.
ReportContent ReportOf(const std::vector<LinkRecord>& entries,
                       const std::vector<RecordedCheck>& recorded, const SinceLookup& since,
                       std::int64_t now, int days);
