// The project's own files as tests read them: a file's whole text, and the commands that a
// Markdown file gives as lines of their own, indented by four spaces.
#pragma once

#include <string>
#include <vector>

// The file's bytes; empty when it cannot be read.
std::string ReadFile(const std::string& path);
// The file's indented lines that begin with `start` once the indentation is gone, without it.
std::vector<std::string> IndentedCommands(const std::string& path, const std::string& start);
