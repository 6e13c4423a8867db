// logind's PrepareForSleep on the system bus, as WM_POWERBROADCAST for our windows.
//
// The match rule names org.freedesktop.login1 as the sender, so the bus forwards only the
// broadcasts of the connection that owns that name. A signal addressed to us directly reaches us
// whatever the rules say, and sd-bus cannot compare a well-known name with the unique name that a
// message carries, so the sender is checked here as well: against the owner of the name, which
// the bus tells on request and in NameOwnerChanged. Only the bus itself speaks as
// org.freedesktop.DBus, so those answers are taken from nobody else.
#include "platform/backend/logind/logind_power.h"

#include <systemd/sd-bus.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/backend/backend.h"

namespace {
constexpr char LOGIND_NAME[] = "org.freedesktop.login1";
constexpr char LOGIND_PATH[] = "/org/freedesktop/login1";
constexpr char LOGIND_MANAGER[] = "org.freedesktop.login1.Manager";
constexpr char BUS_NAME[] = "org.freedesktop.DBus";
constexpr char BUS_PATH[] = "/org/freedesktop/DBus";
constexpr char OWNER_CHANGES[] =
    "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
    "interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='org.freedesktop.login1'";
// How long opening waits for the bus to confirm the subscriptions, so that a sleep soon after
// the start is not missed; a bus that answers later is still heard.
constexpr uint64_t OPEN_WAIT_US = 250 * 1000;

sd_bus* bus = nullptr;
// The unique name of the connection that owns org.freedesktop.login1; empty while none does or
// the bus has not said.
std::string logindOwner;
bool ownerAnswered = false;
bool queuedPowerMessage = false;

uint64_t NowUs(void) {
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (uint64_t)now.tv_sec * 1000000u + (uint64_t)now.tv_nsec / 1000u;
}

bool SentBy(sd_bus_message* message, const char* name) {
    const char* sender = sd_bus_message_get_sender(message);
    return sender && name[0] && strcmp(sender, name) == 0;
}

int OnNameOwner(sd_bus_message* reply, void*, sd_bus_error*) {
    ownerAnswered = true;
    if (!SentBy(reply, BUS_NAME)) return 0;  // a timeout or a lost connection, made up by sd-bus
    const char* owner = nullptr;
    if (sd_bus_message_is_method_error(reply, nullptr)) logindOwner.clear();  // no owner now
    else if (sd_bus_message_read(reply, "s", &owner) >= 0) logindOwner = owner;
    return 0;
}

int OnOwnerChanged(sd_bus_message* signal, void*, sd_bus_error*) {
    const char *name = nullptr, *previous = nullptr, *owner = nullptr;
    if (!SentBy(signal, BUS_NAME) || sd_bus_message_read(signal, "sss", &name, &previous, &owner) < 0) return 0;
    if (strcmp(name, LOGIND_NAME) == 0) logindOwner = owner;
    return 0;
}

int OnPrepareForSleep(sd_bus_message* signal, void*, sd_bus_error*) {
    int sleeping = 0;
    if (!SentBy(signal, logindOwner.c_str()) || !sd_bus_message_has_signature(signal, "b") ||
        sd_bus_message_read(signal, "b", &sleeping) < 0) {
        return 0;
    }
    LayerBroadcastInput(WM_POWERBROADCAST, sleeping ? PBT_APMSUSPEND : PBT_APMRESUMESUSPEND, 0);
    queuedPowerMessage = true;
    return 0;
}

// The owner is asked after both rules were sent: the bus handles one connection's messages in
// order, so its answer means that both rules are in force.
bool Subscribe(void) {
    return sd_bus_add_match_async(bus, nullptr, OWNER_CHANGES, OnOwnerChanged, nullptr, nullptr) >= 0 &&
           sd_bus_match_signal_async(bus, nullptr, LOGIND_NAME, LOGIND_PATH, LOGIND_MANAGER, "PrepareForSleep",
                                     OnPrepareForSleep, nullptr, nullptr) >= 0 &&
           sd_bus_call_method_async(bus, nullptr, BUS_NAME, BUS_PATH, BUS_NAME, "GetNameOwner", OnNameOwner,
                                    nullptr, "s", LOGIND_NAME) >= 0;
}
}  // namespace

bool LogindPowerOpen(void) {
    if (bus) return true;
    if (sd_bus_open_system(&bus) < 0) {
        bus = nullptr;
        return false;
    }
    if (!Subscribe()) {
        LogindPowerClose();
        return false;
    }
    const uint64_t deadline = NowUs() + OPEN_WAIT_US;
    while (bus && !ownerAnswered) {
        uint64_t now = NowUs();
        if (now >= deadline) break;
        int timeout = (int)((deadline - now + 999) / 1000);
        pollfd entry;
        LogindPowerPollEntry(&entry, &timeout);
        if (entry.fd < 0) break;
        if (poll(&entry, 1, timeout) < 0 && errno != EINTR) break;
        LogindPowerDispatch();
    }
    return bus != nullptr;
}

void LogindPowerClose(void) {
    if (bus) sd_bus_close_unref(bus);
    bus = nullptr;
    logindOwner.clear();
    ownerAnswered = false;
}

void LogindPowerPollEntry(pollfd* entry, int* timeoutMs) {
    *entry = pollfd{-1, 0, 0};
    if (!bus) return;
    int fd = sd_bus_get_fd(bus);
    int events = sd_bus_get_events(bus);
    if (fd < 0 || events < 0) return;
    *entry = pollfd{fd, (short)events, 0};
    uint64_t due = UINT64_MAX;
    if (sd_bus_get_timeout(bus, &due) < 0 || due == UINT64_MAX) return;
    uint64_t now = NowUs();
    int wait = due <= now ? 0 : (int)std::min<uint64_t>((due - now + 999) / 1000, INT_MAX);
    if (*timeoutMs < 0 || wait < *timeoutMs) *timeoutMs = wait;
}

bool LogindPowerDispatch(void) {
    if (!bus) return false;
    queuedPowerMessage = false;
    int result;
    do {
        result = sd_bus_process(bus, nullptr);
    } while (result > 0);
    if (result < 0 || sd_bus_is_open(bus) <= 0) LogindPowerClose();
    return queuedPowerMessage;
}
