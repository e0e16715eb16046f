#include "tests/support/BrowserProcesses.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

struct ProcessStat {
    pid_t parent = 0;
    pid_t group = 0;
};

// Fields 4 and 5 of /proc/PID/stat; the command name before them is in
// parentheses and may hold blanks, so fields are counted from its end.
bool StatOf(const fs::path& folder, ProcessStat& stat) {
    std::ifstream file(folder / "stat");
    const std::string text((std::istreambuf_iterator<char>(file)), {});
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos)
        return false;
    std::istringstream fields(text.substr(close + 1));
    char state = 0;
    return static_cast<bool>(fields >> state >> stat.parent >> stat.group);
}

template <typename Visit> void ForEachProcess(Visit visit) {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        ProcessStat stat;
        if (StatOf(entry.path(), stat))
            visit(entry.path(), stat);
    }
}

} // namespace

std::vector<pid_t> BrowserGroupsOf(pid_t parent) {
    std::vector<pid_t> groups;
    ForEachProcess([&](const fs::path& folder, const ProcessStat& stat) {
        if (stat.parent != parent)
            return;
        std::ifstream file(folder / "cmdline");
        const std::string command((std::istreambuf_iterator<char>(file)), {});
        if (command.find("--remote-debugging-pipe") != std::string::npos)
            groups.push_back(stat.group);
    });
    return groups;
}

pid_t AwaitBrowserGroup(pid_t parent, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (const std::vector<pid_t> groups = BrowserGroupsOf(parent); !groups.empty())
            return groups.front();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

int MembersOfGroup(pid_t group) {
    int members = 0;
    ForEachProcess(
        [&](const fs::path&, const ProcessStat& stat) { members += stat.group == group; });
    return members;
}
