// A device played by the test itself on a loopback port, for what quorvix-sim
// will not do: it greets a client, takes one write request, sends only the
// first bytes of the reply to it, and then holds the connection open, ends it,
// or resets it; then it serves the next client the same way, as many as it
// was told. It keeps the number of each request it took, as the wire carried
// it. The same code serves the Linux tests and, over Winsock, the tests of
// Quorvix.dll under Wine.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarnwick {

class ScriptedDevice {
public:
    enum class Then {
        Hold,  // keep the connection open until the device is destroyed
        Close, // an orderly end (FIN)
        Reset, // an abortive end (RST)
    };

    // How long the device waits after its part of the reply before it closes
    // or resets: time for the client to read that part and wait for the rest.
    static constexpr std::chrono::milliseconds EndDelay{100};

    // Listens at once; serves the first `clients` clients that connect, one
    // after the other (each after the one before has ended, so only the last
    // may be held). Throws std::runtime_error when no loopback port can be
    // had.
    ScriptedDevice(std::size_t replyBytes, Then then, int clients = 1);
    ~ScriptedDevice();
    ScriptedDevice(const ScriptedDevice&) = delete;
    ScriptedDevice& operator=(const ScriptedDevice&) = delete;

    // "127.0.0.1:<port>", as ConnectA takes it.
    std::string hostText() const { return "127.0.0.1:" + std::to_string(port_); }

    // Waits until the part of the reply has gone out; false if it did not
    // within `timeout`.
    bool waitUntilReplied(std::chrono::milliseconds timeout);

    // The numbers of the write requests taken so far, one per client, in
    // order.
    std::vector<std::uint32_t> requestNumbers();

private:
    void serve();
    // Serves one client to its end; false when the device stops first.
    bool serveOne();
    // Waits for `socket` to be readable, giving up when the device stops.
    bool readable(std::uintptr_t socket);
    void closeSocket(std::uintptr_t socket, bool reset);

    std::size_t replyBytes_;
    Then then_;
    int clients_;
    std::uintptr_t listener_;
    std::uint16_t port_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool replied_ = false;
    std::vector<std::uint32_t> numbers_;
    bool stopping_ = false;
    std::thread server_;
};

} // namespace tarnwick
