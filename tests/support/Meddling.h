// How a test sets up the meddling device library (tests/meddling-library): a
// libquorvix.so (Quorvix.dll on Windows) that misbehaves as a real one may.
// Each of its calls is carried out by our stand-in, then returns with the
// thread's floating-point unit left as the test asked.
//
// The library reads what to leave behind from the environment when a call
// begins, each value in hexadecimal; a variable that is not set leaves that
// part of the unit as the stand-in left it.
#pragma once

#include <cstdint>
#include <optional>

namespace tarnwick {

// The x87 control word every call returns with.
inline constexpr char MeddlingControlWordVariable[] = "MEDDLING_X87_CONTROL_WORD";
// x87 exception flags every call returns with raised: pending, where the
// control word unmasks them.
inline constexpr char MeddlingFlagsVariable[] = "MEDDLING_X87_FLAGS";
// The MXCSR every call returns with, where the target has SSE.
inline constexpr char MeddlingMxcsrVariable[] = "MEDDLING_MXCSR";
// Set: each call also begins by loading the control word and computing under
// it, as a library that sets up the unit for its own work does, so a flag
// that the caller left raised and that word unmasks traps inside the call.
inline constexpr char MeddlingOnEntryVariable[] = "MEDDLING_X87_ON_ENTRY";

// Set: each call returns with the x87 register stack full (1.0 pushed eight
// times and never popped), as a library that breaks the calling convention
// does, so the next load of the caller's arithmetic gives NaN.
inline constexpr char MeddlingStackVariable[] = "MEDDLING_X87_LEAVE_ON_STACK";

struct Meddling {
    std::optional<std::uint16_t> controlWord;
    std::uint16_t flags = 0;
    std::optional<std::uint32_t> mxcsr;
    bool onEntry = false;
    bool leavesOnStack = false;
};

// Tells the meddling library in this process what to leave behind from its
// next call on; a default Meddling makes it behave.
void setMeddling(const Meddling& meddling);

// Whether the device library in this process is the meddling one; without it
// a meddling test would prove nothing. The unit is the program's again after.
// (In a file of its own: it calls the library, which the other users of the
// test support need not load.)
bool meddlingLibraryIsLoaded();

} // namespace tarnwick
