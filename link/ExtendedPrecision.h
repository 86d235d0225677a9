// Keeps the x87 unit computing in full extended precision while an entry text
// is converted. Extended arithmetic honours the unit's precision control, which
// belongs to the whole thread: a library loaded into the program (a device
// library built with another compiler, say) may have left it at 53 bits, and
// every rounded step of the conversion would then lose the 11 bits that make
// a calibration value exact. The guard sets 64-bit precision, rounding to
// nearest and all exceptions masked (overflow must give infinity, which the
// conversion checks), and gives the caller's setting back when it goes.
#pragma once

#include <cstdint>

namespace tarnwick {

class ExtendedPrecision {
public:
    ExtendedPrecision() {
        saved_ = controlWord();
        // Precision control 11 (64 bits), rounding control 00 (nearest), the six
        // exception masks set; the reserved bits stay as they were.
        const std::uint16_t wanted = static_cast<std::uint16_t>((saved_ & ~0x0F3Fu) | 0x033Fu);
        if (wanted != saved_) {
            setControlWord(wanted);
            changed_ = true;
        }
    }
    ~ExtendedPrecision() {
        if (changed_) {
            setControlWord(saved_);
        }
    }
    ExtendedPrecision(const ExtendedPrecision&) = delete;
    ExtendedPrecision& operator=(const ExtendedPrecision&) = delete;

    static std::uint16_t controlWord() {
        std::uint16_t word = 0;
        asm volatile("fnstcw %0" : "=m"(word));
        return word;
    }
    static void setControlWord(std::uint16_t word) { asm volatile("fldcw %0" : : "m"(word)); }

private:
    std::uint16_t saved_ = 0;
    bool changed_ = false;
};

} // namespace tarnwick
