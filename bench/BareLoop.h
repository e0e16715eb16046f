#pragma once

#include <string>

typedef void CURL;

// A minimal download-parse-match loop, the yardstick for the check path.
class BareLoop {
public:
    BareLoop();
    ~BareLoop();
    bool Check(const std::string& url, const std::string& link);
    // libtidy's parse with the same options; with a link, also the walk.
    static bool Parse(const std::string& page, const std::string* link);

private:
    CURL* m_curl;
    std::string m_body;
};
