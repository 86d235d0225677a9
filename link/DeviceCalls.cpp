#include "DeviceCalls.h"

#include "FloatingPointState.h"
#include "SystemError.h"

#include <type_traits>

namespace tarnwick {

namespace {

// Every call into the device library goes through here. The library may change
// the floating-point unit and leave it so (FloatingPointState.h); the
// program's settings are taken before the call and put back at once after it,
// before the program computes anything, with no exception flag left raised.
// The library also starts with no x87 flag raised: the conversion leaves its
// flags under the program's fully masked word, and a library that loads a
// word of its own unmasking one of them would trap at its first arithmetic.
// No library function returns a floating-point value, so the x87 register
// stack is empty after each by the calling convention; it is made so, since
// values a library leaves there would fill it after a few calls.
template <typename Call> auto callDevice(Call call) {
    const FloatingPointState programs = FloatingPointState::current();
    FloatingPointState::clearX87Exceptions();
    if constexpr (std::is_void_v<decltype(call())>) {
        call();
        FloatingPointState::emptyX87Stack();
        programs.restore();
    } else {
        const auto result = call();
        FloatingPointState::emptyX87Stack();
        programs.restore();
        return result;
    }
}

} // namespace

ConnectOutcome connectDevice(const DeviceLibrary& library, const std::string& host) {
    ConnectOutcome outcome;
    outcome.handle = callDevice([&] {
        platform::clearLastError();
        const std::uint32_t handle = library.connect(host.c_str(), 0);
        // The reason of a failure: read before any other call can overwrite it.
        outcome.lastError = platform::readLastError();
        return handle;
    });
    if (outcome.connected()) {
        outcome.lastError = 0;
    }
    return outcome;
}

void disconnectDevice(const DeviceLibrary& library, std::uint32_t handle) {
    callDevice([&] { library.disconnect(handle); });
}

void writeRange(const DeviceLibrary& library, std::uint32_t handle, const RangeValues& values,
                UpdateOutcome& outcome) {
    const std::uint32_t result = callDevice(
        [&] { return library.setRangeCal(handle, values.range, values.scale, values.offset); });
    outcome.record(values, result, library.codes);
}

UpdateOutcome writeRanges(const DeviceLibrary& library, std::uint32_t handle,
                          std::span<const RangeValues> ranges) {
    UpdateOutcome outcome;
    outcome.writes.reserve(ranges.size());
    for (const RangeValues& values : ranges) {
        writeRange(library, handle, values, outcome);
    }
    return outcome;
}

} // namespace tarnwick
