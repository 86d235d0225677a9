// What Connect and Update came to, as values: which handle Connect got and why
// it failed, which pair each range was sent and what the device answered. The
// window's caption, the command line's report and its exit code are all made
// from these, so no front end reads a status text to learn what happened.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarnwick {

// The pair of doubles for one range, ready to be sent.
struct RangeValues {
    std::int32_t range = 0;
    double scale = 1.0;
    double offset = 0.0;
};

// One range as it was sent, with the device's result: 0 when it was taken.
struct RangeWrite {
    RangeValues values;
    std::uint32_t result = 0;
};

struct ConnectOutcome {
    // 0 when no connection was opened.
    std::uint32_t handle = 0;
    // The platform's reason for a failure (errno, a Winsock code); 0 otherwise.
    std::uint32_t lastError = 0;

    bool connected() const { return handle != 0; }
};

struct UpdateOutcome {
    // In the order sent.
    std::vector<RangeWrite> writes;

    // The first nonzero result, which the status line reports; 0 when the
    // device took every range.
    std::uint32_t firstError() const;
    bool refused() const { return firstError() != 0; }
};

// The status line, the window's caption: "Tarnwick" when all went well.
std::string statusText(const ConnectOutcome& outcome);
// "Error <n> from ADC_SetRangeCal." with the first nonzero result.
std::string statusText(const UpdateOutcome& outcome);
// "Tarnwick": the caption before anything happened and after a success.
std::string applicationStatus();

} // namespace tarnwick
