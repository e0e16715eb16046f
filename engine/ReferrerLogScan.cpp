#include "engine/ReferrerLogScan.h"

#include "core/AccessLogLine.h"
#include "engine/AccessLogReader.h"

#include <string_view>

std::optional<LogReading> ScanReferringPages(const std::vector<std::string>& logs,
                                             const CReferrerFilter& filter,
                                             const std::function<void(const LogTrouble&)>& brokeOff,
                                             LogTrouble& unreadable,
                                             const std::atomic<bool>* stop) {
    const auto stopped = [stop] { return stop != nullptr && stop->load(); };
    CReferringPages pages;
    LogReading reading;
    AccessLogLine line;
    for (const std::string& log : logs) {
        if (stopped())
            break;
        CAccessLogReader reader;
        if (const Result<> opened = reader.Open(log); !opened) {
            unreadable = {log, opened.Reason()};
            return std::nullopt;
        }
        std::string_view text;
        while (!stopped() && reader.NextLine(text)) {
            ++reading.lines;
            reading.bytes += text.size() + 1;
            if (!ParseAccessLogLine(text, line)) {
                ++reading.malformed;
                continue;
            }
            if (!line.referer.empty() && filter.Counts(line.referer))
                pages.Add(line.referer, line.time);
        }
        reading.lines += reader.OverlongLines();
        reading.malformed += reader.OverlongLines();
        if (!reader.Error().empty() && brokeOff)
            brokeOff({log, reader.Error()});
    }
    reading.pages = pages.Pages();
    return reading;
}
