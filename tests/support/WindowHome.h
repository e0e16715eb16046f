#pragma once

#include "tests/support/TempHome.h"

#include <filesystem>

// The scratch home every window test runs in. The program chooses its data
// folder and settings file once per process, so there is one for the whole
// process: the widget tests' main makes it before the first test, and it is
// removed at exit.
TempHome& WindowHome();

// Where the program keeps its list file in that home.
std::filesystem::path WindowListPath();
