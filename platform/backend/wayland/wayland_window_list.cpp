// The window list on disk, one per compositor: the folder $XDG_RUNTIME_DIR/plivox-windows/DISPLAY
// (ours, mode 0700; DISPLAY names the compositor's socket, see DisplayKey) holds for each
// process PID a file PID.lock, locked with flock by its owner for as long as it lives,
// and PID.list, one line per window: the handle in hexadecimal, the class and the title,
// separated by tabs, with tab, newline and backslash escaped. The list is written whole into a
// temporary file and renamed over the old one, so a reader sees one version or the other.
// Anything in the folder that is not a regular file (a FIFO, a device) is passed over unread: no
// open blocks. A search and the listing of the window that follows it are one step under the
// folder's lock (flock on the folder itself), so that of savers started together one finds
// another's window.
#include "platform/backend/wayland/wayland_window_list.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
constexpr int INDEX_BITS = 10;
constexpr int PROCESS_BITS = 32 - INDEX_BITS;
constexpr size_t LARGEST_LIST = 1 << 20;
// How long a search waits for the folder's lock, which another process holds from its search
// that found nothing to the listing of its window (the compositor's first configure, at most
// about 2 s, lies in between). Past this the search goes ahead without it.
constexpr int SEARCH_LOCK_WAIT_MS = 5000;
constexpr int SEARCH_LOCK_POLL_MS = 10;

struct ListedWindow {
    uint32_t handle;
    std::string className, title;
};

struct WindowList {
    bool open;
    std::string folder;
    int lockFd;
    int folderFd;      // flock of the whole folder: a search and the listing after it
    bool holdsFolder;  // a search found nothing; held until this process lists a window or waits
    std::vector<ListedWindow> own;
};
WindowList list = {false, "", -1, -1, false, {}};

std::string PathOf(int processId, const char* suffix) {
    return list.folder + "/" + std::to_string(processId) + suffix;
}

int ProcessOfHandle(uint32_t handle) { return (int)(handle >> INDEX_BITS); }

std::string Escaped(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        switch (c) {
        case '\t': escaped += "\\t"; break;
        case '\n': escaped += "\\n"; break;
        case '\\': escaped += "\\\\"; break;
        default: escaped += c; break;
        }
    }
    return escaped;
}

std::string Unescaped(const std::string& text) {
    std::string plain;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            plain += text[i];
            continue;
        }
        char next = text[++i];
        plain += next == 't' ? '\t' : next == 'n' ? '\n' : next;
    }
    return plain;
}

// The folder exists, is a folder and is ours (it sits in the user's private runtime folder, but
// the check costs nothing).
bool UsableFolder(const std::string& folder) {
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat status;
    return lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == geteuid();
}

