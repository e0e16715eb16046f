#include "tests/support/WindowHome.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

// Widget tests need an application object, no display and a home of their
// own, made before anything asks where the settings and the list are kept.
int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    WindowHome();
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
