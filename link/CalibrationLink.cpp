#include "CalibrationLink.h"

#include "CalibrationValue.h"
#include "FloatingPointState.h"
#include "LastError.h"
#include "Quorvix.h"
#include "RangeTable.h"

#include <charconv>
#include <type_traits>

namespace tarnwick {

namespace {

constexpr std::string_view ApplicationStatus = "Tarnwick";

// "Error " + unsigned decimal code + source; formatted without the C locale so a
// user's locale cannot group or otherwise change the digits.
std::string errorStatus(std::uint32_t code, std::string_view source) {
    char digits[10];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), code).ptr;
    std::string text = "Error ";
    text.append(digits, end);
    text += source;
    return text;
}

// Every call into the device library goes through here. The library may change
// the floating-point unit and leave it so (FloatingPointState.h); the
// program's settings are taken before the call and put back at once after it,
// before the program computes anything, with no exception flag left raised.
// The library also starts with no x87 flag raised: the conversion leaves its
// flags under the program's fully masked word, and a library that loads a
// word of its own unmasking one of them would trap at its first arithmetic.
template <typename Call> auto callDevice(Call call) {
    const FloatingPointState programs = FloatingPointState::current();
    FloatingPointState::clearX87Exceptions();
    if constexpr (std::is_void_v<decltype(call())>) {
        call();
        programs.restore();
    } else {
        const auto result = call();
        programs.restore();
        return result;
    }
}

} // namespace

void CalibrationLink::connect() {
    window_.setConnectVisible(false);
    window_.repaintNow();
    const std::string host = window_.readHostText();
    std::uint32_t lastError = 0;
    DeviceHandle = callDevice([&] {
        clearLastError();
        const std::uint32_t handle = ConnectA(host.c_str(), 0);
        // The reason of a failure: read before any other call can overwrite it.
        lastError = readLastError();
        return handle;
    });
    if (DeviceHandle != 0) {
        window_.setStatus(ApplicationStatus);
        window_.setDisconnectVisible(true);
    } else {
        window_.setStatus(errorStatus(lastError, " from Connect."));
        window_.setConnectVisible(true);
    }
}

void CalibrationLink::disconnect() {
    window_.setDisconnectVisible(false);
    window_.repaintNow();
    callDevice([&] { Disconnect(DeviceHandle); });
    DeviceHandle = 0;
    window_.setConnectVisible(true);
}

void CalibrationLink::update() {
    std::uint32_t firstError = 0;
    for (std::int32_t range = 0; range < RangeCount; ++range) {
        // Offset first: when both texts of a range are bad, the offset's error counts.
        const double offset =
            ConvertCalibrationValue(window_.readOffsetText(range), decimalSeparator_);
        const double scale =
            ConvertCalibrationValue(window_.readScaleText(range), decimalSeparator_);
        const std::uint32_t result =
            callDevice([&] { return ADC_SetRangeCal(DeviceHandle, range, scale, offset); });
        if (firstError == 0) {
            firstError = result;
        }
    }
    if (firstError == 0) {
        window_.setStatus(ApplicationStatus);
    } else {
        window_.setStatus(errorStatus(firstError, " from ADC_SetRangeCal."));
    }
}

} // namespace tarnwick
