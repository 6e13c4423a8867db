// The Wine prefix and Wine processes of the end-to-end tests of PLIVOX.SCR.
#include "tests/e2e/wine_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

extern char** environ;

namespace {
uint64_t NowMs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (uint64_t)now.tv_sec * 1000 + (uint64_t)now.tv_nsec / 1000000;
}

// Runs a command line of the shell to its end; its exit status.
int RunShell(const std::string& command, const std::vector<std::string>& environment) {
    std::vector<std::string> envText;
    for (char** entry = environ; *entry; entry++) envText.push_back(*entry);
    envText.insert(envText.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    for (std::string& entry : envText) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string shell = "/bin/sh", dashC = "-c", text = command;
    char* argv[] = {shell.data(), dashC.data(), text.data(), nullptr};
    pid_t pid;
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv, envp.data()) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
}  // namespace

std::string WindowsBuildFolder() {
    const char* folder = getenv("PLIVOX_WINDOWS_BUILD");
    return folder ? folder : "";
}

WinePrefix::WinePrefix(const std::string& display) {
    const std::string prefix = WindowsBuildFolder() + "/wineprefix";
    environment_ = {"WINEPREFIX=" + prefix, "WINEDEBUG=-all", "WINEDLLOVERRIDES=winemenubuilder.exe=d;winedbg.exe=d",
                    "DISPLAY=" + display};
    // The prefix is made without a display, once, under the lock that cmake/wine-run takes too.
    const std::string make = "exec 9>'" + prefix + ".lock' && flock 9 && { [ -f '" + prefix +
                             "/.plivox-ready' ] || { env -u DISPLAY wineboot -i >/dev/null 2>&1 && wineserver -w && "
                             "touch '" + prefix + "/.plivox-ready'; }; }";
    if (RunShell(make, {environment_[0], environment_[1], environment_[2]}) != 0) return;
    lock_ = open((prefix + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock_ >= 0 && flock(lock_, LOCK_EX) != 0) {
        close(lock_);
        lock_ = -1;
    }
    // A wineserver left by another display would serve this one with the wrong display.
    RunShell("wineserver -k 2>/dev/null; wineserver -w 2>/dev/null; true", environment_);
}

WinePrefix::~WinePrefix() {
    if (lock_ < 0) return;
    RunShell("wineserver -k 2>/dev/null; wineserver -w 2>/dev/null; true", environment_);
    close(lock_);
}

WineProcess::WineProcess(const WinePrefix& prefix, const std::string& program,
                         const std::vector<std::string>& arguments) {
    int toChild[2], fromChild[2];
    if (pipe2(toChild, O_CLOEXEC) != 0) return;
    if (pipe2(fromChild, O_CLOEXEC) != 0) {
        close(toChild[0]);
        close(toChild[1]);
        return;
    }
    std::vector<std::string> argvText = {"wine", program};
    argvText.insert(argvText.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; entry++) {
        if (strncmp(*entry, "DISPLAY=", 8) != 0) environment.push_back(*entry);
    }
    environment.insert(environment.end(), prefix.Environment().begin(), prefix.Environment().end());
    std::vector<char*> argv, envp;
    for (std::string& argument : argvText) argv.push_back(argument.data());
    argv.push_back(nullptr);
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, "wine", &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(toChild[0]);
    close(fromChild[1]);
    input_ = toChild[1];
    output_ = fromChild[0];
}

WineProcess::~WineProcess() {
    if (pid_ > 0 && !ended_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (input_ >= 0) close(input_);
    if (output_ >= 0) close(output_);
}

int WineProcess::WaitExit(int timeoutMs) {
    if (pid_ <= 0) return -2;
    const uint64_t deadline = NowMs() + (uint64_t)timeoutMs;
    while (!ended_) {
        pid_t done = waitpid(pid_, &status_, WNOHANG);
        if (done == pid_) {
            ended_ = true;
            break;
        }
        if (NowMs() >= deadline) return -1;
        usleep(10000);
    }
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -2;
}

void WineProcess::WriteLine(const std::string& line) {
    std::string text = line + "\n";
    if (input_ >= 0 && write(input_, text.data(), text.size()) != (ssize_t)text.size()) {
        close(input_);
        input_ = -1;
    }
}

std::string WineProcess::ReadLine(int timeoutMs) {
    const uint64_t deadline = NowMs() + (uint64_t)timeoutMs;
    for (;;) {
        size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return line;
        }
        const uint64_t now = NowMs();
        if (output_ < 0 || now >= deadline) return "";
        pollfd ready = {output_, POLLIN, 0};
        if (poll(&ready, 1, (int)(deadline - now)) <= 0) continue;
        char buffer[512];
        ssize_t count = read(output_, buffer, sizeof buffer);
        if (count <= 0) {
            close(output_);
            output_ = -1;
            continue;
        }
        pending_.append(buffer, (size_t)count);
    }
}
