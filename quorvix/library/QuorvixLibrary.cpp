// The library's exports: each turns the C call into the pieces behind it and
// their outcome into the documented result.
#include "QuorvixLibrary.h"

#include "DeviceConnect.h"
#include "HandleTable.h"
#include "QuorvixWire.h"

#include <chrono>
#include <memory>
#include <new>
#include <string>

using namespace quorvix;

extern "C" {

std::uint32_t QUORVIX_CALL ConnectA(const char* host, std::int32_t /*reserved*/) {
    try {
        const ConnectTimeouts timeouts{std::chrono::milliseconds(ConnectTimeoutMs),
                                       std::chrono::milliseconds(GreetingTimeoutMs),
                                       std::chrono::milliseconds(ReplyTimeoutMs)};
        auto connection = std::make_shared<Connection>(connectDevice(host, timeouts));
        return HandleTable::instance().add(std::move(connection));
    } catch (const net::ConnectError& error) {
        net::setLastError(error.failure);
    } catch (const std::bad_alloc&) {
        net::setLastError(net::Failure::OutOfMemory);
    } catch (...) {
        net::setLastError(net::Failure::Other);
    }
    return 0;
}

void QUORVIX_CALL Disconnect(std::uint32_t handle) {
    // A call in progress keeps the connection object alive until it returns;
    // closing it here makes sure that no call sends on it any more.
    if (const auto connection = HandleTable::instance().remove(handle)) {
        connection->close();
    }
}

std::uint32_t QUORVIX_CALL ADC_SetRangeCal(std::uint32_t handle, std::int32_t range, double scale,
                                           double offset) {
    const auto connection = handle == 0 ? nullptr : HandleTable::instance().find(handle);
    if (!connection) {
        return ErrorNoConnection;
    }
    if (range < 0 || range >= wire::RangeCount) {
        return ErrorBadRange;
    }
    return connection->setRangeCal(range, scale, offset);
}

const char* QUORVIX_CALL quorvix_strerror(std::uint32_t code) {
    switch (code) {
    case wire::StatusOk:
        return "success";
    case ErrorNoConnection:
        return "no such connection";
    case ErrorBadRange: {
        static const std::string text =
            "range outside 0 to " + std::to_string(wire::RangeCount - 1);
        return text.c_str();
    }
    case ErrorConnectionLost:
        return "connection lost";
    case ErrorTimeout:
        return "no reply from the device in time";
    case ErrorBadReply:
        return "malformed reply from the device";
    case ErrorUnpassableStatus:
        return "device error with a status among the library's codes";
    default:
        return "device error";
    }
}

const char* QUORVIX_CALL quorvix_stand_in() {
    return "tarnwick stand-in";
}
}
