// logind's sleep signal on a system bus of the test's own: what becomes WM_POWERBROADCAST for our
// root windows, what is ignored (every sender but the owner of org.freedesktop.login1, whether it
// broadcasts or sends to us directly, and the owner's other signals), an owner that changes, no
// bus at all, and a bus that goes away.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <string>
#include <vector>

#include "platform/backend/logind/logind_power.h"
#include "platform/win32.h"
#include "testing/headless.h"
#include "tests/support/private_bus.h"

namespace {
constexpr char LOGIND[] = "org.freedesktop.login1";
constexpr char LOGIND_PATH[] = "/org/freedesktop/login1";
constexpr char MANAGER[] = "org.freedesktop.login1.Manager";
constexpr char SLEEP[] = "PrepareForSleep";
constexpr char BUS_ADDRESS_VARIABLE[] = "DBUS_SYSTEM_BUS_ADDRESS";
constexpr int WAIT_MS = 5000;

uint64_t NowMs(void) {
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (uint64_t)now.tv_sec * 1000 + (uint64_t)now.tv_nsec / 1000000;
}

// Polls and dispatches the bus connection as an event loop does, until a dispatch queues a power
// message (true) or the connection is gone or timeoutMs pass (false).
bool DispatchUntilQueued(int timeoutMs) {
    const uint64_t deadline = NowMs() + timeoutMs;
    for (;;) {
        if (LogindPowerDispatch()) return true;
        uint64_t now = NowMs();
        if (now >= deadline) return false;
        int timeout = (int)(deadline - now);
        pollfd entry;
        LogindPowerPollEntry(&entry, &timeout);
        if (entry.fd < 0) return false;
        poll(&entry, 1, timeout);
    }
}

class LogindPowerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bus.ok()) << "dbus-daemon did not start";
        HeadlessReset();
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.lpszClassName = "PowerTest";
        ASSERT_NE(RegisterClassA(&windowClass), 0);
        window = CreateWindowExA(0, "PowerTest", "", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr,
                                 nullptr, nullptr);
        child = CreateWindowExA(0, "PowerTest", "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, window, nullptr, nullptr,
                                nullptr);
        ASSERT_NE(child, nullptr);
        setenv(BUS_ADDRESS_VARIABLE, bus.address().c_str(), 1);
        ASSERT_TRUE(logind.RequestName(LOGIND));
    }
    void TearDown() override {
        LogindPowerClose();
        unsetenv(BUS_ADDRESS_VARIABLE);
    }

    // The wParam of every WM_POWERBROADCAST queued so far; each went to the top-level window.
    std::vector<WPARAM> TakePowerBroadcasts() {
        std::vector<WPARAM> events;
        MSG msg;
        while (PeekMessageA(&msg, nullptr, WM_POWERBROADCAST, WM_POWERBROADCAST, PM_REMOVE)) {
            EXPECT_EQ(msg.hwnd, window);
            events.push_back(msg.wParam);
        }
        return events;
    }

    PrivateBus bus;
    BusClient logind{bus.address()};
    HWND window = nullptr;
    HWND child = nullptr;
};

TEST_F(LogindPowerTest, SleepAndWakeBecomePowerBroadcastsToOurRootWindows) {
    ASSERT_TRUE(LogindPowerOpen());
    ASSERT_TRUE(logind.Emit(nullptr, LOGIND_PATH, MANAGER, SLEEP, "b", 1));
    ASSERT_TRUE(logind.Emit(nullptr, LOGIND_PATH, MANAGER, SLEEP, "b", 0));
    std::vector<WPARAM> events;
    while (events.size() < 2 && DispatchUntilQueued(WAIT_MS)) {
        for (WPARAM event : TakePowerBroadcasts()) events.push_back(event);
    }
    EXPECT_EQ(events, (std::vector<WPARAM>{PBT_APMSUSPEND, PBT_APMRESUMESUSPEND}));
}

