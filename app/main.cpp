#include "TessarinApp.h"

int main(int argc, char** argv) {
    CTessarinApp app(argc, argv);
    return app.InitInstance();
}
