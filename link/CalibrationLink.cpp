/*
 * Turns window state into device calls and device answers into status text. connect() stores the
 * handle that update() and disconnect() pass on; neither checks it first, so without a connection
 * they call the library with 0.
 */
#include "CalibrationLink.h"

#include "CalibrationValue.h"
#include "ImportedLibrary.h"
#include "RangeTable.h"

namespace tarnwick {

ConnectOutcome CalibrationLink::connect() {
    window_.setConnectVisible(false);
    // The device call below holds this thread until it returns, so the hidden button must be drawn
    // before it.
    window_.repaintNow();
    const ConnectOutcome outcome = connectDevice(importedLibrary(), window_.readHostText());
    DeviceHandle = outcome.handle;
    window_.setStatus(statusText(outcome));
    if (outcome.connected()) {
        window_.setDisconnectVisible(true);
    } else {
        window_.setConnectVisible(true);
    }
    return outcome;
}

void CalibrationLink::disconnect() {
    window_.setDisconnectVisible(false);
    window_.repaintNow();
    disconnectDevice(importedLibrary(), DeviceHandle);
    // Forgotten here so that a later update() cannot send to the closed handle.
    DeviceHandle = 0;
    window_.setConnectVisible(true);
}

UpdateOutcome CalibrationLink::update() {
    UpdateOutcome outcome;
    outcome.writes.reserve(RangeCount);
    for (std::int32_t range = 0; range < RangeCount; ++range) {
        // Offset first: when both texts of a range are bad, the offset's error counts.
        const double offset =
            ConvertCalibrationValue(window_.readOffsetText(range), decimalSeparator_);
        const double scale =
            ConvertCalibrationValue(window_.readScaleText(range), decimalSeparator_);
        // Sent before the next range is converted: a bad text in range 3 throws with 0 to 2
        // already on the device, their outcome lost and the status line unchanged.
        writeRange(importedLibrary(), DeviceHandle, {range, scale, offset}, outcome);
    }
    window_.setStatus(statusText(outcome));
    return outcome;
}

} // namespace tarnwick
