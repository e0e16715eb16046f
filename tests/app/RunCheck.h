#pragma once

#include "app/CheckCommand.h"
#include "tests/support/CommandRun.h"

#include <sstream>
#include <string>
#include <vector>

// Runs the check command in this process, as the executable would with
// these arguments, and collects what it wrote.
inline CommandOutcome RunCheck(std::vector<std::string> args, bool showProgress = false) {
    args.insert(args.begin(), "veltrane-check");
    std::vector<const char*> argv;
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    std::ostringstream out;
    std::ostringstream err;
    const int status =
        RunCheckCommand(static_cast<int>(argv.size()), argv.data(), out, err, showProgress);
    return {status, out.str(), err.str()};
}
