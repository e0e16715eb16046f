#include "ui/InfoOptions.h"
#include "ui/TessarinApp.h"

#include <iostream>

int main(int argc, char** argv) {
    // Before the application object, which needs a display and aborts
    // without one.
    if (const std::optional<int> status = HandleInfoOptions(argc, argv, std::cout, std::cerr))
        return *status;
    CTessarinApp app(argc, argv);
    return app.InitInstance();
}
