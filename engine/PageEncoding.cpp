#include "engine/PageEncoding.h"

#include <iconv.h>

#include <array>
#include <bit>
#include <cstdint>
#include <map>
#include <mutex>

namespace {

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

std::string LowerTrimmed(std::string_view text) {
    while (!text.empty() && IsSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back()))
        text.remove_suffix(1);
    std::string lower(text);
    for (char& c : lower)
        c = Lower(c);
    return lower;
}

// The iconv name of a label browsers read as a single-byte encoding; empty
// for any other label.
std::string SingleByteEncoding(std::string_view label) {
    const std::string name = LowerTrimmed(label);
    static const std::map<std::string, std::string, std::less<>> kLabels = [] {
        std::map<std::string, std::string, std::less<>> labels;
        for (const char* l : {"windows-1252", "cp1252", "x-cp1252", "iso-8859-1", "iso8859-1",
                              "iso_8859-1", "iso88591", "latin1", "l1", "ascii", "us-ascii",
                              "ansi_x3.4-1968", "cp819", "ibm819", "iso-ir-100"})
            labels[l] = "WINDOWS-1252";
        for (int n = 1250; n <= 1258; ++n) {
            labels["windows-" + std::to_string(n)] = "WINDOWS-" + std::to_string(n);
            labels["cp" + std::to_string(n)] = "WINDOWS-" + std::to_string(n);
            labels["x-cp" + std::to_string(n)] = "WINDOWS-" + std::to_string(n);
        }
        for (int n : {2, 3, 4, 5, 6, 7, 8, 10, 13, 14, 15, 16}) {
            const std::string iso = "ISO-8859-" + std::to_string(n);
            labels["iso-8859-" + std::to_string(n)] = iso;
            labels["iso8859-" + std::to_string(n)] = iso;
            labels["iso_8859-" + std::to_string(n)] = iso;
        }
        // Browsers read ISO-8859-9 as its superset windows-1254.
        for (const char* l : {"iso-8859-9", "iso8859-9", "iso_8859-9", "latin5", "l5"})
            labels[l] = "WINDOWS-1254";
        labels["latin2"] = labels["l2"] = "ISO-8859-2";
        labels["koi8-r"] = labels["koi8"] = "KOI8-R";
        labels["koi8-u"] = "KOI8-U";
        return labels;
    }();
    const auto found = kLabels.find(name);
    return found == kLabels.end() ? std::string() : found->second;
}

// The value of charset= in a Content-Type value, quotes removed.
std::string_view CharsetParameter(std::string_view value) {
    for (std::size_t at = 0; at + 8 <= value.size(); ++at) {
        bool match = true;
        for (std::size_t i = 0; i < 7 && match; ++i)
            match = Lower(value[at + i]) == "charset"[i];
        if (!match)
            continue;
        std::size_t i = at + 7;
        while (i < value.size() && IsSpace(value[i]))
            ++i;
        if (i >= value.size() || value[i] != '=')
            continue;
        ++i;
        while (i < value.size() && IsSpace(value[i]))
            ++i;
        if (i < value.size() && (value[i] == '"' || value[i] == '\'')) {
            const std::size_t close = value.find(value[i], i + 1);
            return value.substr(i + 1, close == std::string_view::npos ? close : close - i - 1);
        }
        std::size_t end = i;
        while (end < value.size() && value[end] != ';' && !IsSpace(value[end]))
            ++end;
        return value.substr(i, end - i);
    }
    return {};
}

// The encoding declared by the <meta> tags in the start of the page.
std::string_view MetaCharset(std::string_view page) {
    const std::string_view start = page.substr(0, 1024);
    for (std::size_t at = start.find('<'); at != std::string_view::npos;
         at = start.find('<', at + 1)) {
        if (at + 5 >= start.size() || Lower(start[at + 1]) != 'm' || Lower(start[at + 2]) != 'e' ||
            Lower(start[at + 3]) != 't' || Lower(start[at + 4]) != 'a' ||
            !(IsSpace(start[at + 5]) || start[at + 5] == '/'))
            continue;
        // The tag's attributes, as name=value pairs.
        std::string_view charset, content;
        bool contentType = false;
        std::size_t i = at + 5;
        while (i < start.size() && start[i] != '>') {
            while (i < start.size() && (IsSpace(start[i]) || start[i] == '/'))
                ++i;
            const std::size_t nameAt = i;
            while (i < start.size() && !IsSpace(start[i]) && start[i] != '=' && start[i] != '>')
                ++i;
            const std::string name = LowerTrimmed(start.substr(nameAt, i - nameAt));
            std::string_view value;
            if (i < start.size() && start[i] == '=') {
                ++i;
                if (i < start.size() && (start[i] == '"' || start[i] == '\'')) {
                    const std::size_t close = start.find(start[i], i + 1);
                    if (close == std::string_view::npos)
                        return {};
                    value = start.substr(i + 1, close - i - 1);
                    i = close + 1;
                } else {
                    const std::size_t valueAt = i;
                    while (i < start.size() && !IsSpace(start[i]) && start[i] != '>')
                        ++i;
                    value = start.substr(valueAt, i - valueAt);
                }
            }
            if (name == "charset" && charset.empty())
                charset = value;
            else if (name == "content" && content.empty())
                content = value;
            else if (name == "http-equiv")
                contentType = LowerTrimmed(value) == "content-type";
            if (name.empty() && i < start.size() && start[i] != '>')
                ++i;
        }
        if (!charset.empty())
            return charset;
        if (contentType && !CharsetParameter(content).empty())
            return CharsetParameter(content);
    }
    return {};
}

using ByteTable = std::array<std::string, 256>;

// What each byte decodes to, from iconv, once per encoding.
const ByteTable& TableFor(const std::string& encoding) {
    static std::mutex lock;
    static std::map<std::string, ByteTable> tables;
    const std::lock_guard guard(lock);
    if (const auto found = tables.find(encoding); found != tables.end())
        return found->second;
    ByteTable& table = tables[encoding];
    // iconv_open fails with the handle whose bits are all set.
    const iconv_t conv = iconv_open("UTF-8", encoding.c_str());
    const bool opened = std::bit_cast<std::uintptr_t>(conv) != ~std::uintptr_t{0};
    for (int b = 0; b < 256; ++b) {
        std::string& out = table[static_cast<std::size_t>(b)];
        char in = static_cast<char>(b);
        char buffer[8];
        char* inPtr = &in;
        char* outPtr = buffer;
        std::size_t inLeft = 1;
        std::size_t outLeft = sizeof buffer;
        if (opened &&
            iconv(conv, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1)) {
            out.assign(buffer, outPtr);
        } else if (encoding == "WINDOWS-1252" && b >= 0x80 && b < 0xA0) {
            // Undefined in the table iconv has; a browser reads the control.
            out = {static_cast<char>(0xC2), static_cast<char>(b)};
        } else {
            out = "\xEF\xBF\xBD";
        }
    }
    if (opened)
        iconv_close(conv);
    return table;
}

} // namespace

std::optional<std::string> LegacyEncodingOf(std::string_view page, std::string_view contentType) {
    std::string_view label = CharsetParameter(contentType);
    if (label.empty())
        label = MetaCharset(page);
    std::string encoding = SingleByteEncoding(label);
    if (encoding.empty())
        return std::nullopt;
    return encoding;
}

std::string DecodeLegacy(std::string_view page, const std::string& encoding) {
    const ByteTable& table = TableFor(encoding);
    std::string out;
    out.reserve(page.size() + page.size() / 8);
    for (const char c : page) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80)
            out += c;
        else
            out += table[b];
    }
    return out;
}
