// A client that sends requests and never reads the replies, against a device
// whose kernel buffers are small (this program's network is its own), so that
// whatever the device keeps for the client shows in its memory within seconds.
#include "DeviceProcess.h"
#include "PrivateNetwork.h"
#include "QuorvixLibrary.h"
#include "QuorvixWire.h"
#include "RawClient.h"

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace tarnwick {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Sets the TCP send buffers of this network namespace for as long as it lives.
class SendBuffers {
public:
    explicit SendBuffers(const std::string& sizes) {
        std::ifstream(Path) >> before_[0] >> before_[1] >> before_[2];
        std::ofstream(Path) << sizes;
    }
    ~SendBuffers() { std::ofstream(Path) << before_[0] << ' ' << before_[1] << ' ' << before_[2]; }
    SendBuffers(const SendBuffers&) = delete;
    SendBuffers& operator=(const SendBuffers&) = delete;

private:
    static constexpr const char* Path = "/proc/sys/net/ipv4/tcp_wmem";
    std::string before_[3];
};

TEST(SimulatorMemory, AClientThatNeverReadsItsRepliesCannotGrowTheDevice) {
    const SendBuffers small("4096 4096 4096");
    DeviceProcess device;
    device.discardOutput();
    RawClient greedy(device.port(), 4096);
    ASSERT_TRUE(greedy.greeted());

    // Requests back to back, many to a send: the device must keep up or stop
    // reading.
    std::vector<std::uint8_t> requests;
    for (int i = 0; i < 170; ++i) {
        const auto request = writeRequest(i % quorvix::wire::RangeCount, 1.0);
        requests.insert(requests.end(), request.begin(), request.end());
    }
    std::size_t sent = 0;
    auto flood = [&](std::chrono::milliseconds duration) {
        const auto end = Clock::now() + duration;
        while (Clock::now() < end) {
            const std::size_t offset = sent % requests.size();
            const std::size_t taken = greedy.trySend(std::vector<std::uint8_t>(
                requests.begin() + static_cast<long>(offset), requests.end()));
            sent += taken;
            if (taken == 0) {
                std::this_thread::sleep_for(1ms);
            }
        }
    };
    // Whatever the device needs for any client at all (and, under the
    // address sanitizer, its bookkeeping) is in place after a first flood.
    flood(300ms);
    const std::size_t before = device.residentKiB();
    flood(2s);
    // Others are still served meanwhile.
    const std::uint32_t handle = ConnectA(device.hostText().c_str(), 0);
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(ADC_SetRangeCal(handle, 3, 2.0, 1.0), 0u);
    Disconnect(handle);

    // The device keeps a few kilobytes for the greedy client; the rest waits
    // in the client's own socket.
    const std::size_t after = device.residentKiB();
    EXPECT_LT(after, before + 512) << sent / quorvix::wire::RequestSize << " requests sent";
}

} // namespace
} // namespace tarnwick
