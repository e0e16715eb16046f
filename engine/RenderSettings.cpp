#include "engine/RenderSettings.h"

#include <cstdlib>

std::optional<RenderMode> RenderModeNamed(std::string_view name) {
    if (name == "auto")
        return RenderMode::Auto;
    if (name == "always")
        return RenderMode::Always;
    if (name == "never")
        return RenderMode::Never;
    return std::nullopt;
}

std::string_view RenderModeName(RenderMode mode) {
    switch (mode) {
    case RenderMode::Auto:
        return "auto";
    case RenderMode::Always:
        return "always";
    case RenderMode::Never:
        return "never";
    }
    return "auto";
}

bool NoSandboxAllowedByEnvironment() {
    const char* value = std::getenv("VELTRANE_RENDER_NO_SANDBOX");
    return value && std::string_view(value) == "1";
}
