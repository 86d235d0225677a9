// The simulated device's side of the system's sockets: the few things that
// Linux and Winsock do differently while listening and accepting, beside those
// that every program shares (Sockets.h). The device's socket layer writes
// everything else once, over these.
#pragma once

#include "Sockets.h"

#include <cstddef>
#include <string>

namespace tarnwick::platform {

// How many clients the system lets one process serve at once. On Linux it
// first raises the soft descriptor limit to the hard one.
std::size_t socketCapacity();

// No descriptor or memory for one more connection: worth a pause.
bool outOfResources(int code);

// The system's words for `code`, and for a failed lookup's `status`, as the
// device prints them.
std::string errorText(int code);
std::string lookupErrorText(int status);

// A non-blocking socket for `address`, not inherited by processes started
// later, set up to listen as the device does. InvalidRaw, with the reason as
// the last error, when there is none.
Raw openListening(const addrinfo& address);

// Accepts one waiting connection as a non-blocking socket, or InvalidRaw with
// the reason as the last error.
Raw acceptOne(Raw listener);

} // namespace tarnwick::platform
