#pragma once

#include <cstdio>
#include <cstdlib>

// Ends the run with the rule's name when a fuzz input breaks it; libFuzzer
// and the replay test both report an abort as a finding.
inline void Require(bool condition, const char* what) {
    if (condition)
        return;
    std::fprintf(stderr, "fuzz rule broken: %s\n", what);
    std::abort();
}
