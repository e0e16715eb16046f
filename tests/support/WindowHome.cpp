/*
 * Creates the shared home on first use, so asking for the list path alone also redirects the
 * variables.
 */
#include "tests/support/WindowHome.h"

#include "storage/DataFolder.h"

TempHome& WindowHome() {
    static TempHome home;
    return home;
}

std::filesystem::path WindowListPath() {
    return WindowHome().dataHome() / "Veltrane" / kListFileName;
}
