// Reading the project's files for tests.
#include "tests/support/text_files.h"

#include <fstream>
#include <iterator>
#include <sstream>

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::vector<std::string> IndentedCommands(const std::string& path, const std::string& start) {
    const std::string indented = "    " + start;
    std::istringstream text(ReadFile(path));
    std::vector<std::string> found;
    for (std::string line; std::getline(text, line);) {
        if (line.rfind(indented, 0) == 0) found.push_back(line.substr(4));
    }
    return found;
}
