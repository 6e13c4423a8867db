// Whole-program scenarios on the headless bench: a fresh machine and fresh system state for each
// test, a run of WinMain with a command line, and readers of what the run did.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/headless.h"

class Scenario : public ::testing::Test {
protected:
    void SetUp() override;

    // Runs WinMain with the full command line; the run must end by itself before the limit.
    int Run(const char* commandLine, uint64_t timeLimitMs = 600000);
    // Virtual time at which the last run ended.
    uint64_t endMs = 0;
    // GDI objects that the last run left alive; the mask and the four ball bitmaps stay loaded
    // until the process ends, everything else goes.
    int gdiObjectsLeft = 0;
};

// The recorded layer calls that begin with the given text, e.g. "SystemParametersInfoA(".
std::vector<std::string> CallsTo(const char* prefix);
int CountCalls(const char* prefix);
// The styles that CreateWindowExA was given for the index-th window of the class (by name, as the
// caller wrote it), read from the call record; false when there was no such call.
bool CreatedStyles(const char* className, int index, DWORD* style, DWORD* exStyle);
// Our saver window of the last run (the first window created), or none.
HWND SaverWindow(void);
