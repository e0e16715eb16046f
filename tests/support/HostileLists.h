#pragma once

#include "tests/support/ListXml.h"

#include <cstddef>
#include <ostream>
#include <string>

// List files made to break the reader, and look-alikes that must still read.
// Nesting is built by the test rather than kept as fixtures: the files are
// large and their point is their shape.
struct HostileList {
    const char* name;
    std::string (*text)();
    // Refused as unreadable; otherwise read with its one entry.
    bool refused;
};

inline void PrintTo(const HostileList& list, std::ostream* os) {
    *os << list.name;
}

inline std::string Repeated(const std::string& piece, std::size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

// A list whose one entry holds depth more elements one inside the other.
inline std::string NestedList(std::size_t depth) {
    return ListXml({"http://a.example/"}, "mysite.example",
                   Repeated("<a>", depth) + Repeated("</a>", depth));
}

inline const HostileList kHostileLists[] = {
    {"nested_50000_deep", [] { return NestedList(50000); }, true},
    // The root, the entry and 63 more: one past the limit.
    {"nested_65_deep", [] { return NestedList(63); }, true},
    {"nested_64_deep", [] { return NestedList(62); }, false},
    {"markup_in_a_comment",
     [] { return "<!--" + Repeated("<a>", 50000) + "-->\n" + NestedList(0); }, false},
    {"markup_in_quoted_attribute_values",
     [] {
         return "<Tessarins note=\"" + Repeated("<a>", 25000) + "\" other='" +
                Repeated("<b>", 25000) + "'>" + NestedList(0).substr(11);
     },
     false},
    {"markup_in_cdata",
     [] {
         return ListXml({"http://a.example/"}, "mysite.example",
                        "<Note><![CDATA[" + Repeated("<a>", 50000) + "]]></Note>");
     },
     false},
    {"many_self_closed_elements",
     [] { return ListXml({"http://a.example/"}, "mysite.example", Repeated("<a/>", 50000)); },
     false},
    {"normal_list", [] { return NestedList(0); }, false},
};
