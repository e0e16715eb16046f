// How fast --discover reads access logs: the reading, parsing, filtering and
// counting of ReadReferringPages, without the checks that follow. Not run by
// ctest: scripts/discover-timing.sh starts it (see docs/discover.md).
//
//   log_read_bench SITE LOG...
#include "app/DiscoverCommand.h"
#include "core/ReferrerFilter.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s SITE LOG...\n", argv[0]);
        return 2;
    }
    const CReferrerFilter filter(argv[1]);
    const std::vector<std::string> logs(argv + 2, argv + argc);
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
