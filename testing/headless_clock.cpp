// The headless backend's virtual clock: the events scheduled on it, its listeners, and the time
// limit of a run.
#include <algorithm>
#include <map>

#include "platform/user32/user32_internal.h"
#include "testing/headless.h"
#include "testing/headless_internal.h"

namespace {
// Milliseconds of virtual time. It grows only through Advance, which ignores a target at or before
// it, and goes back to 0 only in HeadlessClockReset.
uint64_t now = 0;
uint64_t limit = UINT64_MAX;
bool timedOut = false;
// Makes every key unique, so emplace never drops an event that shares its time with another.
uint64_t sequence = 0;
// Keyed by time, then by order of scheduling.
std::map<std::pair<uint64_t, uint64_t>, std::function<void()>> events;
// These stay registered across HeadlessClockReset, which does not call them either.
std::vector<void (*)(uint64_t)> listeners;

void Advance(uint64_t target) {
    if (target <= now) return;
    now = target;
    for (auto* listener : listeners) listener(now);
}

// Each event leaves the map before it runs, because it may schedule more events. One that it
// schedules for now or earlier still runs in this loop.
void DeliverDueEvents(void) {
    while (!events.empty() && events.begin()->first.first <= now) {
        std::function<void()> event = std::move(events.begin()->second);
        events.erase(events.begin());
        event();
    }
}
}  // namespace

uint64_t HeadlessClockNow(void) { return now; }

void HeadlessClockSchedule(uint64_t atMs, std::function<void()> event) {
    events.emplace(std::make_pair(atMs, sequence++), std::move(event));
}

// One wait may return before its deadline: at time 100, with deadline 500 and an event at 250, the
// clock stops at 250, runs the event and returns true. Callers that need the deadline must wait
// again.
bool HeadlessClockWait(uint64_t deadlineMs) {
    uint64_t target = std::min(deadlineMs, limit);
    if (!events.empty()) target = std::min(target, events.begin()->first.first);
    if (target == UINT64_MAX) return false;  // nothing can ever happen
    Advance(target);
    DeliverDueEvents();
    // The target is capped at the limit, so every further wait ends up here and posts the quit
    // again.
    if (now >= limit) {
        timedOut = true;
        UserPostQuit(0);
    }
    return true;
}

void HeadlessClockSetLimit(uint64_t limitMs) { limit = limitMs; }

void HeadlessClockReset(void) {
    now = 0;
    limit = UINT64_MAX;
    timedOut = false;
    events.clear();
}

void HeadlessOnClockAdvance(void (*listener)(uint64_t nowMs)) {
    if (listener && std::find(listeners.begin(), listeners.end(), listener) == listeners.end()) {
        listeners.push_back(listener);
    }
}

uint64_t HeadlessNowMs(void) { return now; }

// Jumps straight to toMs, so events due on the way all see the final time, whereas waits stop at
// each one. The limit is not checked until the next wait.
void HeadlessAdvanceClock(uint64_t toMs) {
    Advance(toMs);
    DeliverDueEvents();
}

bool HeadlessTimedOut(void) { return timedOut; }

void HeadlessScheduleCall(uint64_t atMs, std::function<void()> call) { HeadlessClockSchedule(atMs, std::move(call)); }
