#include "core/EntryText.h"

#include <ctime>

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
    return {};
}

std::string CheckTimeText(std::int64_t time) {
    if (time == 0)
        return {};
    const auto seconds = static_cast<std::time_t>(time);
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr)
        return {};
    char text[128];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d  %H:%M:%S", &local);
    return std::string(text, length);
}
