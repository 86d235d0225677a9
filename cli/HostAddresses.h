// The addresses a host stands for, as the system's resolver gives them: the
// command line's only use of the socket API, written once over the
// platform's socket types.
#pragma once

#include <string>
#include <vector>

namespace tarnwick {

// The addresses of `host` (a name, or an address without brackets or port),
// each as numeric text of one spelling: "192.168.1.40", "fe80::1%2", and an
// IPv4 address in IPv6 form ("::ffff:7f00:1") as IPv4. With `lookUp` false,
// only a numeric address is converted and nothing is asked of the network;
// with it true, a name is looked up, for as long as the resolver takes. Empty
// when the system gives none.
std::vector<std::string> hostAddresses(const std::string& host, bool lookUp);

} // namespace tarnwick
