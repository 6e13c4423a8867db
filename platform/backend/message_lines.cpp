// The lines of a message box's text.
#include "platform/backend/message_lines.h"

std::vector<std::string> BackendSplitLines(const char* text) {
    std::vector<std::string> lines(1);
    for (const char* c = text ? text : ""; *c; c++) {
        if (*c == '\n') {
            lines.emplace_back();
        } else if (*c != '\r') {
            lines.back() += *c;
        }
    }
    return lines;
}
