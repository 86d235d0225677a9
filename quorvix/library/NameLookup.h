// A name lookup that ends by a deadline whatever the system's resolver does.
//
// The resolver blocks for its own time-outs times its attempts times its
// servers (10 s with one silent server and the default settings), and no
// portable call cancels it. So the lookup runs on a thread of its own, and the
// caller waits for it only until its deadline. A lookup still running then is
// left to finish on its own: its thread holds the only other reference to the
// shared result and frees it when the resolver returns, so abandoned lookups
// leave nothing behind. Their number is bounded by the callers: each caller
// abandons at most one per deadline.
#pragma once

#include "Socket.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quorvix {

// The addresses of `name`, or ConnectError: LookupUnavailable when the
// deadline passes first (the same failure the resolver reports when its own
// time-outs run out), otherwise whatever net::resolveName throws.
std::vector<net::Endpoint> lookUpBefore(const std::string& name, std::uint16_t port,
                                        net::Clock::time_point deadline);

} // namespace quorvix
