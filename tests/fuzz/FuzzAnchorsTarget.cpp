/*
 * Hands each libFuzzer input, unchanged, to the shared anchors body.
 */
#include "tests/fuzz/FuzzAnchorsBody.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzAnchors(data, size);
    return 0;
}
