#pragma once

#include <string>

// Pages generated in code for the benchmarks, shaped like what the checker
// meets: an article with its navigation, a link farm, a huge page, and a
// deeply nested one.
std::string ArticlePage(); // about 100 KB, about 450 anchors
std::string ManyAnchorsPage(int count);
std::string LargePage(std::size_t bytes);
std::string NestedPage(int depth);
