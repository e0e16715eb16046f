#include "tests/support/HostilePage.h"

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;

std::string ManyAttributes(std::size_t count) {
    std::string element = "<div";
    for (std::size_t i = 0; i < count; ++i)
        element += " a" + std::to_string(i) + "=x";
    return element + ">";
}

} // namespace

HostilePage::HostilePage(LoopbackServer& server, const std::string& path,
                         const std::string& anchor) {
    server.server().Get(path, [served = m_served, page = ManyAttributes(200'000) + anchor](
                                  const httplib::Request&, httplib::Response& response) {
        // Not a type the server compresses: compressing 1.8 MB would take
        // the server's processor time the test counts as the parse's.
        response.set_content(page, "application/octet-stream");
        *served = true;
    });
}

bool HostilePage::WaitUntilParsing(pid_t process, std::chrono::milliseconds work,
                                   std::chrono::seconds limit) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!*m_served) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    const std::chrono::milliseconds start = ProcessorTime(process);
    while (ProcessorTime(process) - start < work) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

std::chrono::milliseconds ProcessorTime(pid_t process) {
    std::ifstream file("/proc/" + std::to_string(process) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The command name, in parentheses, may hold blanks: count the fields
    // after its closing one. utime and stime are the 14th and 15th.
    const std::size_t nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos)
        return 0ms;
    std::istringstream fields(stat.substr(nameEnd + 2));
    std::string field;
    for (int i = 3; i < 14 && fields >> field; ++i) {
    }
    long long user = 0;
    long long system = 0;
    if (!(fields >> user >> system))
        return 0ms;
    const long ticks = ::sysconf(_SC_CLK_TCK);
    return std::chrono::milliseconds((user + system) * 1000 / (ticks > 0 ? ticks : 100));
}
