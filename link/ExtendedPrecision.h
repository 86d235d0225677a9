// Keeps the x87 unit computing in full extended precision, rounding to nearest,
// while an entry text is converted and narrowed. The unit's control word
// belongs to the whole thread: a library loaded into the program (a device
// library built with another compiler, say) may have left it at 53 bits, at
// another rounding or with exceptions unmasked, and the conversion would then
// lose the 11 bits that make a calibration value exact, round the double the
// other way, or trap on an overflow that must give infinity (which the
// conversion checks). The guard sets 64-bit precision, rounding to nearest and
// all exceptions masked. When it goes it clears the exception flags that the
// conversion raised and then gives the caller's setting back: in that order,
// since a caller's word that unmasks a raised flag traps at the next
// floating-point instruction. A caller whose word is the guard's own gets its
// flags as the conversion left them: masked, they cannot trap, and clearing
// them costs more than the whole conversion.
#pragma once

#include "FloatingPointState.h"

#include <cstdint>

namespace tarnwick {

class ExtendedPrecision {
public:
    ExtendedPrecision()
        : saved_(FloatingPointState::x87ControlWord()) {
        // Precision control 11 (64 bits), rounding control 00 (nearest), the six
        // exception masks set; the reserved bits stay as they were.
        const std::uint16_t wanted = static_cast<std::uint16_t>((saved_ & ~0x0F3Fu) | 0x033Fu);
        if (wanted != saved_) {
            FloatingPointState::setX87ControlWord(wanted);
            changed_ = true;
        }
    }
    ~ExtendedPrecision() {
        if (changed_) {
            FloatingPointState::clearX87Exceptions();
            FloatingPointState::setX87ControlWord(saved_);
        }
    }
    ExtendedPrecision(const ExtendedPrecision&) = delete;
    ExtendedPrecision& operator=(const ExtendedPrecision&) = delete;

private:
    std::uint16_t saved_;
    bool changed_ = false;
};

} // namespace tarnwick
