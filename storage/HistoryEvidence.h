#pragma once

#include "core/CheckEvidence.h"

#include <cstddef>
#include <string>
#include <string_view>

// What the history keeps of a check's evidence. A page may put megabytes
// into an anchor's address or rel, and the history keeps a thousand checks
// of every entry, so each check keeps a few kilobytes at most.

// The most the history keeps of one text of the evidence (an address, a
// rel, an error, a render note), and of the whole evidence line, in bytes.
inline constexpr std::size_t kLongestKeptText = 2048;
inline constexpr std::size_t kLongestKeptLine = 16384;

// text as it is when it holds at most limit bytes; else as much of it as
// fits before a "…" at a character boundary, limit bytes at most in all
// (limit is at least the 3 bytes of the "…"). UTF-8 text stays UTF-8.
std::string CutText(std::string_view text, std::size_t limit);

// The evidence line (EvidenceText) the history keeps of a check: each text
// in it cut to kLongestKeptText, and while the line is still longer than
// kLongestKeptLine, the longest ones cut shorter, down to a few dozen bytes
// each, the line itself cut as a last resort. The texts are cut before
// control characters in them are written out as escapes, which can make
// such a text up to four times as long in the line.
std::string KeptEvidenceText(const CheckEvidence& evidence, std::string_view link);
