#pragma once

#include <cstddef>
#include <cstdint>

// What one list-file fuzz input does, shared by the libFuzzer target and the
// replay test that runs the corpus and every saved finding in the normal
// suite. Aborts when the program breaks a rule it must keep on any input.
// Needs the list file alone, not the network code.

// Loads arbitrary bytes as the list file, saves the entries back and checks
// that what was saved reads back as the same entries.
void FuzzListFile(const std::uint8_t* data, std::size_t size);
