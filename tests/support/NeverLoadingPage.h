#pragma once

#include "tests/support/LoopbackServer.h"
#include "tests/support/StallingPage.h"

#include <string>

// A page that a browser never finishes loading: it waits for a script whose
// transfer is held open until Release or the end of this object.
class NeverLoadingPage {
public:
    // Serves the page at path and its script beside it; register before
    // server.Start().
    NeverLoadingPage(LoopbackServer& server, const std::string& path);

    void Release() { m_script.Release(); }

private:
    StallingPage m_script;
};
