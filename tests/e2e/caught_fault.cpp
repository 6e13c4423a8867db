// The end-to-end helpers' check for the fault guard's line.
#include "tests/e2e/caught_fault.h"

#include <gtest/gtest.h>

bool HoldsCaughtFault(const std::string& stderrText) {
    return stderrText.find("plivox: a fault on ") != std::string::npos;
}

void FailOnCaughtFault(const std::string& program, const std::string& stderrText) {
    if (HoldsCaughtFault(stderrText)) {
        ADD_FAILURE() << program << " crashed (the fault guard caught it):\n" << stderrText;
    }
}
