// How fast --discover reads access logs: the reading, parsing, filtering and
// counting of ReadReferringPages, without the checks that follow. Not run by
// ctest: scripts/discover-timing.sh starts it (see docs/discover.md).
//
//   log_read_bench [--lines-only] SITE LOG...
//
// With --lines-only, the logs are only split into lines: the reader's share
// of the time (reading and, for gzip, inflating), without the parse.
#include "app/DiscoverCommand.h"
#include "core/ReferrerFilter.h"
#include "engine/AccessLogReader.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

int main(int argc, char** argv) {
    const bool linesOnly = argc > 1 && std::string_view(argv[1]) == "--lines-only";
    if (linesOnly) {
        --argc;
        ++argv;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: log_read_bench [--lines-only] SITE LOG...\n");
        return 2;
    }
    const CReferrerFilter filter(argv[1]);
    const std::vector<std::string> logs(argv + 2, argv + argc);
    if (linesOnly) {
        const auto start = std::chrono::steady_clock::now();
        std::uint64_t bytes = 0;
        for (const std::string& log : logs) {
            CAccessLogReader reader;
            if (!reader.Open(log))
                return 2;
            std::string_view line;
            while (reader.NextLine(line))
                bytes += line.size() + 1;
        }
        const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
        const double megabytes = static_cast<double>(bytes) / 1e6;
        std::printf("lines only: %.1f MB: %.2f s, %.0f MB/s\n", megabytes, seconds.count(),
                    megabytes / seconds.count());
        return 0;
    }
    const auto start = std::chrono::steady_clock::now();
    const std::optional<LogReading> reading = ReadReferringPages(logs, filter, std::cerr);
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    if (!reading)
        return 2;
    const double megabytes = static_cast<double>(reading->bytes) / 1e6;
    std::printf("%zu lines, %.1f MB, %zu referring pages, %zu malformed: %.2f s, %.0f MB/s\n",
                reading->lines, megabytes, reading->pages.size(), reading->malformed,
                seconds.count(), megabytes / seconds.count());
    return 0;
}
