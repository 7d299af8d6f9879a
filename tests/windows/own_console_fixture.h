// A console of the test's own for each test: made in SetUp (the test is
// skipped where none can be made), freed in TearDown, with a console record
// for it.
#pragma once

#include <windows.h>
#include <gtest/gtest.h>

#include "screen/console.h"

class OwnConsole : public ::testing::Test {
protected:
    void SetUp() override {
        FreeConsole();
        if (!AllocConsole()) GTEST_SKIP() << "no console can be made here";
        DWORD mode;
        if (!GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode)) GTEST_SKIP() << "the console is not usable";
        screen = standardOutputConsole();
    }
    void TearDown() override { FreeConsole(); }

    Console screen;
};
