#include "WindowHome.h"

#include "DataFolder.h"

TempHome& WindowHome() {
    static TempHome home;
    return home;
}

std::filesystem::path WindowListPath() {
    return WindowHome().dataHome() / "Veltrane" / kListFileName;
}
