#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

struct RenderProxyState; // what the proxy's threads share, in RenderProxy.cpp

// The rendering browser's only way to the network: an HTTP proxy on a
// loopback port of this process. It takes `CONNECT host:port` (a tunnel, for
// https and WebSockets) and absolute-form plain HTTP requests (forwarded with
// `Connection: close`, so each connection to the browser carries one
// request to one server), and refuses anything else. It resolves each host
// itself, checks every address the name gives, and connects only to one of
// those checked addresses, so a name cannot be made to point elsewhere
// between the check and the connection.
//
// The rule is the fetcher's: a page on the internet may not lead into the
// user's own machine or network. The first connection to the listed page's
// host and port decides, as the fetcher's first connection does: when it
// went to an internal address, the page is itself in the user's network and
// its own requests there are allowed; otherwise, and for every connection
// made before that decision, a host with an internal address is answered
// 403 and nothing is contacted.
//
// Each connection is served on a thread of its own. Stop does not wait for
// them: one may be inside a name lookup, which cannot be cut short; each
// ends on its own once it sees the stop, and holds only state it shares.
class CRenderProxy {
public:
    using IsInternal = std::function<bool(const std::string&)>;

    explicit CRenderProxy(IsInternal isInternal);
    ~CRenderProxy();
    CRenderProxy(const CRenderProxy&) = delete;
    CRenderProxy& operator=(const CRenderProxy&) = delete;

    // Listens on 127.0.0.1; the port, or 0 when it cannot.
    int Start();
    // Stops listening and ends every connection at its next step.
    void Stop();

    // A new page at url is loaded: the decision and the refusals start anew.
    void BeginPage(const std::string& url);
    // Whether a request to the host and port of url was refused since
    // BeginPage.
    bool Refused(const std::string& url) const;

private:
    std::shared_ptr<RenderProxyState> m_state;
    std::thread m_acceptor;
};
