/*
 * Hands each libFuzzer input, unchanged, to the shared guarded-parse body.
 */
#include "tests/fuzz/FuzzGuardedParseBody.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzGuardedParse(data, size);
    return 0;
}
