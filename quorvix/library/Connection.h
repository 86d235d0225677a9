// One open, greeted connection to the device, and the exchange of a write
// request for its reply on it.
#pragma once

#include "Socket.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace quorvix {

class Connection {
public:
    // Takes the number of the first request from the system's random source.
    // Throws net::ConnectError when that fails.
    explicit Connection(net::Socket socket);
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Sends one write request and waits for its reply. Returns the device's
    // status or one of the library's Error* codes. Calls are served one at a
    // time, in the order they take the lock.
    std::uint32_t setRangeCal(std::int32_t range, double scale, double offset);

    // Ends the connection for good, from any thread. Calls waiting for their
    // turn return ErrorNoConnection without sending; a call in the middle of
    // its exchange returns at once with ErrorConnectionLost. Nothing is sent
    // once this has returned.
    void close();

private:
    // Closes the stream after a fault; later calls fail at once.
    std::uint32_t breakWith(std::uint32_t code);

    // Requests on one connection must not interleave on the stream.
    std::mutex requestMutex_;
    net::Socket socket_;
    std::atomic<bool> closed_{false};
    // Guarded by requestMutex_.
    bool broken_ = false;
    // The number of the next request, which its reply must carry. It starts
    // where no device can foresee, so a reply sent before its request cannot
    // name it. Guarded by requestMutex_.
    std::uint32_t nextNumber_;
};

} // namespace quorvix
