#pragma once

#include <string>
#include <string_view>

// What an address from a list is, read as libcurl's URL parser reads it.
struct HttpAddress {
    enum class Kind {
        Http,      // an http or https address: url is what to fetch
        Refused,   // another scheme: nothing may be contacted for it
        Malformed, // not an address the URL parser can read
    };
    Kind kind = Kind::Malformed;
    std::string url; // with its scheme written out
};

// Reads an address before anything is contacted for it. A list comes from
// anywhere, and libcurl guesses: given "file:secret@host/" it takes
// "file:secret" for a user name and fetches the rest over http, sending the
// "password" along. So the scheme is decided here, by the text: a name
// followed by ':' is a scheme, unless what follows up to the path is a port
// number ("example.com:8080/page"). An address without a scheme gets an
// explicit "http://"; one with any scheme but http or https is refused.
HttpAddress ParseHttpAddress(std::string_view address);

// Whether address itself starts with http:// or https://, in any case: for
// addresses handed on as they are (to a browser, to a webhook), where no
// scheme is filled in.
bool HasHttpScheme(std::string_view address);
