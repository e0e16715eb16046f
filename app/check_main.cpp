#include "CheckCommand.h"

#include <clocale>
#include <iostream>

int main(int argc, char** argv) {
    // Addresses reach libcurl in the user's locale encoding.
    std::setlocale(LC_ALL, "");
    return RunCheckCommand(argc, argv, std::cout, std::cerr);
}
