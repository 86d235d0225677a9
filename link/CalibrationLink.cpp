/*
 * Carries out the window's three actions around one stored handle: connect sets it, update and
 * disconnect pass it to the device library. Connect and disconnect hide their button and repaint
 * before the library call, then show whichever button fits the result. Update reads, converts and
 * sends one range at a time.
 */
#include "CalibrationLink.h"

#include "CalibrationValue.h"
#include "ImportedLibrary.h"
#include "RangeTable.h"

namespace tarnwick {

ConnectOutcome CalibrationLink::connect() {
    window_.setConnectVisible(false);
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
    DeviceHandle = 0;
    window_.setConnectVisible(true);
}

UpdateOutcome CalibrationLink::update() {
    // run refers to the member, so progress survives a throw: a bad offset in range 3 leaves
    // entries and values for ranges 0 to 2.
    lastUpdate_ = UpdateRun{};
    UpdateRun& run = lastUpdate_;
    run.entries.reserve(RangeCount);
    run.values.reserve(RangeCount);
    run.outcome.writes.reserve(RangeCount);
    const auto convert = [&](std::int32_t range, bool offset, const std::string& text) {
        try {
            return ConvertCalibrationValue(text, decimalSeparator_);
        } catch (const std::exception& error) {
            // Notes the failing text, then rethrows the same exception with its type intact.
            run.stop = StoppedEntry{range, offset, text, messageOf(error)};
            throw;
        }
    };
    for (std::int32_t range = 0; range < RangeCount; ++range) {
        // Offset first: when both texts of a range are bad, the offset's error counts.
        const std::string offsetText = window_.readOffsetText(range);
        const double offset = convert(range, true, offsetText);
        const std::string scaleText = window_.readScaleText(range);
        const double scale = convert(range, false, scaleText);
        const RangeValues values{range, scale, offset};
        run.entries.push_back({range, scaleText, offsetText, 0});
        run.values.push_back(values);
        writeRange(importedLibrary(), DeviceHandle, values, run.outcome);
    }
    // Not reached when an entry throws, so the earlier status stays.
    window_.setStatus(statusText(run.outcome));
    return run.outcome;
}

} // namespace tarnwick
