// The end-to-end tests' headless sway, its input helper, screenshots and client processes, all
// run as nobody through setpriv with a clean environment.
#include "tests/e2e/wayland_session.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "tests/e2e/caught_fault.h"

// Runs a compositor and its clients as child processes and lets a test drive and observe them.
// Start makes a scratch folder, spawns the compositor and waits for its Wayland socket;
// StartHelper then spawns the input helper, which takes one command line at a time over a pipe and
// answers each over another. Clients, screenshots and the helper get the display name that Start
// found, so they need Start to have succeeded. The session constructors differ mainly in the
// command and settings they pass to Start. Teardown ends the processes before it removes their
// folders.
extern char** environ;

namespace {
constexpr int START_MS = 10000;
constexpr int ANSWER_MS = 5000;

// The monotonic clock keeps deadlines right when the calendar time is changed during a test.
uint64_t NowMs() {
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (uint64_t)now.tv_sec * 1000 + (uint64_t)now.tv_nsec / 1000000;
}

// A file that cannot be opened reads as "", so a log that does not exist yet is no error.
std::string ReadAll(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string ScratchFolder(const char* stem) {
    char pattern[128];
    snprintf(pattern, sizeof pattern, "/tmp/plivox-%s-XXXXXX", stem);
    if (!mkdtemp(pattern)) return "";
    // mkdtemp makes the folder with mode 0700; processes running as nobody could not reach
    // anything inside it without this.
    chmod(pattern, 0755);
    return pattern;
}

int RemoveEntry(const char* path, const struct stat*, int, FTW*) { return remove(path); }

void RemoveTree(const std::string& path) {
    // FTW_DEPTH visits a folder's contents before the folder, which remove() needs to be empty,
    // and FTW_PHYS keeps the walk from following symbolic links out of the tree. An empty path
    // means that no folder was made.
    if (!path.empty()) nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

// argv for running a program as nobody with exactly the environment given.
std::vector<std::string> AsNobody(const std::vector<std::string>& environment, const std::vector<std::string>& command) {
    // setpriv and env each replace themselves with the next program, so the process ID that Spawn
    // returns ends up being the command's own and signals reach it directly. env -i drops the
    // test's environment.
    std::vector<std::string> argv = {"setpriv", "--reuid=" + std::to_string(NOBODY), "--regid=" + std::to_string(NOBODY),
                                     "--clear-groups", "--", "env", "-i"};
    argv.insert(argv.end(), environment.begin(), environment.end());
    argv.insert(argv.end(), command.begin(), command.end());
    return argv;
}

// Starts argv with stdin, stdout and stderr from the given descriptors (-1: /dev/null for stdin,
// the file at the path for the others). Returns the process ID or -1.
pid_t Spawn(std::vector<std::string> argv, int in, int out, const std::string& outPath, const std::string& errPath) {
    // The pointers refer to the strings of argv, which is taken by value so that they are writable
    // and live until the spawn. The list must end in a null pointer.
    std::vector<char*> pointers;
    for (std::string& argument : argv) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (in >= 0) {
        // The duplicate does not inherit close-on-exec, so a pipe end made with O_CLOEXEC stays
        // open in the child as descriptor 0 alone.
        posix_spawn_file_actions_adddup2(&actions, in, 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    if (out >= 0) {
        posix_spawn_file_actions_adddup2(&actions, out, 1);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, outPath.empty() ? "/dev/null" : outPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    posix_spawn_file_actions_addopen(&actions, 2, errPath.empty() ? "/dev/null" : errPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    // Success means no more than that the first program, such as setpriv, was started. A command
    // missing further along shows up later as an exit code.
    if (posix_spawnp(&pid, pointers[0], &actions, nullptr, pointers.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Runs argv to its end (at most timeoutMs); its exit code, or -1.
int Run(const std::vector<std::string>& argv, const std::string& outPath = "", int timeoutMs = ANSWER_MS) {
    pid_t pid = Spawn(argv, -1, -1, outPath, "");
    if (pid < 0) return -1;
    int status = 0;
    uint64_t deadline = NowMs() + timeoutMs;
    // With WNOHANG, waitpid returns 0 while the child still runs, which allows checking the
    // deadline between polls.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (NowMs() >= deadline) {
            kill(pid, SIGKILL);
            // The killed child must still be reaped, or it would stay as a zombie.
            waitpid(pid, &status, 0);
            return -1;
        }
        usleep(2000);
    }
    // A child ended by a signal has no exit code and gives -1, like a timeout.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void EndProcess(pid_t* pid) {
    // kill() takes 0 and -1 as whole groups of processes, so an unset process ID must not get past
    // here.
    if (*pid <= 0) return;
    kill(*pid, SIGTERM);
    // The process gets two seconds to end by itself after SIGTERM, then SIGKILL. It is reaped
    // either way.
    uint64_t deadline = NowMs() + 2000;
    while (waitpid(*pid, nullptr, WNOHANG) == 0) {
        if (NowMs() >= deadline) {
            kill(*pid, SIGKILL);
            waitpid(*pid, nullptr, 0);
            break;
        }
        usleep(2000);
    }
    *pid = -1;
}

// The name of a socket in the folder whose name starts with the prefix and ends with the
// suffix, "" for none.
std::string FindSocket(const std::string& folder, const std::string& prefix, const std::string& suffix) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return "";
    std::string found;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        struct stat status;
        // The length check keeps prefix and suffix from overlapping in a short name. The file type
        // matters too: a compositor may put wayland-0.lock beside wayland-0, and with an empty
        // suffix both names match, but the lock is no socket.
        if (name.size() >= prefix.size() + suffix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
            stat((folder + "/" + name).c_str(), &status) == 0 && S_ISSOCK(status.st_mode)) {
            found = name;
            break;
        }
    }
    closedir(dir);
    return found;
}

// A binary PPM (P6, 8 bits per channel) as grim writes it.
Screenshot ReadPpm(const std::string& path) {
    Screenshot shot;
    std::ifstream file(path, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maximum = 0;
    // Any other format gives the empty screenshot. The size is stored in it after all pixels have
    // been read, so a truncated file gives an empty one as well.
    if (!(file >> magic >> width >> height >> maximum) || magic != "P6" || maximum != 255 || width <= 0 || height <= 0)
        return shot;
    file.get();  // the single whitespace before the pixels
    std::vector<unsigned char> bytes((size_t)width * height * 3);
    if (!file.read((char*)bytes.data(), (std::streamsize)bytes.size())) return shot;
    shot.width = width;
    shot.height = height;
    shot.pixels.resize((size_t)width * height);
    for (size_t i = 0; i < shot.pixels.size(); i++) {
        // Packs a pixel as 0xRRGGBB with a zero top byte: the bytes 255, 128, 0 become 0xFF8000.
        shot.pixels[i] = (uint32_t)bytes[3 * i] << 16 | (uint32_t)bytes[3 * i + 1] << 8 | bytes[3 * i + 2];
    }
    return shot;
}

// The copies of the executables, made once per test program and removed at its end.
struct ReadableCopies {
    // Stays empty until ReadableCopy first needs it; RemoveTree then has nothing to do.
    std::string folder;
    // From the source path to the path of its copy.
    std::map<std::string, std::string> copies;
    ~ReadableCopies() { RemoveTree(folder); }
};
ReadableCopies readableCopies;
}  // namespace

// The map goes through the colours in ascending order and a later one must have a strictly higher
// count, so a tie goes to the lower value: three pixels each of 0x000000 and 0xFFFFFF give
// 0x000000. A screenshot without columns gives 0.
uint32_t MostCommonInRow(const Screenshot& shot, int row) {
    std::map<uint32_t, int> counts;
    for (int x = 0; x < shot.width; x++) counts[shot.At(x, row)]++;
    uint32_t best = 0;
    int bestCount = -1;
    for (auto [colour, count] : counts) {
        if (count > bestCount) best = colour, bestCount = count;
    }
    return best;
}

// The match is exact, over all 32 bits, so the colour must be given as 0xRRGGBB with a zero top
// byte, as ReadPpm stores it.
int CountColour(const Screenshot& shot, uint32_t colour) {
    int count = 0;
    for (uint32_t pixel : shot.pixels) count += pixel == colour;
    return count;
}

bool WaitFor(const std::function<bool()>& condition, int timeoutMs) {
    uint64_t deadline = NowMs() + timeoutMs;
    for (;;) {
        // The condition is tried before the deadline is looked at, so it runs at least once even
        // with a timeout of 0.
        if (condition()) return true;
        if (NowMs() >= deadline) return false;
        usleep(10000);
    }
}

std::string ReadableCopy(const std::string& executable) {
    // A bare name means a program in the build folder; anything with a slash is taken as a path.
    std::string source = executable.find('/') == std::string::npos ? std::string(PLIVOX_BINARY_DIR) + "/" + executable
                                                                    : executable;
    auto known = readableCopies.copies.find(source);
    // Later requests share the first copy, which may already be running.
    if (known != readableCopies.copies.end()) return known->second;
    if (readableCopies.folder.empty()) readableCopies.folder = ScratchFolder("wayland-bin");
    std::string copy = readableCopies.folder + "/" + source.substr(source.rfind('/') + 1);
    std::ifstream from(source, std::ios::binary);
    std::ofstream to(copy, std::ios::binary | std::ios::trunc);
    // This copies the bytes alone: a file capability on the source does not come along.
    to << from.rdbuf();
    // Linux refuses to execute a file that is still open for writing, so the copy must be closed
    // before anyone runs it.
    to.close();
    chmod(copy.c_str(), 0755);
    readableCopies.copies[source] = copy;
    return copy;
}

// Returns true once the compositor runs and has made its Wayland socket; on failure problem_ says
// which step went wrong. StartHelper is a separate step, since not each session uses the helper.
bool WaylandSession::Start(const char* name, const std::vector<std::string>& environment,
                           const std::vector<std::string>& argv, bool privateX) {
    scratch_ = ScratchFolder(name);
    if (scratch_.empty()) {
        problem_ = "no scratch folder";
        return false;
    }
    runtimeDir_ = scratch_ + "/runtime";
    mkdir(runtimeDir_.c_str(), 0700);
    // The compositor runs as nobody and must be able to create its sockets here, in a folder with
    // mode 0700. Giving a folder to another user takes root's rights.
    if (chown(runtimeDir_.c_str(), NOBODY, NOBODY) != 0) {
        problem_ = "cannot give the runtime folder to nobody";
        return false;
    }
    log_ = scratch_ + "/" + name + ".log";
    if (!sessionBus_.ok()) {
        problem_ = "no session bus";
        return false;
    }
    std::vector<std::string> full = {"PATH=/usr/bin:/bin", "HOME=" + scratch_, "XDG_RUNTIME_DIR=" + runtimeDir_,
                                     "DBUS_SESSION_BUS_ADDRESS=" + sessionBus_.address()};
    // The caller's entries come last, so env lets them override the ones above.
    full.insert(full.end(), environment.begin(), environment.end());
    std::vector<std::string> command = AsNobody(full, argv);
    if (privateX) {
        // Gives the compositor its own mount namespace with an empty /tmp/.X11-unix, so that X
        // sockets made there do not meet the machine's. Mounting needs the rights that setpriv
        // drops, so this wraps the whole command from outside. The last "sh" fills $0, which
        // leaves "$@" as exactly the command, and exec keeps the process ID.
        std::vector<std::string> wrapped = {"unshare", "--mount", "--propagation", "private", "sh", "-c",
                                            "mount -t tmpfs tmpfs /tmp/.X11-unix && exec \"$@\"", "sh"};
        wrapped.insert(wrapped.end(), command.begin(), command.end());
        command = wrapped;
    }
    compositor_ = Spawn(command, -1, -1, "", log_);
    if (compositor_ < 0) {
        problem_ = std::string(name) + " did not start";
        return false;
    }
    bool listening = WaitFor(
        [&] {
            display_ = FindSocket(runtimeDir_, "wayland-", "");
            // A socket counts only while the compositor is still running; one that exits early
            // leads to the "made no socket" problem.
            return !display_.empty() && waitpid(compositor_, nullptr, WNOHANG) == 0;
        },
        START_MS);
    if (!listening) {
        problem_ = std::string(name) + " made no socket";
        return false;
    }
    return true;
}

bool WaylandSession::StartHelper() {
    int toHelper[2], fromHelper[2];
    // Close-on-exec keeps these ends out of other children. A stray copy of the writing end would
    // keep the helper from seeing the end of its input.
    if (pipe2(toHelper, O_CLOEXEC) != 0 || pipe2(fromHelper, O_CLOEXEC) != 0) return false;
    static const std::string helperPath = PLIVOX_WAYLAND_INPUT_HELPER;
    helper_ = Spawn(AsNobody(ClientEnvironment(), {ReadableCopy(helperPath)}), toHelper[0], fromHelper[1], "",
                    scratch_ + "/helper.log");
    // The child has its own copies now. With the writing end still open here, a read would not
    // report the end of the output when the helper dies.
    close(toHelper[0]);
    close(fromHelper[1]);
    helperIn_ = toHelper[1];
    helperOut_ = fromHelper[0];
    // The empty command sends nothing and waits for the helper's "ready".
    if (helper_ < 0 || !Helper("")) {
        problem_ = "the input helper did not start: " + ReadAll(scratch_ + "/helper.log");
        return false;
    }
    return true;
}

std::string WaylandSession::EndCompositor() {
    EndProcess(&compositor_);
    // Read after the process has ended, so that its last lines are included, and before the folder
    // holding the log goes.
    std::string log = ReadAll(log_);
    RemoveTree(scratch_);
    // Leaves the destructor no folder to remove.
    scratch_.clear();
    return log;
}

WaylandSession::~WaylandSession() {
    // The end of its input lets the helper leave its command loop; EndProcess then signals and
    // reaps it while the compositor is still there.
    if (helperIn_ >= 0) close(helperIn_);
    EndProcess(&helper_);
    if (helperOut_ >= 0) close(helperOut_);
    EndProcess(&compositor_);
    RemoveTree(scratch_);
    RemoveTree(configFolder_);
}

// The log is read anew on each call, so it includes what the compositor has written since the
// failure.
std::string WaylandSession::Problem() const { return problem_ + "\n" + ReadAll(log_); }

std::vector<std::string> WaylandSession::ClientEnvironment() const {
    std::vector<std::string> environment = {"PATH=/usr/bin:/bin", "HOME=" + scratch_, "XDG_RUNTIME_DIR=" + runtimeDir_,
                                            "WAYLAND_DISPLAY=" + display_,
                                            "DBUS_SESSION_BUS_ADDRESS=" + sessionBus_.address()};
    environment.insert(environment.end(), clientExtras_.begin(), clientExtras_.end());
    return environment;
}

// Gives the client's exit code, or -1 when it did not start, died from a signal or ran longer than
// ANSWER_MS.
int WaylandSession::RunClient(const std::vector<std::string>& argv) { return Run(AsNobody(ClientEnvironment(), argv)); }

std::string WaylandSession::WriteScratchFile(const std::string& name, const std::string& text) {
    std::string path = scratch_ + "/" + name;
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // its path is handed out.
    std::ofstream(path, std::ios::trunc) << text;
    chmod(path.c_str(), 0644);
    return path;
}

// wlroots without hardware: outputs in memory, drawing in software by pixman, and no failure at
// the start for want of input devices.
const std::vector<std::string> WLROOTS_HEADLESS = {"WLR_BACKENDS=headless", "WLR_RENDERER=pixman",
                                                   "WLR_LIBINPUT_NO_DEVICES=1"};

SwaySession::SwaySession(int width, int height) {
    std::string folder = configFolder_ = ScratchFolder("sway-config");
    std::string config = folder + "/config";
    // No Xwayland: it would take a display number that the machine's other X servers share.
    std::ofstream(config) << "xwayland disable\noutput HEADLESS-1 mode " << width << "x" << height
                          << " position 0 0\n";
    chmod(config.c_str(), 0644);
    ready_ = Start("sway", WLROOTS_HEADLESS, {"sway", "-c", config}, false);
    // sway's IPC socket is separate from the Wayland one and may come later. Command needs its
    // path, so this wait comes before the first command.
    bool listening = ready_ && WaitFor(
                                   [&] {
                                       std::string ipc = FindSocket(runtimeDir_, "sway-ipc.", ".sock");
                                       if (!ipc.empty()) ipcSocket_ = runtimeDir_ + "/" + ipc;
                                       return !ipc.empty();
                                   },
                                   START_MS);
    // The helper must come before the cursor command below: its virtual pointer gives the seat
    // something to move.
    ready_ = listening && StartHelper();
    // The pointer starts in the output's middle, away from every edge.
    if (ready_ && !Command("seat seat0 cursor set " + std::to_string(width / 2) + " " + std::to_string(height / 2))) {
        problem_ = "sway refused to place the cursor";
        ready_ = false;
    }
}

bool SwaySession::Command(const std::string& command) {
    if (compositor_ <= 0) return false;
    // After "--", a word such as -100 in a position is not taken for an option of swaymsg. The
    // command is split at whitespace without regard to quotes.
    std::vector<std::string> words = {"swaymsg", "-s", ipcSocket_, "--"};
    std::istringstream split(command);
    for (std::string word; split >> word;) words.push_back(word);
    return Run(AsNobody(ClientEnvironment(), words)) == 0;
}

// The name is counted, not asked from sway, so the count holds only if every further output is
// made through this method.
std::string SwaySession::AddOutput() {
    if (!Command("create_output")) return "";
    // Headless outputs are numbered in the order they are made.
    return "HEADLESS-" + std::to_string(++outputs_);
}

// Returns "" both when the output could not be made and when it could not be placed; in the second
// case it still exists and keeps its number.
std::string SwaySession::AddOutput(int width, int height, int x, int y) {
    std::string name = AddOutput();
    if (name.empty()) return "";
    bool placed = Command("output " + name + " mode " + std::to_string(width) + "x" + std::to_string(height) +
                          " position " + std::to_string(x) + " " + std::to_string(y));
    return placed ? name : "";
}

Screenshot WaylandSession::Shoot(const std::string& output) {
    // grim runs as nobody, who may write to the runtime folder but not to the scratch folder above
    // it.
    std::string path = runtimeDir_ + "/shot.ppm";
    // An old picture left in place could be taken for the new one.
    unlink(path.c_str());
    std::vector<std::string> grim = {"grim", "-t", "ppm"};
    // Without -o, grim captures all outputs in one picture.
    if (!output.empty()) grim.insert(grim.end(), {"-o", output});
    grim.push_back(path);
    if (Run(AsNobody(ClientEnvironment(), grim)) != 0) return {};
    Screenshot shot = ReadPpm(path);
    unlink(path.c_str());
    return shot;
}

// Sends a command to the helper (none: waits for its first answer) and waits for "ok".
bool WaylandSession::Helper(const std::string& command) {
    // False at once when no helper runs.
    if (helper_ <= 0) return false;
    if (!command.empty()) {
        std::string line = command + "\n";
        if (write(helperIn_, line.data(), line.size()) != (ssize_t)line.size()) return false;
    }
    const std::string expected = command.empty() ? "ready" : "ok";
    uint64_t deadline = NowMs() + ANSWER_MS;
    for (;;) {
        // One read may bring part of a line or more than one. What follows the first newline stays
        // in the buffer for the next call, so answers belong to commands purely by their order.
        size_t end = helperBuffer_.find('\n');
        if (end != std::string::npos) {
            std::string answer = helperBuffer_.substr(0, end);
            helperBuffer_.erase(0, end + 1);
            // An "error ..." line also ends the wait, with false.
            return answer == expected;
        }
        uint64_t now = NowMs();
        if (now >= deadline) return false;
        pollfd source = {helperOut_, POLLIN, 0};
        // A timeout or an interrupted poll goes back to the deadline check.
        if (poll(&source, 1, (int)(deadline - now)) <= 0) continue;
        char chunk[256];
        ssize_t got = read(helperOut_, chunk, sizeof chunk);
        // 0 means that the helper has closed its output, usually by exiting.
        if (got <= 0) return false;
        helperBuffer_.append(chunk, (size_t)got);
    }
}

// Takes the kernel's evdev number, not a character: 30 is the A key. The helper both presses and
// releases it.
bool WaylandSession::Key(int evdevCode) { return Helper("key " + std::to_string(evdevCode)); }

bool WaylandSession::AddKeyboard() { return Helper("add-keyboard"); }

// The motion is relative to where the pointer is now.
bool WaylandSession::MovePointer(int dx, int dy) { return Helper("motion " + std::to_string(dx) + " " + std::to_string(dy)); }

bool WaylandSession::Click(int evdevButton) { return Helper("button " + std::to_string(evdevButton)); }

// False where the helper does not know the command, as with KWin's fake input or a compositor
// without the layer shell.
bool WaylandSession::TakeFocus() { return Helper("take-focus"); }

// Ends the compositor with no chance to clean up, so clients see their connection break as in a
// crash. The folders and the log stay, and the -1 keeps the destructor from signalling a process
// ID that is no longer ours.
void WaylandSession::Kill() {
    if (compositor_ <= 0) return;
    kill(compositor_, SIGKILL);
    waitpid(compositor_, nullptr, 0);
    compositor_ = -1;
}

// The size goes through a configuration file, as with sway, but no IPC socket is awaited: Start
// and the helper are enough.
PhocSession::PhocSession(int width, int height) {
    std::string folder = configFolder_ = ScratchFolder("phoc-config");
    std::string config = folder + "/phoc.ini";
    std::ofstream(config) << "[core]\nxwayland=false\n\n[output:HEADLESS-1]\nmode = " << width << "x" << height << "\n";
    chmod(config.c_str(), 0644);
    std::vector<std::string> environment = WLROOTS_HEADLESS;
    // phoc reads its settings through GSettings; without a session bus they stay in memory.
    environment.push_back("GSETTINGS_BACKEND=memory");
    ready_ = Start("phoc", environment, {"phoc", "-C", config}, false) && StartHelper();
}

// Starts no input helper, so the input methods are of no use on this session. The display name
// begins with "wayland-", the prefix that Start looks for.
MutterSession::MutterSession(int width, int height) {
    ready_ = Start("mutter", {},
                   {"mutter", "--wayland", "--headless", "--no-x11", "--virtual-monitor",
                    std::to_string(width) + "x" + std::to_string(height), "--wayland-display=wayland-mutter"},
                   false);
}

// The number of outputs goes through wlroots' environment variable. This session asks Start for a
// private X socket folder and starts no helper.
CageSession::CageSession(int outputs) {
    std::vector<std::string> environment = WLROOTS_HEADLESS;
    environment.push_back("WLR_HEADLESS_OUTPUTS=" + std::to_string(outputs));
    // The application lives as long as cage does.
    ready_ = Start("cage", environment, {"cage", "-d", "--", "sh", "-c", "while kill -0 $PPID; do sleep 0.2; done"}, true);
}

SessionProcess::SessionProcess(const WaylandSession& session, const std::string& program,
                               const std::vector<std::string>& arguments,
                               const std::vector<std::string>& extraEnvironment)
    : program_(program) {
    // The time in the name keeps a later run of the same program from truncating the file of an
    // earlier one.
    stderrPath_ = session.runtimeDir() + "/" + program.substr(program.rfind('/') + 1) + "-" + std::to_string(NowMs()) +
                  ".stderr";
    std::vector<std::string> environment = session.ClientEnvironment();
    environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
    std::vector<std::string> command = {ReadableCopy(program)};
    command.insert(command.end(), arguments.begin(), arguments.end());
    // Does not wait for the program; a failed spawn shows as -2 from WaitExit.
    pid_ = Spawn(AsNobody(environment, command), -1, -1, "", stderrPath_);
}

SessionProcess::~SessionProcess() {
    if (pid_ > 0 && !ended_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    // The process has been reaped by now, so its error output is complete; the check must come
    // before the file is removed.
    FailOnCaughtFault(program_, Stderr());
    unlink(stderrPath_.c_str());
}

// -1 is WaitExit's answer for a process still running. One that did not start or died from a
// signal gives -2 and counts as not running.
bool SessionProcess::Running() { return WaitExit(0) == -1; }

// Returns the exit code, -1 when time runs out, or -2 for a process that did not start or was
// ended by a signal. With a timeout of 0 it looks once and does not sleep.
int SessionProcess::WaitExit(int timeoutMs) {
    if (pid_ <= 0) return -2;
    uint64_t deadline = NowMs() + timeoutMs;
    while (!ended_) {
        if (waitpid(pid_, &status_, WNOHANG) == pid_) {
            // A process can be reaped only once, so later calls answer from the stored status_.
            ended_ = true;
            break;
        }
        if (NowMs() >= deadline) return -1;
        usleep(5000);
    }
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -2;
}

void SessionProcess::Signal(int signal) {
    // Once the process is reaped, the system may give its ID to another one.
    if (pid_ > 0 && !ended_) kill(pid_, signal);
}

std::string SessionProcess::Stderr() const { return ReadAll(stderrPath_); }

Box BoundsOf(const Screenshot& shot, uint32_t colour, const Box& within) {
    // Starts inside out so that the first match sets all four sides. Right and bottom are
    // exclusive: within {0, 0, 100, 50}, a single match at (10, 20) gives {10, 20, 11, 21}.
    // Without a match the box stays {100, 50, 0, 0}, with left beyond right.
    Box box = {within.right, within.bottom, within.left, within.top};
    for (int y = within.top; y < within.bottom; y++) {
        for (int x = within.left; x < within.right; x++) {
            if (shot.At(x, y) != colour) continue;
            box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1), std::max(box.bottom, y + 1)};
        }
    }
    return box;
}

int DarkPixels(const Screenshot& shot, const Box& box) {
    int count = 0;
    for (int y = box.top; y < box.bottom; y++) {
        for (int x = box.left; x < box.right; x++) {
            uint32_t pixel = shot.At(x, y);
            // Adds 1 when the three channels sum to less than 200 of at most 765: a grey of 66
            // (198) counts as dark, one of 67 (201) does not.
            count += ((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF) < 200;
        }
    }
    return count;
}