// True when the open file is still the one the path names (nobody removed it meanwhile).
bool StillNamed(int fd, const std::string& path) {
    struct stat opened, named;
    return fstat(fd, &opened) == 0 && lstat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

// Opens without blocking (O_NONBLOCK: a FIFO would wait for a writer); false for anything but a
// regular file.
int OpenRegularFile(const std::string& path, int flags) {
    int fd = open(path.c_str(), flags | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

bool ReadWhole(const std::string& path, std::string* text) {
    int fd = OpenRegularFile(path, O_RDONLY);
    if (fd < 0) return false;
    text->clear();
    char chunk[4096];
    ssize_t got;
    while ((got = read(fd, chunk, sizeof chunk)) > 0 && text->size() < LARGEST_LIST) text->append(chunk, (size_t)got);
    close(fd);
    return got == 0;
}

std::vector<ListedWindow> ParseList(const std::string& text) {
    std::vector<ListedWindow> windows;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) break;  // a line without its end is not a whole entry
        std::string line = text.substr(start, end - start);
        start = end + 1;
        size_t firstTab = line.find('\t');
        size_t secondTab = firstTab == std::string::npos ? firstTab : line.find('\t', firstTab + 1);
        if (secondTab == std::string::npos) continue;
        char* parsedEnd = nullptr;
        std::string number = line.substr(0, firstTab);
        unsigned long handle = strtoul(number.c_str(), &parsedEnd, 16);
        if (number.empty() || *parsedEnd != '\0' || handle == 0 || handle > 0xFFFFFFFFul) continue;
        windows.push_back({(uint32_t)handle, Unescaped(line.substr(firstTab + 1, secondTab - firstTab - 1)),
                           Unescaped(line.substr(secondTab + 1))});
    }
    return windows;
}

void WriteOwnList(void) {
    if (!list.open) return;
    std::string text;
    for (const ListedWindow& window : list.own) {
        char handle[16];
        snprintf(handle, sizeof handle, "%x", window.handle);
        text += std::string(handle) + "\t" + Escaped(window.className) + "\t" + Escaped(window.title) + "\n";
    }
    std::string path = PathOf(getpid(), ".list");
    std::string temporary = path + ".new";
    // Whatever is left under the temporary name (a file of a run that ended between writing and
    // renaming, or something planted) goes; the new file is made afresh, never opened.
    unlink(temporary.c_str());
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    bool written = write(fd, text.data(), text.size()) == (ssize_t)text.size();
    close(fd);
    if (!written || rename(temporary.c_str(), path.c_str()) != 0) unlink(temporary.c_str());
}

// The owner of a lock file lives while it holds the lock. A lock nobody holds is stale: it and
// its list are removed, under the lock so that two cleaners do not race.
bool OwnerLives(int processId) {
    std::string lockPath = PathOf(processId, ".lock");
    int fd = OpenRegularFile(lockPath, O_RDWR);
    if (fd < 0) {
        // A list without a lock is left by an owner that died between the two removals.
        unlink(PathOf(processId, ".list").c_str());
        return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return errno == EWOULDBLOCK;
    }
    if (StillNamed(fd, lockPath)) {
        unlink(PathOf(processId, ".list").c_str());
        unlink(PathOf(processId, ".list.new").c_str());
        unlink(lockPath.c_str());
    }
    close(fd);
    return false;
}

// The process IDs of every other process that has a lock or a list in the folder.
std::vector<int> OtherProcesses(void) {
    std::vector<int> found;
    DIR* folder = opendir(list.folder.c_str());
    if (!folder) return found;
    while (dirent* entry = readdir(folder)) {
        char* end = nullptr;
        long processId = strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || processId <= 0 || processId == getpid()) continue;
        if (strcmp(end, ".lock") != 0 && strcmp(end, ".list") != 0) continue;
        bool seen = false;
        for (int known : found) seen = seen || known == processId;
        if (!seen) found.push_back((int)processId);
    }
    closedir(folder);
    return found;
}

std::vector<ListedWindow> ListOf(int processId) {
    std::string text;
    if (!ReadWhole(PathOf(processId, ".list"), &text)) return {};
    std::vector<ListedWindow> windows = ParseList(text);
    // A handle belongs to the process whose number it carries; other lines are not believed.
    std::erase_if(windows, [processId](const ListedWindow& w) { return ProcessOfHandle(w.handle) != processId; });
    return windows;
}

// The name of the compositor's socket as a file name: its path as the client library finds it
// (WAYLAND_DISPLAY, absolute or in the runtime folder, wayland-0 when unset), relative to the
// runtime folder when it lies there, with '%', '/' and a leading '.' written as %25, %2F and %2E
// (no key is "." or "..").
std::string DisplayKey(const std::string& runtime) {
    const char* display = getenv("WAYLAND_DISPLAY");
    std::string path = display && display[0] ? display : "wayland-0";
    if (path[0] != '/') path = runtime + "/" + path;
    std::string prefix = runtime + "/";
    if (path.compare(0, prefix.size(), prefix) == 0) path.erase(0, prefix.size());
    std::string key;
    for (char c : path) {
        key += c == '%' ? "%25" : c == '/' ? "%2F" : c == '.' && key.empty() ? "%2E" : std::string(1, c);
    }
    return key;
}

