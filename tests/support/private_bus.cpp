// The test's own dbus-daemon and its sd-bus clients.
#include "tests/support/private_bus.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <filesystem>
#include <fstream>

extern char** environ;

namespace {
constexpr int START_MS = 5000;
constexpr char BUS_NAME[] = "org.freedesktop.DBus";
constexpr char BUS_PATH[] = "/org/freedesktop/DBus";

// Reads the line that dbus-daemon writes to --print-address once it listens.
std::string ReadAddress(int fd) {
    std::string line;
    for (;;) {
        pollfd source = {fd, POLLIN, 0};
        if (poll(&source, 1, START_MS) <= 0) return "";
        char c;
        if (read(fd, &c, 1) != 1) return "";
        if (c == '\n') return line;
        line += c;
    }
}
}  // namespace

PrivateBus::PrivateBus() {
    char pattern[] = "/tmp/plivox-bus-XXXXXX";
    if (!mkdtemp(pattern)) return;
    folder_ = pattern;
    // Clients of other users reach the socket too (the Wayland tests run the saver as nobody).
    chmod(folder_.c_str(), 0755);
    const std::string config = folder_ + "/bus.conf";
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig>\n"
                             "  <listen>unix:path="
                          << folder_
                          << "/socket</listen>\n"
                             "  <auth>EXTERNAL</auth>\n"
                             "  <policy context=\"default\">\n"
                             "    <allow user=\"*\"/>\n"
                             "    <allow own=\"*\"/>\n"
                             "    <allow send_destination=\"*\"/>\n"
                             "    <allow receive_sender=\"*\"/>\n"
                             "  </policy>\n"
                             "</busconfig>\n";
    int fds[2];
    if (pipe(fds) != 0) return;
    std::string configOption = "--config-file=" + config;
    std::string addressOption = "--print-address=" + std::to_string(fds[1]);
    char program[] = "dbus-daemon", noFork[] = "--nofork", noPidFile[] = "--nopidfile";
    char* argv[] = {program, configOption.data(), noFork, noPidFile, addressOption.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    int spawned = posix_spawnp(&daemon_, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) daemon_ = -1;
    if (daemon_ > 0) address_ = ReadAddress(fds[0]);
    close(fds[0]);
}

PrivateBus::~PrivateBus() {
    Kill();
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
}

void PrivateBus::Kill() {
    if (daemon_ <= 0) return;
    kill(daemon_, SIGKILL);
    waitpid(daemon_, nullptr, 0);
    daemon_ = -1;
}

BusClient::BusClient(const std::string& address) {
    sd_bus* bus = nullptr;
    if (sd_bus_new(&bus) < 0) return;
    if (sd_bus_set_address(bus, address.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 || sd_bus_start(bus) < 0) {
        sd_bus_unref(bus);
        return;
    }
    bus_ = bus;
    if (!Sync()) {  // the Hello answered: the unique name is known
        sd_bus_close_unref(bus_);
        bus_ = nullptr;
    }
}

BusClient::~BusClient() {
    if (bus_) sd_bus_flush_close_unref(bus_);
}

std::string BusClient::UniqueName() const {
    const char* name = nullptr;
    return bus_ && sd_bus_get_unique_name(bus_, &name) >= 0 ? name : "";
}

bool BusClient::RequestName(const char* name) { return bus_ && sd_bus_request_name(bus_, name, 0) >= 0; }

bool BusClient::ReleaseName(const char* name) { return bus_ && sd_bus_release_name(bus_, name) >= 0; }

bool BusClient::Emit(const char* destination, const char* path, const char* interface, const char* member,
                     const char* types, ...) {
    if (!bus_) return false;
    sd_bus_message* signal = nullptr;
    if (sd_bus_message_new_signal(bus_, &signal, path, interface, member) < 0) return false;
    va_list values;
    va_start(values, types);
    int appended = sd_bus_message_appendv(signal, types, values);
    va_end(values);
    bool sent = appended >= 0 && (!destination || sd_bus_message_set_destination(signal, destination) >= 0) &&
                sd_bus_send(bus_, signal, nullptr) >= 0 && sd_bus_flush(bus_) >= 0;
    sd_bus_message_unref(signal);
    return sent;
}

std::vector<std::string> BusClient::OtherConnections() {
    std::vector<std::string> names;
    sd_bus_message* reply = nullptr;
    if (!bus_ || sd_bus_call_method(bus_, BUS_NAME, BUS_PATH, BUS_NAME, "ListNames", nullptr, &reply, "") < 0)
        return names;
    const std::string self = UniqueName();
    if (sd_bus_message_enter_container(reply, 'a', "s") >= 0) {
        const char* name = nullptr;
        while (sd_bus_message_read(reply, "s", &name) > 0) {
            if (name[0] == ':' && self != name) names.push_back(name);
        }
    }
    sd_bus_message_unref(reply);
    return names;
}

bool BusClient::Sync() {
    sd_bus_message* reply = nullptr;
    if (!bus_ || sd_bus_call_method(bus_, BUS_NAME, BUS_PATH, BUS_NAME, "GetId", nullptr, &reply, "") < 0) return false;
    sd_bus_message_unref(reply);
    return true;
}
