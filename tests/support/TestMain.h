#pragma once
// Test executables that need an event loop define their main with
// QUORVEL_GTEST_MAIN_WITH_APP in exactly one file.
#include <QGuiApplication>
#include <gtest/gtest.h>

#define QUORVEL_GTEST_MAIN_WITH_APP                                \
    int main(int argc, char** argv)                                \
    {                                                              \
        qputenv("QT_QPA_PLATFORM", "offscreen");                   \
        QGuiApplication app(argc, argv);                           \
        ::testing::InitGoogleTest(&argc, argv);                    \
        return RUN_ALL_TESTS();                                    \
    }