bool Matches(const std::string& text, const char* wanted) { return !wanted || strcasecmp(text.c_str(), wanted) == 0; }

// Takes the folder's lock, waiting at most SEARCH_LOCK_WAIT_MS for a process that holds it.
void TakeFolderLock(void) {
    if (list.holdsFolder || list.folderFd < 0) return;
    for (int waited = 0; waited < SEARCH_LOCK_WAIT_MS; waited += SEARCH_LOCK_POLL_MS) {
        if (flock(list.folderFd, LOCK_EX | LOCK_NB) == 0) {
            list.holdsFolder = true;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) return;
        usleep(SEARCH_LOCK_POLL_MS * 1000);
    }
}

void ReleaseFolderLock(void) {
    if (!list.holdsFolder) return;
    flock(list.folderFd, LOCK_UN);
    list.holdsFolder = false;
}

void CloseFolder(void) {
    if (list.folderFd >= 0) close(list.folderFd);
    list.folderFd = -1;
    list.holdsFolder = false;
}
}  // namespace

uint32_t WindowListHandle(int processId, uint32_t index) {
    if (processId <= 0 || processId >= (1 << PROCESS_BITS) || index == 0 || index > WINDOW_LIST_MAX_INDEX) return 0;
    return (uint32_t)processId << INDEX_BITS | index;
}

bool WindowListOpen(void) {
    if (list.open) return true;
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (!runtime || runtime[0] != '/') return false;
    std::string lists = std::string(runtime) + "/plivox-windows";
    list.folder = lists + "/" + DisplayKey(runtime);
    if (!UsableFolder(lists) || !UsableFolder(list.folder)) return false;
    list.folderFd = open(list.folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    std::string lockPath = PathOf(getpid(), ".lock");
    // A cleaner may remove the file between its creation and the lock; then it is made again.
    for (int attempt = 0; attempt < 5; attempt++) {
        int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) break;
        if (flock(fd, LOCK_EX) == 0 && StillNamed(fd, lockPath)) {
            list.lockFd = fd;
            list.open = true;
            list.own.clear();
            WriteOwnList();
            return true;
        }
        close(fd);
    }
    CloseFolder();
    return false;
}

void WindowListClose(void) {
    if (!list.open) return;
    unlink(PathOf(getpid(), ".list").c_str());
    unlink(PathOf(getpid(), ".lock").c_str());
    close(list.lockFd);
    list.lockFd = -1;
    CloseFolder();
    list.open = false;
    list.own.clear();
}

void WindowListAdd(uint32_t handle, const std::string& className, const std::string& title) {
    if (!list.open) return;
    list.own.push_back({handle, className, title});
    WriteOwnList();
    ReleaseFolderLock();
}

void WindowListRemove(uint32_t handle) {
    if (!list.open) return;
    size_t before = list.own.size();
    std::erase_if(list.own, [handle](const ListedWindow& w) { return w.handle == handle; });
    if (list.own.size() != before) WriteOwnList();
}

uint32_t WindowListFind(const char* className, const char* title) {
    if (!list.open) return 0;
    TakeFolderLock();
    for (int processId : OtherProcesses()) {
        if (!OwnerLives(processId)) continue;
        for (const ListedWindow& window : ListOf(processId)) {
            if (Matches(window.className, className) && Matches(window.title, title)) {
                ReleaseFolderLock();
                return window.handle;
            }
        }
    }
    // Kept until this process lists the window it may now make (or waits for events, or closes
    // its list): a search of another process meanwhile waits, and then finds that window.
    return 0;
}

void WindowListEndSearch(void) { ReleaseFolderLock(); }

bool WindowListIsLive(uint32_t handle) {
    int processId = ProcessOfHandle(handle);
    if (!list.open || handle == 0 || processId == getpid()) return false;
    std::vector<ListedWindow> windows = ListOf(processId);
    bool listed = false;
    for (const ListedWindow& window : windows) listed = listed || window.handle == handle;
    return listed && OwnerLives(processId);
}
