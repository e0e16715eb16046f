#pragma once

#include <cstddef>
#include <cstdint>

// What one fuzz input does, shared by the libFuzzer targets and the replay
// test that runs the corpus and every saved finding in the normal suite.
// Each aborts when the program breaks a rule it must keep on any input.

// Parses arbitrary bytes as a page and judges its anchors.
void FuzzAnchors(const std::uint8_t* data, std::size_t size);

// Loads arbitrary bytes as the list file, saves the entries back and checks
// that what was saved reads back as the same entries.
void FuzzListFile(const std::uint8_t* data, std::size_t size);
