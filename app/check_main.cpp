#include "app/CheckCommand.h"
#include "app/CommandMessage.h"
#include "app/ExitStatus.h"

#include <clocale>
#include <cstdio>
#include <iostream>

int main(int argc, char** argv) {
    // Addresses reach libcurl in the user's locale encoding. Set before any
    // thread starts, so no other thread can read the locale meanwhile.
    std::setlocale(LC_ALL, ""); // NOLINT(concurrency-mt-unsafe)
    const int status = RunCheckCommand(argc, argv, std::cout, std::cerr);
    // A full disk or a closed pipe must not pass for output written.
    const bool written = std::cout.flush() && std::fflush(stdout) == 0 && !std::ferror(stdout);
    if (!written && status != kExitUsage)
        CommandMessage(std::cerr) << "cannot write the output\n";
    if (!written)
        return kExitUsage;
    return status;
}
