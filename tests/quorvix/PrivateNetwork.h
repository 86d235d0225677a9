// A private network and mount namespace for the whole test program, so that
// tests can run their own name server and addresses without touching the
// machine's: loopback only, with fe80::1 on it as a link-local address, and
// /etc/resolv.conf naming a server on 127.0.0.1. Needs root; entered before
// any thread starts, ended with the process.
#pragma once

#include <gtest/gtest.h>
#include <string>
#include <string_view>

namespace tarnwick {

class PrivateNetwork : public testing::Environment {
public:
    // The link-local address on the loopback interface.
    static constexpr const char* LinkLocalAddress = "fe80::1";

    void SetUp() override;
    void TearDown() override;

    // Replaces the resolver's options line ("options timeout:1 attempts:1";
    // empty for the defaults). The resolver reads the file again when it
    // changes.
    static void setResolverOptions(std::string_view options);

private:
    static std::string resolvConf_;
};

} // namespace tarnwick
