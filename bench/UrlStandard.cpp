// Reads the URL standard's test data (urltestdata.json of the
// web-platform-tests, given by path; it is not kept in this repository) and
// compares the program's reading of addresses with the expected one:
//   redirects and canonical links: each case with an http or https base,
//     resolved against it as a Location or a canonical href is;
//   site addresses: each http or https input, read alone as a list's site
//     address is.
// Prints each disagreement and the counts.
// Usage: url_standard PATH/urltestdata.json
#include "engine/RequestAddress.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

namespace {

using json = nlohmann::json;

bool IsHttp(const std::string& address) {
    return address.starts_with("http://") || address.starts_with("https://");
}

// What a browser makes of a case: its href when that is an http or https
// address, none when it fails or leads elsewhere.
std::optional<std::string> Expected(const json& test) {
    if (test.value("failure", false))
        return std::nullopt;
    const std::string href = test.value("href", "");
    return IsHttp(href) ? std::optional(href) : std::nullopt;
}

struct Tally {
    const char* name;
    int cases = 0;
    int agree = 0;

    void Count(const json& test, const std::optional<std::string>& got) {
        ++cases;
        const std::optional<std::string> expected = Expected(test);
        if (got == expected) {
            ++agree;
            return;
        }
        std::printf("%s: %s against %s: expected %s, got %s\n", name, test["input"].dump().c_str(),
                    test["base"].dump().c_str(), expected ? expected->c_str() : "(none)",
                    got ? got->c_str() : "(none)");
    }
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: url_standard PATH/urltestdata.json\n");
        return 2;
    }
    std::ifstream file(argv[1]);
    const json tests = json::parse(file);
    Tally resolved{"resolved"};
    Tally sites{"site"};
    for (const json& test : tests) {
        if (!test.is_object())
            continue;
        const std::string input = test["input"];
        const std::string base = test["base"].is_string() ? test["base"] : "";
        if (IsHttp(base))
            resolved.Count(test, ResolvedAddress(base, input));
        const bool absoluteHttp = input.find_first_not_of(" \t\n\r\f") != std::string::npos &&
                                  (input.find("http:") != std::string::npos ||
                                   input.find("https:") != std::string::npos) &&
                                  (base.empty() || base == "about:blank");
        if (absoluteHttp)
            sites.Count(test, ResolvedAddress({}, input));
    }
    for (const Tally& tally : {resolved, sites})
        std::printf("%s: %d of %d agree\n", tally.name, tally.agree, tally.cases);
    return 0;
}
