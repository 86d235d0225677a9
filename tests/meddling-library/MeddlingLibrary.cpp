// A device library that misbehaves as a real one may (Meddling.h): each export
// passes its call to our stand-in, loaded at first use from STANDIN_LIBRARY,
// and then leaves the x87 unit, and MXCSR where there is SSE, as the test set
// it in the environment. The stand-in's code is loaded, not built into this
// library again, and its exports keep their names in both.
#include "Meddling.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#ifdef _WIN32
#include <windows.h>
#define MEDDLING_EXPORT
#define MEDDLING_CALL __cdecl
#else
#include <dlfcn.h>
#define MEDDLING_EXPORT __attribute__((visibility("default")))
#define MEDDLING_CALL
#endif

namespace {

using ConnectFunction = std::uint32_t(MEDDLING_CALL*)(const char*, std::int32_t);
using DisconnectFunction = void(MEDDLING_CALL*)(std::uint32_t);
using SetRangeCalFunction = std::uint32_t(MEDDLING_CALL*)(std::uint32_t, std::int32_t, double,
                                                          double);
using StrerrorFunction = const char*(MEDDLING_CALL*)(std::uint32_t);

[[noreturn]] void giveUp(const char* what) {
    std::fprintf(stderr, "meddling library: %s\n", what);
    std::abort();
}

struct Standin {
    ConnectFunction connect;
    DisconnectFunction disconnect;
    SetRangeCalFunction setRangeCal;
    StrerrorFunction strerror;
};

#ifdef _WIN32
template <typename Function> Function find(HMODULE library, const char* name) {
    const FARPROC function = GetProcAddress(library, name);
    if (function == nullptr) {
        giveUp(name);
    }
    return reinterpret_cast<Function>(reinterpret_cast<void*>(function));
}

Standin loadStandin() {
    const HMODULE library = LoadLibraryA(STANDIN_LIBRARY);
    if (library == nullptr) {
        giveUp("cannot load " STANDIN_LIBRARY);
    }
#else
template <typename Function> Function find(void* library, const char* name) {
    void* const function = dlsym(library, name);
    if (function == nullptr) {
        giveUp(name);
    }
    return reinterpret_cast<Function>(function);
}

Standin loadStandin() {
    // Local: this library's exports of the same names stay the ones the
    // program sees.
    void* const library = dlopen(STANDIN_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        giveUp(dlerror());
    }
#endif
    return {find<ConnectFunction>(library, "ConnectA"),
            find<DisconnectFunction>(library, "Disconnect"),
            find<SetRangeCalFunction>(library, "ADC_SetRangeCal"),
            find<StrerrorFunction>(library, "quorvix_strerror")};
}

const Standin& standin() {
    static const Standin loaded = loadStandin();
    return loaded;
}

std::optional<std::uint32_t> hexVariable(const char* name) {
#ifdef _WIN32
    char text[16];
    const DWORD length = GetEnvironmentVariableA(name, text, sizeof text);
    if (length == 0 || length >= sizeof text) {
        return std::nullopt;
    }
    const std::string_view value(text, length);
#else
    const char* const text = std::getenv(name);
    if (text == nullptr) {
        return std::nullopt;
    }
    const std::string_view value(text);
#endif
    std::uint32_t number = 0;
    const auto [end, error] =
        std::from_chars(value.data(), value.data() + value.size(), number, 16);
    if (error != std::errc{} || end != value.data() + value.size()) {
        giveUp(name);
    }
    return number;
}

// What a call leaves behind, read before the stand-in runs: reading the
// environment may change the last error that ConnectA reports.
tarnwick::Meddling wanted() {
    tarnwick::Meddling meddling;
    if (const auto word = hexVariable(tarnwick::MeddlingControlWordVariable)) {
        meddling.controlWord = static_cast<std::uint16_t>(*word);
    }
    meddling.flags =
        static_cast<std::uint16_t>(hexVariable(tarnwick::MeddlingFlagsVariable).value_or(0) & 0x3F);
    meddling.mxcsr = hexVariable(tarnwick::MeddlingMxcsrVariable);
    meddling.onEntry = hexVariable(tarnwick::MeddlingOnEntryVariable).value_or(0) != 0;
    meddling.leavesOnStack = hexVariable(tarnwick::MeddlingStackVariable).value_or(0) != 0;
    return meddling;
}

// Loads the wanted control word and waits on the unit, as the first
// arithmetic of a library with settings of its own would: a flag raised
// before the call that this word unmasks traps here.
void setUpOwnWork(const tarnwick::Meddling& meddling) {
    if (meddling.onEntry && meddling.controlWord) {
        const std::uint16_t word = *meddling.controlWord;
        asm volatile("fldcw %0\n\tfwait" : : "m"(word));
    }
}

// Loads the x87 environment with the wanted control word and flags raised. A
// flag that the control word unmasks also raises the error summary, as the
// unit itself does, so the next waiting instruction of the caller traps.
// Nothing here touches errno or the last error.
void leaveBehind(const tarnwick::Meddling& meddling) {
    if (meddling.leavesOnStack) {
        // Eight loads fill the stack whatever it held before.
        asm volatile("fld1\n\tfld1\n\tfld1\n\tfld1\n\tfld1\n\tfld1\n\tfld1\n\tfld1" ::: "memory");
    }
    if (meddling.controlWord || meddling.flags != 0) {
        // The 28-byte environment: control word, status word, tag word, ...
        struct {
            std::uint16_t words[14];
        } environment;
        asm volatile("fnstenv %0" : "=m"(environment));
        if (meddling.controlWord) {
            environment.words[0] = *meddling.controlWord;
        }
        environment.words[2] = static_cast<std::uint16_t>(environment.words[2] | meddling.flags);
        if ((meddling.flags & ~environment.words[0] & 0x3F) != 0) {
            environment.words[2] = static_cast<std::uint16_t>(environment.words[2] | 0x8080);
        }
        asm volatile("fldenv %0" : : "m"(environment));
    }
#ifdef __SSE__
    if (meddling.mxcsr) {
        const std::uint32_t mxcsr = *meddling.mxcsr;
        asm volatile("ldmxcsr %0" : : "m"(mxcsr));
    }
#endif
}

} // namespace

extern "C" {

MEDDLING_EXPORT std::uint32_t MEDDLING_CALL ConnectA(const char* host, std::int32_t reserved) {
    const tarnwick::Meddling meddling = wanted();
    setUpOwnWork(meddling);
    const std::uint32_t handle = standin().connect(host, reserved);
    leaveBehind(meddling);
    return handle;
}

MEDDLING_EXPORT void MEDDLING_CALL Disconnect(std::uint32_t handle) {
    const tarnwick::Meddling meddling = wanted();
    setUpOwnWork(meddling);
    standin().disconnect(handle);
    leaveBehind(meddling);
}

MEDDLING_EXPORT std::uint32_t MEDDLING_CALL ADC_SetRangeCal(std::uint32_t handle,
                                                            std::int32_t range, double scale,
                                                            double offset) {
    const tarnwick::Meddling meddling = wanted();
    setUpOwnWork(meddling);
    const std::uint32_t result = standin().setRangeCal(handle, range, scale, offset);
    leaveBehind(meddling);
    return result;
}

MEDDLING_EXPORT const char* MEDDLING_CALL quorvix_strerror(std::uint32_t code) {
    return standin().strerror(code);
}
}
