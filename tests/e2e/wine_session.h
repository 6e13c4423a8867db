// What the end-to-end tests of PLIVOX.SCR under Wine share: the Windows build folder named by
// PLIVOX_WINDOWS_BUILD, its Wine prefix (made once, then held by one test at a time, as a prefix
// serves one X display at a time), and Windows programs started under Wine on a test's Xvfb, with
// pipes to their standard input and output.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// The Windows build folder, or "" when PLIVOX_WINDOWS_BUILD is not set.
std::string WindowsBuildFolder();

// Holds the build folder's Wine prefix for the test's display while it lives: takes the prefix's
// lock (the one cmake/wine-run takes), making the prefix first if needed; ends every Wine process
// of the prefix when it goes.
class WinePrefix {
public:
    explicit WinePrefix(const std::string& display);
    ~WinePrefix();
    bool ok() const { return lock_ >= 0; }
    // NAME=VALUE entries that run wine in this prefix on this display.
    const std::vector<std::string>& Environment() const { return environment_; }

private:
    int lock_ = -1;
    std::vector<std::string> environment_;
};

// `wine program arguments...` in the prefix. Standard input and output are pipes of the test's;
// standard error goes to a file.
class WineProcess {
public:
    WineProcess(const WinePrefix& prefix, const std::string& program, const std::vector<std::string>& arguments);
    ~WineProcess();
    pid_t pid() const { return pid_; }
    // The exit code once the process has ended within timeoutMs; -1 if it still runs, -2 when
    // it ended by a signal.
    int WaitExit(int timeoutMs);
    bool Running() { return WaitExit(0) == -1; }
    void WriteLine(const std::string& line);
    // The next line of standard output without its end, or "" when none comes within timeoutMs.
    std::string ReadLine(int timeoutMs);

private:
    pid_t pid_ = -1;
    int status_ = 0;
    bool ended_ = false;
    int input_ = -1, output_ = -1;
    std::string pending_;
};
