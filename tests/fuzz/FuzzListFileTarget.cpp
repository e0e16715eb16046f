/*
 * Runs the save-and-reload rules on each libFuzzer input, unchanged.
 */
#include "tests/fuzz/FuzzListFileBody.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzListFile(data, size);
    return 0;
}
