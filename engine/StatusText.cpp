#include "StatusText.h"

std::string StatusText(LinkStatus status) {
    switch (status) {
    case LinkStatus::Ok:
        return "OK";
    case LinkStatus::NotFound:
        return "Not Found";
    case LinkStatus::NoFollow:
        return "No Follow";
    case LinkStatus::HttpError:
        return "HTTP Error";
    case LinkStatus::ServerError:
        return "Server Error";
    case LinkStatus::Unchecked:
        break;
    }
    return {}; // unchecked, or a code this version does not know
}
