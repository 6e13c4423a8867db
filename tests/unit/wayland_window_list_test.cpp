// The window list of the wayland backend: windows of other live Plivox processes on the same
// compositor are found, those on another compositor or of a process that died are not and the
// dead one's files go, what a list file holds is never believed beyond what it may say, what is
// no regular file is never waited on, and a search that finds nothing holds off the others until
// its window is listed.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/backend/wayland/wayland_window_list.h"

namespace {
// Another Plivox process: it lists the windows given and holds its lock until it is ended. Its
// compositor is the test's unless a WAYLAND_DISPLAY is given.
class OtherProcess {
public:
    struct Window {
        uint32_t index;
        const char* className;
        const char* title;
    };
    explicit OtherProcess(std::initializer_list<Window> windows, const std::string& display = "") {
        int ready[2];
        if (pipe(ready) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);  // also when a failing test ends the parent at once
            close(ready[0]);
            // The child starts as a new process would: the parent's open list is not its own.
            WindowListClose();
            if (!display.empty()) setenv("WAYLAND_DISPLAY", display.c_str(), 1);
            bool open = WindowListOpen();
            for (const Window& window : windows) {
                WindowListAdd(WindowListHandle(getpid(), window.index), window.className, window.title);
            }
            char answer = open ? 1 : 0;
            if (write(ready[1], &answer, 1) != 1) _exit(1);
            pause();
            _exit(0);
        }
        close(ready[1]);
        char answer = 0;
        listing_ = read(ready[0], &answer, 1) == 1 && answer == 1;
        close(ready[0]);
    }
    ~OtherProcess() { Die(); }
    bool listing() const { return listing_; }
    pid_t pid() const { return pid_; }
    uint32_t Handle(uint32_t index) const { return WindowListHandle(pid_, index); }
    // Ends the process at once, as a crash would: its files stay behind.
    void Die() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    bool listing_ = false;
};

struct WindowList : ::testing::Test {
    std::string runtime;
    void SetUp() override {
        char pattern[] = "/tmp/plivox-window-list-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        runtime = pattern;
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        setenv("WAYLAND_DISPLAY", "wayland-1", 1);
        ASSERT_TRUE(WindowListOpen());
    }
    void TearDown() override {
        WindowListClose();
        std::string command = "rm -rf '" + runtime + "'";
        EXPECT_EQ(system(command.c_str()), 0);
    }
    std::string FileOf(pid_t pid, const char* suffix) const {
        return runtime + "/plivox-windows/wayland-1/" + std::to_string(pid) + suffix;
    }
    bool Exists(const std::string& path) const {
        struct stat status;
        return stat(path.c_str(), &status) == 0;
    }
};

TEST_F(WindowList, FindsTheWindowsOfALiveProcessByClassAndTitle) {
    OtherProcess other({{1, "WindowsScreenSaverClass", "Screen Saver"}, {2, "#32770", "Tab\tNew\nline\\"}});
    ASSERT_TRUE(other.listing());
    EXPECT_EQ(WindowListFind("WindowsScreenSaverClass", "Screen Saver"), other.Handle(1));
    EXPECT_EQ(WindowListFind("windowsscreensaverclass", "SCREEN SAVER"), other.Handle(1));
    EXPECT_EQ(WindowListFind("#32770", "Tab\tNew\nline\\"), other.Handle(2));
    EXPECT_EQ(WindowListFind(nullptr, "Tab\tNew\nline\\"), other.Handle(2));
    EXPECT_EQ(WindowListFind("WindowsScreenSaverClass", "Preview"), 0u);
    EXPECT_TRUE(WindowListIsLive(other.Handle(1)));
    EXPECT_FALSE(WindowListIsLive(other.Handle(3)));
}

TEST_F(WindowList, IgnoresAndRemovesTheListOfAProcessThatDied) {
    OtherProcess other({{1, "WindowsScreenSaverClass", "Screen Saver"}});
    ASSERT_TRUE(other.listing());
    pid_t pid = other.pid();
    uint32_t handle = other.Handle(1);
    other.Die();
    ASSERT_TRUE(Exists(FileOf(pid, ".list")));
    EXPECT_FALSE(WindowListIsLive(handle));
    EXPECT_EQ(WindowListFind("WindowsScreenSaverClass", "Screen Saver"), 0u);
    EXPECT_FALSE(Exists(FileOf(pid, ".list")));
    EXPECT_FALSE(Exists(FileOf(pid, ".lock")));
}

