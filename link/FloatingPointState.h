// The settings of the thread's floating-point unit: the x87 control word and,
// where the target has SSE, MXCSR. They belong to the whole thread, so any code
// the program calls can change them, and some do: a device library built with
// another toolkit may load a control word of its own (another rounding,
// overflow and invalid operation unmasked) and return with exception flags
// still raised. On i686 every double operation of the program runs on the x87
// unit; on x86-64 the doubles run on SSE and the conversion's extended values
// on the x87 unit.
//
// A state taken with current() is put back with restore(): every exception
// flag cleared first, since loading a control word that unmasks a raised flag
// traps at the next floating-point instruction.
#pragma once

#include <cstdint>

namespace tarnwick {

class FloatingPointState {
public:
    // The x87 status word's exception flags: invalid operation, denormal
    // operand, zero divide, overflow, underflow, precision.
    static constexpr std::uint16_t X87ExceptionFlags = 0x003F;
    // MXCSR's exception flags, in the same order.
    static constexpr std::uint32_t SseExceptionFlags = 0x003F;

    static FloatingPointState current() {
        FloatingPointState state;
        state.controlWord_ = x87ControlWord();
#ifdef __SSE__
        state.mxcsr_ = mxcsr();
#endif
        return state;
    }

    void restore() const {
        clearX87Exceptions();
        setX87ControlWord(controlWord_);
#ifdef __SSE__
        setMxcsr(mxcsr_ & ~SseExceptionFlags);
#endif
    }

    std::uint16_t x87Control() const {
        return controlWord_;
    }
#ifdef __SSE__
    std::uint32_t sseControl() const {
        return mxcsr_;
    }
#endif

    static std::uint16_t x87ControlWord() {
        std::uint16_t word = 0;
        asm volatile("fnstcw %0" : "=m"(word)::"memory");
        return word;
    }
    static void setX87ControlWord(std::uint16_t word) {
        asm volatile("fldcw %0" : : "m"(word) : "memory");
    }
    static std::uint16_t x87StatusWord() {
        std::uint16_t word = 0;
        asm volatile("fnstsw %0" : "=m"(word)::"memory");
        return word;
    }
    // Clears the exception flags without waiting on them.
    static void clearX87Exceptions() {
        asm volatile("fnclex" ::: "memory");
    }
    // Marks all eight x87 registers empty. Only for the moment after a call
    // that returns no floating-point value, when the calling convention wants
    // the stack empty and the program holds nothing there: a library that
    // leaves values behind would otherwise fill the stack, and the program's
    // next load would give NaN.
    static void emptyX87Stack() {
        // The 28-byte environment: control word, status word, tag word, ...
        struct {
            std::uint16_t words[14];
        } environment;
        asm volatile("fnstenv %0" : "=m"(environment)::"memory");
        environment.words[4] = 0xFFFF;
        asm volatile("fldenv %0" : : "m"(environment) : "memory");
    }

#ifdef __SSE__
    static std::uint32_t mxcsr() {
        std::uint32_t word = 0;
        asm volatile("stmxcsr %0" : "=m"(word)::"memory");
        return word;
    }
    static void setMxcsr(std::uint32_t word) {
        asm volatile("ldmxcsr %0" : : "m"(word) : "memory");
    }
#endif

private:
    FloatingPointState() = default;

    std::uint16_t controlWord_ = 0;
#ifdef __SSE__
    std::uint32_t mxcsr_ = 0;
#endif
};

} // namespace tarnwick
