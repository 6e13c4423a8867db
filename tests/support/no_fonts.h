// A fontconfig configuration that names no font directory, so that a program given it in
// FONTCONFIG_FILE finds no font at all. The file is readable by every user and goes with the
// object.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

class NoFontsConfig {
public:
    NoFontsConfig() {
        char path[] = "/tmp/plivox-no-fonts-XXXXXX";
        int file = mkstemp(path);
        if (file < 0) return;
        const char empty[] = "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n";
        bool written = write(file, empty, sizeof empty - 1) == (ssize_t)(sizeof empty - 1) && fchmod(file, 0644) == 0;
        close(file);
        path_ = path;
        if (!written) path_.clear();
    }
    ~NoFontsConfig() {
        if (!path_.empty()) unlink(path_.c_str());
    }
    bool ok() const { return !path_.empty(); }
    // The environment entry that points fontconfig at it.
    std::string Environment() const { return "FONTCONFIG_FILE=" + path_; }

private:
    std::string path_;
};
