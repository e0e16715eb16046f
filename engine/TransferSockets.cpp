/*
 * Routes the opening and closing of a libcurl handle's sockets through one object, which keeps a
 * list of the open ones. libcurl calls OpenSocket with a resolved address; Admits may refuse it,
 * then Open creates and records the socket, and Close drops it again. Cut may come from another
 * thread, so the list and the cut flag share a mutex, and Restore has to follow before the handle
 * can connect again.
 */
#include "engine/TransferSockets.h"

#include <curl/curl.h>

#include <algorithm>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The numeric address a socket would connect to; empty for a family other
// than IPv4 and IPv6.
std::string AddressText(const curl_sockaddr& address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address.addr).sin_addr, text,
                  sizeof text);
    else if (address.family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address.addr).sin6_addr, text,
                  sizeof text);
    return text;
}

curl_socket_t OpenSocket(void* sockets, curlsocktype, curl_sockaddr* address) {
    // The refusal comes before any socket exists, so nothing has to be closed; libcurl takes
    // CURL_SOCKET_BAD as a failed attempt to connect.
    if (!static_cast<TransferSockets*>(sockets)->Admits(AddressText(*address)))
        return CURL_SOCKET_BAD;
    const int socket = static_cast<TransferSockets*>(sockets)->Open(
        address->family, address->socktype, address->protocol);
    return socket >= 0 ? socket : CURL_SOCKET_BAD;
}

int CloseSocket(void* sockets, curl_socket_t socket) {
    return static_cast<TransferSockets*>(sockets)->Close(socket);
}

} // namespace

void TransferSockets::Attach(CURL* handle) {
    curl_easy_setopt(handle, CURLOPT_OPENSOCKETFUNCTION, &OpenSocket);
    curl_easy_setopt(handle, CURLOPT_OPENSOCKETDATA, this);
    curl_easy_setopt(handle, CURLOPT_CLOSESOCKETFUNCTION, &CloseSocket);
    curl_easy_setopt(handle, CURLOPT_CLOSESOCKETDATA, this);
}

int TransferSockets::Open(int family, int type, int protocol) {
    const std::lock_guard lock(m_mutex);
    if (m_cut)
        return -1;
    const int socket = ::socket(family, type, protocol);
    if (socket >= 0)
        m_open.push_back(socket);
    return socket;
}

int TransferSockets::Close(int socket) {
    const std::lock_guard lock(m_mutex);
    std::erase(m_open, socket);
    return ::close(socket) == 0 ? 0 : 1;
}

void TransferSockets::Cut() {
    const std::lock_guard lock(m_mutex);
    m_cut = true;
    // The sockets are shut down but not closed: their numbers stay taken and listed until libcurl
    // closes them through Close.
    for (const int socket : m_open)
        ::shutdown(socket, SHUT_RDWR);
}

void TransferSockets::Restore() {
    const std::lock_guard lock(m_mutex);
    m_cut = false;
}

void TransferSockets::RefuseAddresses(std::function<bool(const std::string&)> refused) {
    m_refused = std::move(refused);
    m_refusedAny = false;
}

bool TransferSockets::Admits(const std::string& address) {
    if (!m_refused || !m_refused(address))
        return true;
    m_refusedAny = true;
    return false;
}
