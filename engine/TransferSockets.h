#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

typedef void CURL;

// The sockets libcurl opens for one transfer handle, so that another thread
// can cut them. While no byte arrives, libcurl looks at a transfer's abort
// flag only about once a second; a socket that is shut down wakes it at once.
class TransferSockets {
public:
    // Makes the handle open and close its sockets through this object, which
    // must outlive the handle.
    void Attach(CURL* handle);

    // Opens a socket as libcurl itself would; none while the sockets are cut,
    // so a connection begun after Cut cannot escape it. Returns -1 on failure.
    int Open(int family, int type, int protocol);
    // Closes a socket that Open gave; returns 0 on success.
    int Close(int socket);

    // Shuts down every open socket, so whatever waits on one wakes with its
    // connection ended, and refuses new ones until Restore.
    void Cut();
    void Restore();

    // From now on, no socket is opened to an address (numeric, as text) for
    // which refused says true; an empty function refuses none. Deciding at
    // the socket, after name resolution, means a name cannot be made to
    // point elsewhere between the check and the connection.
    void RefuseAddresses(std::function<bool(const std::string&)> refused);
    // Whether a socket was refused since RefuseAddresses was last called.
    bool RefusedAny() const { return m_refusedAny; }
    // Whether a socket to address may be opened; notes a refusal.
    bool Admits(const std::string& address);

private:
    // Open, Close and Cut hold the lock, so a socket is never shut down after
    // it was closed and its number given to some other file.
    std::mutex m_mutex;
    std::vector<int> m_open;
    bool m_cut = false;
    // Used by the thread that runs the transfer only.
    std::function<bool(const std::string&)> m_refused;
    bool m_refusedAny = false;
};
