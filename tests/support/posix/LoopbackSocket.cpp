/*
 * Makes TCP sockets that are close-on-exec from the start, so programs started meanwhile inherit
 * none.
 */
#include "LoopbackSocket.h"

namespace tarnwick {

platform::Raw openTestSocket() {
    return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
}

platform::Raw acceptTestConnection(platform::Raw listener) {
    return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

} // namespace tarnwick
