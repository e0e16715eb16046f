#pragma once

#include <cstddef>
#include <cstdint>

// What one guarded-parse fuzz input does, shared by the libFuzzer target and
// the replay test. Builds a page from the bytes and parses it with a low
// nesting limit and without one: on a page the parser nests less deeply
// than the limit, both find the same anchors and robots tags; a deeper page
// only has to come through the guard.
void FuzzGuardedParse(const std::uint8_t* data, std::size_t size);
