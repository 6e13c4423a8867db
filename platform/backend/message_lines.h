// The lines of a message box's text, as both desktop backends lay them out.
#pragma once

#include <string>
#include <vector>

// The text split at each line feed, carriage returns dropped; null is one empty line.
std::vector<std::string> BackendSplitLines(const char* text);