TEST_F(WindowList, OwnWindowsAreNotAnotherProcesssAndGoWhenRemoved) {
    uint32_t own = WindowListHandle(getpid(), 1);
    WindowListAdd(own, "WindowsScreenSaverClass", "Screen Saver");
    EXPECT_EQ(WindowListFind("WindowsScreenSaverClass", "Screen Saver"), 0u);
    EXPECT_FALSE(WindowListIsLive(own));

    OtherProcess other({{7, "WindowsScreenSaverClass", "Screen Saver"}});
    ASSERT_TRUE(other.listing());
    EXPECT_EQ(WindowListFind("WindowsScreenSaverClass", "Screen Saver"), other.Handle(7));
    WindowListRemove(own);
    WindowListClose();
    EXPECT_FALSE(Exists(FileOf(getpid(), ".list")));
    EXPECT_FALSE(Exists(FileOf(getpid(), ".lock")));
    EXPECT_EQ(WindowListFind("WindowsScreenSaverClass", "Screen Saver"), 0u) << "a closed list finds nothing";
}

// A list names only its owner's windows, in whole lines; anything else in it is passed over.
TEST_F(WindowList, BelievesOnlyWholeLinesThatNameTheOwnersWindows) {
    OtherProcess other({});
    ASSERT_TRUE(other.listing());
    char ownerHandle[16], strangerHandle[16], otherOwnerHandle[16];
    snprintf(ownerHandle, sizeof ownerHandle, "%x", other.Handle(5));
    snprintf(strangerHandle, sizeof strangerHandle, "%x", WindowListHandle(getpid(), 9));
    snprintf(otherOwnerHandle, sizeof otherOwnerHandle, "%x", other.Handle(6));
    std::ofstream(FileOf(other.pid(), ".list"), std::ios::trunc)
        << "garbage\n"
        << "\t\t\n"
        << "zz\tWindowsScreenSaverClass\tScreen Saver\n"
        << "0\tWindowsScreenSaverClass\tScreen Saver\n"
        << "123456789ab\tWindowsScreenSaverClass\tScreen Saver\n"
        << strangerHandle << "\tWindowsScreenSaverClass\tScreen Saver\n"
        << ownerHandle << "\tWindowsScreenSaverClass\tScreen Saver\n"
        << otherOwnerHandle << "\tCut\tShort";
    EXPECT_EQ(WindowListFind("WindowsScreenSaverClass", "Screen Saver"), other.Handle(5));
    EXPECT_FALSE(WindowListIsLive(WindowListHandle(getpid(), 9)));
    EXPECT_EQ(WindowListFind("Cut", "Short"), 0u);
    EXPECT_FALSE(WindowListIsLive(other.Handle(6)));
}

