#pragma once

#include <string>
#include <utility>
#include <vector>

// What a command left behind: its exit status (-1 when it did not exit
// normally) and everything it wrote to standard output and error.
struct CommandOutcome {
    int exitStatus;
    std::string out;
    std::string err;
};

// Runs argv[0] as a process of its own with argv, the test's environment
// and these variables set, and waits for it to end.
CommandOutcome RunProcess(const std::vector<std::string>& argv,
                          const std::vector<std::pair<std::string, std::string>>& environment = {});
