// The list of Plivox windows on one compositor. Wayland shares no window list between clients,
// so each Plivox process lists its own top-level windows in a folder under $XDG_RUNTIME_DIR named
// after the compositor's socket, and holds a lock while it lives: a list whose lock nobody holds is stale, ignored and removed. Window
// handles carry the owner's process ID, which makes them unique among the session's processes
// and tells where a handle's owner lists it.
#pragma once

#include <cstdint>
#include <string>

// The handle of a process's window number index (1 to WINDOW_LIST_MAX_INDEX); 0 when the
// process ID does not fit.
uint32_t WindowListHandle(int processId, uint32_t index);
constexpr uint32_t WINDOW_LIST_MAX_INDEX = 1023;

// Takes this process's place in the list (folder, lock); false without $XDG_RUNTIME_DIR or
// when the folder cannot be used, after which the list stays empty for this process.
bool WindowListOpen(void);
// Removes this process's entries and gives the lock up.
void WindowListClose(void);
// Lists or unlists a top-level window of this process.
void WindowListAdd(uint32_t handle, const std::string& className, const std::string& title);
void WindowListRemove(uint32_t handle);

// A window of another live Plivox process whose class and title match (either null: any; case
// does not matter), 0 for none. Stale lists met on the way are removed. A search that finds
// nothing keeps the list locked until this process lists a window, waits for events or closes its
// list: the search of another process waits for that (a few seconds at most) and then finds the
// window.
uint32_t WindowListFind(const char* className, const char* title);
// Gives up the lock that a search which found nothing kept, if any: for a window that is not
// listed (a saver in a window of its own), or none made at all. The event loop calls it whenever
// it waits.
void WindowListEndSearch(void);
// True when the handle is listed by another Plivox process that still lives.
bool WindowListIsLive(uint32_t handle);
