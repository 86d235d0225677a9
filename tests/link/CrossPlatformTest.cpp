// The procedures through the Windows Quorvix.dll, under Wine, against the
// Linux quorvix-sim on a loopback port: the pairing a technician has who runs
// Tarnwick.exe against a device, with every bit checked in the device's
// lines. Two devices run for the whole program (CTest fixtures): one with
// range 7 failing with the largest status, writing its lines to DEVICE_LOG,
// and one that answers later than the library waits (SLOW_DEVICE_LOG).
#include "CalibrationLink.h"
#include "DeviceTimes.h"
#include "Quorvix.h"
#include "QuorvixLibrary.h"
#include "RangeTable.h"
#include "RecordingWindow.h"

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>
#include <winsock2.h>
#include <ws2tcpip.h>

namespace tarnwick {
namespace {

// Every line a device has written so far.
std::vector<std::string> deviceLines(const char* logPath = DEVICE_LOG) {
    std::ifstream log(logPath);
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);) {
        lines.push_back(line);
    }
    return lines;
}

// "127.0.0.1:PORT", from a device's first line.
std::string deviceAddress(const char* logPath = DEVICE_LOG) {
    const auto lines = deviceLines(logPath);
    const std::string prefix = "listening on ";
    if (lines.empty() || lines.front().rfind(prefix, 0) != 0) {
        return {};
    }
    return lines.front().substr(prefix.size());
}

// The device's write lines, without its first line.
std::vector<std::string> writeLines() {
    auto lines = deviceLines();
    if (!lines.empty()) {
        lines.erase(lines.begin());
    }
    return lines;
}

// A loopback port where nothing listens: bound, never listening, so the host
// answers a connection with a reset, as a device that is off would.
class RefusingWinsockPort {
public:
    RefusingWinsockPort() {
        WSADATA data{};
        WSAStartup(MAKEWORD(2, 2), &data);
        socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        int length = sizeof address;
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~RefusingWinsockPort() {
        ::closesocket(socket_);
        WSACleanup();
    }
    RefusingWinsockPort(const RefusingWinsockPort&) = delete;
    RefusingWinsockPort& operator=(const RefusingWinsockPort&) = delete;

    std::string hostText() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    SOCKET socket_ = INVALID_SOCKET;
    std::uint16_t port_ = 0;
};

class CrossPlatformTest : public ::testing::Test {
protected:
    RecordingWindow window{deviceAddress()};
    CalibrationLink link{window};
};

TEST_F(CrossPlatformTest, TypedEntriesArriveBitForBitAndTheDeviceStatusComesBackUnsigned) {
    ASSERT_FALSE(window.hostText.empty()) << "no device listening; see " << DEVICE_LOG;
    const std::size_t before = writeLines().size();
    link.connect();
    ASSERT_NE(link.deviceHandle(), 0u) << window.status;
    EXPECT_EQ(window.status, "Tarnwick");

    window.scaleTexts = {"2.5e-3", "-0", "  12.75  ", "1e-310", ".5", "5.", "1E+2", "1e308"};
    window.offsetTexts = {"-0.00042", "0",
                          "1e-400",   "-1.7976931348623157e308",
                          "0e4999",   "4.9406564584124654e-324",
                          "-.",       "12345678901234567890"};
    link.update();

    // Each pattern as IEEE 754 bits, independent of how either side prints.
    const std::vector<std::string> expected = {
        "range=0 scale=3f647ae147ae147b offset=bf3b866e43aa79bc result=0",
        "range=1 scale=8000000000000000 offset=0000000000000000 result=0",
        "range=2 scale=4029800000000000 offset=0000000000000000 result=0",
        "range=3 scale=000012688b70e62b offset=ffefffffffffffff result=0",
        "range=4 scale=3fe0000000000000 offset=0000000000000000 result=0",
        "range=5 scale=4014000000000000 offset=0000000000000001 result=0",
        "range=6 scale=4059000000000000 offset=8000000000000000 result=0",
        "range=7 scale=7fe1ccf385ebc8a0 offset=43e56a95319d63e1 result=4294967295",
    };
    const auto lines = writeLines();
    ASSERT_EQ(lines.size(), before + expected.size());
    EXPECT_EQ(
        std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end()),
        expected);
    EXPECT_EQ(window.status, "Error 4294967295 from ADC_SetRangeCal.");

    // Closed: the next Update reaches nothing and says so with the library's code.
    link.disconnect();
    link.update();
    EXPECT_EQ(window.status,
              "Error " + std::to_string(quorvix::ErrorNoConnection) + " from ADC_SetRangeCal.");
    EXPECT_EQ(writeLines().size(), before + expected.size());
}

TEST_F(CrossPlatformTest, FailedConnectGivesTheWinsockCode) {
    const RefusingWinsockPort refusing;
    const struct {
        std::string host;
        DWORD code;
    } cases[] = {
        {"", WSAEINVAL},
        {"192.168.001.010", WSAEINVAL},
        {"127.0.0.1:65536", WSAEINVAL},
        {"[fe80::1]", WSAEINVAL},
        {"[fe80::1%no-such-interface]", WSAHOST_NOT_FOUND},
        {refusing.hostText(), WSAECONNREFUSED},
    };
    for (const auto& [host, code] : cases) {
        window.hostText = host;
        link.connect();
        EXPECT_EQ(link.deviceHandle(), 0u) << host;
        EXPECT_EQ(window.status, "Error " + std::to_string(code) + " from Connect.") << host;
        EXPECT_TRUE(window.connectVisible) << host;
    }
}

// The socket layer's waits on Winsock: the reply time-out armed on the socket
// ends a call to a device that answers too late, and Disconnect from another
// thread wakes a call blocked in its receive at once, instead of leaving it
// to that time-out.
static_assert(SLOW_DEVICE_DELAY_MS == LateReplyDelayMs,
              "the slow device greets in time and answers too late");

TEST(CrossPlatformLibraryTest, LateAnswerTimesOutAndDisconnectWakesABlockedCall) {
    const std::string host = deviceAddress(SLOW_DEVICE_LOG);
    ASSERT_FALSE(host.empty()) << "no device listening; see " << SLOW_DEVICE_LOG;

    const std::uint32_t late = ConnectA(host.c_str(), 0);
    ASSERT_NE(late, 0u) << "last error " << GetLastError();
    EXPECT_EQ(ADC_SetRangeCal(late, 0, 1.0, 0.0), quorvix::ErrorTimeout);
    EXPECT_EQ(ADC_SetRangeCal(late, 1, 1.0, 0.0), quorvix::ErrorConnectionLost);
    Disconnect(late);

    const std::uint32_t woken = ConnectA(host.c_str(), 0);
    ASSERT_NE(woken, 0u) << "last error " << GetLastError();
    std::uint32_t result = 0;
    std::thread call([&] { result = ADC_SetRangeCal(woken, 2, 1.0, 0.0); });
    // Long enough for the call to be inside its receive, well short of the
    // reply time-out.
    std::this_thread::sleep_for(std::chrono::milliseconds(quorvix::ReplyTimeoutMs / 8));
    Disconnect(woken);
    call.join();
    EXPECT_EQ(result, quorvix::ErrorConnectionLost)
        << "a call woken by Disconnect reports the lost connection, not the time-out";
}

} // namespace
} // namespace tarnwick
