#pragma once

#include <string>
#include <string_view>
#include <vector>

// A list file's text: one entry per site, each for link, with extra (more
// of the entry's elements) after the link.
inline std::string ListXml(const std::vector<std::string>& sites, std::string_view link,
                           std::string_view extra = {}) {
    std::string xml = "<Tessarins>\n";
    for (const std::string& site : sites)
        xml.append("<Tessarin><Site>")
            .append(site)
            .append("</Site><Link>")
            .append(link)
            .append("</Link>")
            .append(extra)
            .append("</Tessarin>\n");
    return xml + "</Tessarins>\n";
}
