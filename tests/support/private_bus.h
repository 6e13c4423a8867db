// A D-Bus of the test's own: a dbus-daemon on a socket in a fresh folder, with a policy that lets
// any connection own any name and send anything to anyone (as an impostor would try), and sd-bus
// clients of it that own names and send signals.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct sd_bus;

class PrivateBus {
public:
    // Starts the daemon and waits until it accepts connections; ok() is false if it did not.
    PrivateBus();
    ~PrivateBus();
    bool ok() const { return !address_.empty(); }
    // The address to connect to, for DBUS_SYSTEM_BUS_ADDRESS.
    const std::string& address() const { return address_; }
    // Ends the daemon at once, as a crash would.
    void Kill();

private:
    pid_t daemon_ = -1;
    std::string folder_;
    std::string address_;
};

class BusClient {
public:
    explicit BusClient(const std::string& address);
    ~BusClient();
    bool ok() const { return bus_ != nullptr; }
    std::string UniqueName() const;
    bool RequestName(const char* name);
    bool ReleaseName(const char* name);
    // Sends a signal with the arguments of the sd-bus type string (one value each), to every
    // connection whose rules match it, or only to the destination when one is given.
    bool Emit(const char* destination, const char* path, const char* interface, const char* member,
              const char* types, ...);
    // The unique names of every other connection of the bus.
    std::vector<std::string> OtherConnections();
    // Returns once the bus has handled everything this client sent before (a call answered).
    bool Sync();

private:
    sd_bus* bus_ = nullptr;
};
