#pragma once

#include <cstddef>

// The parser recurses once or more per level of nesting, so how deep a page
// may be read follows the stack the parsing thread really has: a thread
// started with a small limit (`ulimit -s 200` makes every thread's stack
// 200 KB) must stop its parse sooner than one with megabytes.

// What a parse keeps free below its deepest read of input, for the calls
// the parser makes in between.
constexpr std::size_t kStackMargin = std::size_t{48} * 1024;

// Bytes of stack left below the caller's frame on the calling thread.
std::size_t StackLeft();

// Makes threads started from now on get at least kParseThreadStack of
// stack, whatever the process's stack limit says. Threads that parse pages
// are started after it.
constexpr std::size_t kParseThreadStack = std::size_t{8} * 1024 * 1024;
void GiveNewThreadsAParseStack();