// Everything an impostor can send, broadcast and to every connection directly (a made-up hand-over
// of the name among it), then the owner's signals that are not the sleep signal; the owner's
// last signal is the only one heard. The bus keeps each sender's order, and the impostor's
// messages were handled before the owner sends.
TEST_F(LogindPowerTest, OnlyTheOwnerOfTheLogindNameIsHeard) {
    ASSERT_TRUE(LogindPowerOpen());
    BusClient impostor(bus.address());
    ASSERT_TRUE(impostor.ok());
    std::vector<std::string> everyone = impostor.OtherConnections();
    ASSERT_GE(everyone.size(), 2u);  // the owner and the module at least
    EXPECT_TRUE(impostor.Emit(nullptr, LOGIND_PATH, MANAGER, SLEEP, "b", 1));
    for (const std::string& name : everyone) {
        EXPECT_TRUE(impostor.Emit(name.c_str(), LOGIND_PATH, MANAGER, SLEEP, "b", 1));
        EXPECT_TRUE(impostor.Emit(name.c_str(), "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameOwnerChanged",
                                  "sss", LOGIND, logind.UniqueName().c_str(), impostor.UniqueName().c_str()));
        EXPECT_TRUE(impostor.Emit(name.c_str(), LOGIND_PATH, MANAGER, SLEEP, "b", 1));
    }
    ASSERT_TRUE(impostor.Sync());

    EXPECT_TRUE(logind.Emit(nullptr, "/org/freedesktop/login1/session/self", MANAGER, SLEEP, "b", 1));
    EXPECT_TRUE(logind.Emit(nullptr, LOGIND_PATH, "org.freedesktop.login1.Session", SLEEP, "b", 1));
    EXPECT_TRUE(logind.Emit(nullptr, LOGIND_PATH, MANAGER, "PrepareForShutdown", "b", 1));
    EXPECT_TRUE(logind.Emit(nullptr, LOGIND_PATH, MANAGER, SLEEP, "s", "true"));
    EXPECT_TRUE(logind.Emit(nullptr, LOGIND_PATH, MANAGER, SLEEP, "bb", 1, 1));
    EXPECT_TRUE(logind.Emit(nullptr, LOGIND_PATH, MANAGER, SLEEP, "b", 0));
    ASSERT_TRUE(DispatchUntilQueued(WAIT_MS));
    EXPECT_EQ(TakePowerBroadcasts(), (std::vector<WPARAM>{PBT_APMRESUMESUSPEND}));
}

// logind restarts: the name goes to a new connection after the module has started listening,
// and the old one is an impostor from then on.
TEST_F(LogindPowerTest, TheNameFollowsItsOwner) {
    ASSERT_TRUE(LogindPowerOpen());
    ASSERT_TRUE(logind.ReleaseName(LOGIND));
    BusClient successor(bus.address());
    ASSERT_TRUE(successor.RequestName(LOGIND));
    EXPECT_TRUE(logind.Emit(nullptr, LOGIND_PATH, MANAGER, SLEEP, "b", 1));
    for (const std::string& name : logind.OtherConnections())
        EXPECT_TRUE(logind.Emit(name.c_str(), LOGIND_PATH, MANAGER, SLEEP, "b", 1));
    ASSERT_TRUE(logind.Sync());
    EXPECT_TRUE(successor.Emit(nullptr, LOGIND_PATH, MANAGER, SLEEP, "b", 0));
    ASSERT_TRUE(DispatchUntilQueued(WAIT_MS));
    EXPECT_EQ(TakePowerBroadcasts(), (std::vector<WPARAM>{PBT_APMRESUMESUSPEND}));
}

TEST_F(LogindPowerTest, ABusThatGoesAwayIsLetGo) {
    ASSERT_TRUE(LogindPowerOpen());
    bus.Kill();
    EXPECT_FALSE(DispatchUntilQueued(WAIT_MS));
    pollfd entry;
    int timeout = -1;
    LogindPowerPollEntry(&entry, &timeout);
    EXPECT_EQ(entry.fd, -1) << "the connection is still polled";
    EXPECT_EQ(timeout, -1);
    EXPECT_TRUE(TakePowerBroadcasts().empty());
}

TEST(LogindPowerWithoutBus, NoSystemBusMeansNothingToPoll) {
    for (const char* address : {"unix:path=/nonexistent/plivox/socket", "no address at all"}) {
        SCOPED_TRACE(address);
        setenv(BUS_ADDRESS_VARIABLE, address, 1);
        EXPECT_FALSE(LogindPowerOpen());
        pollfd entry;
        int timeout = 70;
        LogindPowerPollEntry(&entry, &timeout);
        EXPECT_EQ(entry.fd, -1);
        EXPECT_EQ(timeout, 70);
        EXPECT_FALSE(LogindPowerDispatch());
    }
    unsetenv(BUS_ADDRESS_VARIABLE);
}
}  // namespace
