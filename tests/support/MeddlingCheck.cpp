/*
 * Asks for a known control word, makes one library call and looks whether it was left behind;
 * afterwards all meddling is cleared, a caller's own included.
 */
#include "FloatingPointState.h"
#include "Meddling.h"
#include "QuorvixLibrary.h"

namespace tarnwick {

bool meddlingLibraryIsLoaded() {
    const FloatingPointState programs = FloatingPointState::current();
    setMeddling({0x0F7F, 0, {}});
    Disconnect(0);
    const std::uint16_t left = FloatingPointState::x87ControlWord();
    setMeddling({});
    programs.restore();
    return left == 0x0F7F;
}

} // namespace tarnwick
