#pragma once

#include <cstddef>
#include <cstdint>

// What one anchors fuzz input does, shared by the libFuzzer target and the
// replay test that runs the corpus and every saved finding in the normal
// suite. Aborts when the program breaks a rule it must keep on any input.

// Parses arbitrary bytes as a page and judges its anchors.
void FuzzAnchors(const std::uint8_t* data, std::size_t size);
