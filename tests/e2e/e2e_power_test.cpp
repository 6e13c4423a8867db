// The real plivox on an Xvfb with a system bus of the test's own: logind's sleep and wake signals
// end the full-screen saver as power events do, and an impostor's do not.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/x11_session.h"
#include "tests/support/private_bus.h"

namespace {
constexpr char LOGIND[] = "org.freedesktop.login1";
constexpr char LOGIND_PATH[] = "/org/freedesktop/login1";
constexpr char MANAGER[] = "org.freedesktop.login1.Manager";
constexpr char SLEEP[] = "PrepareForSleep";
constexpr int START_MS = 5000;
constexpr int CLOSE_MS = 1000;
constexpr int SETTLE_MS = 500;

struct PowerOnXvfb : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(server.ok()) << "Xvfb did not start";
        ASSERT_TRUE(bus.ok()) << "dbus-daemon did not start";
        ASSERT_TRUE(logind.RequestName(LOGIND));
    }
    // The saver in full screen, its first window shown; the bus connects before any window.
    void StartSaver(const std::vector<std::string>& arguments) {
        saver = std::make_unique<PlivoxProcess>(server.name(), arguments,
                                                std::vector<std::string>{"DBUS_SYSTEM_BUS_ADDRESS=" + bus.address()});
        ASSERT_TRUE(WaitUntil([&] { return !FindWindows(server.display(), "WindowsScreenSaverClass", nullptr).empty(); },
                              START_MS))
            << saver->Stderr();
    }

    XvfbSession server{320, 240};
    PrivateBus bus;
    BusClient logind{bus.address()};
    std::unique_ptr<PlivoxProcess> saver;
};

TEST_F(PowerOnXvfb, SleepAndWakeEachEndTheFullScreenSaver) {
    for (int sleeping : {1, 0}) {
        SCOPED_TRACE(sleeping ? "sleep" : "wake");
        StartSaver({"/s"});
        ASSERT_TRUE(logind.Emit(nullptr, LOGIND_PATH, MANAGER, SLEEP, "b", sleeping));
        EXPECT_EQ(saver->WaitExit(CLOSE_MS), 0) << saver->Stderr();
    }
}

TEST_F(PowerOnXvfb, AnImpostorsSleepSignalsLeaveItRunning) {
    StartSaver({"/s"});
    BusClient impostor(bus.address());
    ASSERT_TRUE(impostor.ok());
    EXPECT_TRUE(impostor.Emit(nullptr, LOGIND_PATH, MANAGER, SLEEP, "b", 1));
    for (const std::string& name : impostor.OtherConnections())
        EXPECT_TRUE(impostor.Emit(name.c_str(), LOGIND_PATH, MANAGER, SLEEP, "b", 1));
    EXPECT_EQ(saver->WaitExit(SETTLE_MS), -1) << "an impostor ended the saver";
    // It was listening all along: the owner's signal ends it.
    ASSERT_TRUE(logind.Emit(nullptr, LOGIND_PATH, MANAGER, SLEEP, "b", 1));
    EXPECT_EQ(saver->WaitExit(CLOSE_MS), 0) << saver->Stderr();
}
}  // namespace
