#include "tests/support/NeverLoadingPage.h"

#include <chrono>

NeverLoadingPage::NeverLoadingPage(LoopbackServer& server, const std::string& path)
    : m_script(server, path + ".js", {.head = {}, .tick = {}, .limit = std::chrono::seconds(30)}) {
    server.Page(path, "<html><body><script src=\"" + path + ".js\"></script></body></html>");
}
