// The program declares the device library's three functions itself (Quorvix.h),
// as it would for the device maker's library; the stand-in library has its own
// header. Both are read here together: two declarations of one C function that
// differ in a parameter or in the result do not compile side by side, so the
// two can never drift apart unnoticed.
#include "Quorvix.h"
#include "QuorvixLibrary.h"
#include "QuorvixWire.h"
#include "RangeTable.h"

#include <cstdint>
#include <type_traits>

// The same types again, spelled out, so that a change to both headers at once
// is a decision and not an accident.
static_assert(std::is_same_v<decltype(ConnectA), std::uint32_t(const char*, std::int32_t)>);
static_assert(std::is_same_v<decltype(Disconnect), void(std::uint32_t)>);
static_assert(std::is_same_v<decltype(ADC_SetRangeCal),
                             std::uint32_t(std::uint32_t, std::int32_t, double, double)>);

// The window has a row per range of the device, and the stand-in and its
// simulated device know the same ranges: a range added on one side only would
// be refused by the other (60002 or 61002) at every Update.
static_assert(tarnwick::RangeCount == quorvix::wire::RangeCount,
              "link/RangeTable.h and quorvix/wire/QuorvixWire.h count the ranges differently");
