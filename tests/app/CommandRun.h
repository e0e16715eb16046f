#pragma once

#include "CheckCommand.h"

#include <sstream>
#include <string>
#include <vector>

// One run of the check command in this process, with what it printed.
struct CommandOutcome {
    int exitStatus;
    std::string out;
    std::string err;
};

inline CommandOutcome RunCheck(std::vector<std::string> args) {
    args.insert(args.begin(), "veltrane-check");
    std::vector<const char*> argv;
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    std::ostringstream out, err;
    const int status = RunCheckCommand(static_cast<int>(argv.size()), argv.data(), out, err, false);
    return {status, out.str(), err.str()};
}