// Whatever sits in the folder under a list's name and is no regular file (here a FIFO, whose
// open would wait for a writer) is passed over, and this process's own list is still written.
TEST_F(WindowList, PassesOverWhatIsNoRegularFileWithoutWaiting) {
    alarm(10);  // a blocked open ends the test instead of hanging it
    OtherProcess other({{1, "WindowsScreenSaverClass", "Screen Saver"}});
    ASSERT_TRUE(other.listing());
    ASSERT_EQ(unlink(FileOf(other.pid(), ".list").c_str()), 0);
    ASSERT_EQ(mkfifo(FileOf(other.pid(), ".list").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(FileOf(getpid(), ".list.new").c_str(), 0600), 0);

    EXPECT_EQ(WindowListFind("WindowsScreenSaverClass", "Screen Saver"), 0u);
    EXPECT_FALSE(WindowListIsLive(other.Handle(1)));
    uint32_t own = WindowListHandle(getpid(), 1);
    WindowListAdd(own, "WindowsScreenSaverClass", "Screen Saver");
    char handle[16];
    snprintf(handle, sizeof handle, "%x\t", own);
    std::ifstream written(FileOf(getpid(), ".list"));
    std::string line;
    EXPECT_TRUE(std::getline(written, line));
    EXPECT_EQ(line.rfind(handle, 0), 0u) << line;
    alarm(0);
}

// Savers started together: one's search that found nothing and the listing of its window are one
// step, so another's search meanwhile waits and then finds that window instead of none.
TEST_F(WindowList, ASearchMeanwhileWaitsForTheWindowThatTheEmptySearchLedTo) {
    ASSERT_EQ(WindowListFind("WindowsScreenSaverClass", "Screen Saver"), 0u);
    int found[2];
    ASSERT_EQ(pipe(found), 0);
    pid_t searcher = fork();
    if (searcher == 0) {
        WindowListClose();
        uint32_t handle = WindowListOpen() ? WindowListFind("WindowsScreenSaverClass", "Screen Saver") : 0;
        _exit(write(found[1], &handle, sizeof handle) == sizeof handle ? 0 : 1);
    }
    close(found[1]);
    usleep(300 * 1000);  // the other search has begun (and waits)
    uint32_t own = WindowListHandle(getpid(), 1);
    WindowListAdd(own, "WindowsScreenSaverClass", "Screen Saver");
    uint32_t handle = 0;
    EXPECT_EQ(read(found[0], &handle, sizeof handle), (ssize_t)sizeof handle);
    close(found[0]);
    waitpid(searcher, nullptr, 0);
    EXPECT_EQ(handle, own);
}

// One list per compositor: a saver on another compositor of the same runtime folder is not
// found; the same socket named by its whole path is the same compositor.
TEST_F(WindowList, IsTheCompositorsWhateverItsSocketIsCalled) {
    struct Case {
        std::string display;
        bool sameCompositor;
    };
    const Case cases[] = {
        {"wayland-1", true},
        {runtime + "/wayland-1", true},
        {"wayland-2", false},
        {"/tmp/elsewhere/wayland-1", false},
        {"..", false},
        {"%2F", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display);
        OtherProcess other({{1, "WindowsScreenSaverClass", "Screen Saver"}}, c.display);
        ASSERT_TRUE(other.listing());
        EXPECT_EQ(WindowListFind("WindowsScreenSaverClass", "Screen Saver"), c.sameCompositor ? other.Handle(1) : 0u);
        EXPECT_EQ(WindowListIsLive(other.Handle(1)), c.sameCompositor);
    }
    // Every list, whatever its name, lies in the lists' folder.
    DIR* folder = opendir(runtime.c_str());
    ASSERT_NE(folder, nullptr);
    std::vector<std::string> names;
    while (dirent* entry = readdir(folder)) {
        if (entry->d_name[0] != '.') names.push_back(entry->d_name);
    }
    closedir(folder);
    EXPECT_EQ(names, std::vector<std::string>{"plivox-windows"});
}

TEST(WindowListHandles, CarryTheProcessAndStayInThirtyTwoBits) {
    EXPECT_EQ(WindowListHandle(1, 1), (1u << 10) | 1u);
    EXPECT_EQ(WindowListHandle((1 << 22) - 1, WINDOW_LIST_MAX_INDEX), 0xFFFFFFFFu);
    EXPECT_EQ(WindowListHandle(1 << 22, 1), 0u);
    EXPECT_EQ(WindowListHandle(0, 1), 0u);
    EXPECT_EQ(WindowListHandle(100, 0), 0u);
    EXPECT_EQ(WindowListHandle(100, WINDOW_LIST_MAX_INDEX + 1), 0u);
}

TEST(WindowListWithoutRuntimeFolder, StaysEmpty) {
    const char* saved = getenv("XDG_RUNTIME_DIR");
    std::string kept = saved ? saved : "";
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_FALSE(WindowListOpen());
    EXPECT_EQ(WindowListFind(nullptr, nullptr), 0u);
    setenv("XDG_RUNTIME_DIR", "relative/folder", 1);
    EXPECT_FALSE(WindowListOpen());
    if (saved) setenv("XDG_RUNTIME_DIR", kept.c_str(), 1);
}
}  // namespace
