// The fault guard's one line on a saver's standard error: a crash that the guard caught, which
// still ends the run with exit code 0. The end-to-end helpers look for it whenever a process of
// theirs goes, so that a crash fails the test that caused it.
#pragma once

#include <string>

// True when the text holds the guard's line.
bool HoldsCaughtFault(const std::string& stderrText);
// Fails the running test when the text holds the guard's line.
void FailOnCaughtFault(const std::string& program, const std::string& stderrText);
