#include "PrivateNetwork.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sstream>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace tarnwick {

std::string PrivateNetwork::resolvConf_;

namespace {

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// The kernel's request to add an IPv6 address (struct in6_ifreq).
struct Ipv6AddressRequest {
    in6_addr address;
    std::uint32_t prefixLength;
    int interfaceIndex;
};

void bringLoopbackUp() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strcpy(request.ifr_name, "lo");
    if (fd < 0 || ::ioctl(fd, SIOCGIFFLAGS, &request) != 0) {
        fail("reading the loopback interface's flags");
    }
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    if (::ioctl(fd, SIOCSIFFLAGS, &request) != 0) {
        fail("bringing the loopback interface up");
    }
    ::close(fd);

    const int fd6 = ::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    Ipv6AddressRequest address{};
    ::inet_pton(AF_INET6, PrivateNetwork::LinkLocalAddress, &address.address);
    address.prefixLength = 64;
    address.interfaceIndex = static_cast<int>(::if_nametoindex("lo"));
    if (fd6 < 0 || ::ioctl(fd6, SIOCSIFADDR, &address) != 0) {
        fail("adding a link-local address to the loopback interface");
    }
    ::close(fd6);
}

// A mount point as /proc/self/mountinfo writes it, with octal escapes (\040).
std::string unescapeMountPoint(const std::string& text) {
    std::string point;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size()) {
            point += static_cast<char>(std::stoi(text.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            point += text[i];
        }
    }
    return point;
}

bool isUnder(const std::string& path, const std::string& mountPoint) {
    return path == mountPoint || mountPoint == "/" ||
           (path.starts_with(mountPoint) && path[mountPoint.size()] == '/');
}

// Mounts made here must not reach the machine's namespace. In a chroot whose
// root is a plain folder, "/" is no mount point and cannot be made private:
// then every mount in sight goes private, and `target` must lie on one of them,
// since the mount that holds the root may still pass new mounts on.
void makeMountsPrivate(const std::string& target) {
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0) {
        return;
    }
    if (errno != EINVAL) {
        fail("making the mounts private");
    }
    std::ifstream mountinfo("/proc/self/mountinfo");
    if (!mountinfo) {
        fail("reading /proc/self/mountinfo");
    }
    bool targetCovered = false;
    std::string line;
    while (std::getline(mountinfo, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, escapedPoint;
        fields >> id >> parent >> device >> root >> escapedPoint;
        const std::string point = unescapeMountPoint(escapedPoint);
        // A mount on a folder removed since cannot be reached, nor mounted on.
        if (::mount(nullptr, point.c_str(), nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            if (errno == ENOENT) {
                continue;
            }
            fail("making the mount on " + point + " private");
        }
        targetCovered = targetCovered || isUnder(target, point);
    }
    if (!targetCovered) {
        errno = EINVAL;
        fail("the root is no mount point and " + target +
             " lies on no mount of its own, so a mount there could reach the machine's "
             "namespace (make the root or /etc a mount point)");
    }
}

} // namespace

void PrivateNetwork::SetUp() {
    if (::unshare(CLONE_NEWNS | CLONE_NEWNET) != 0) {
        fail("entering private mount and network namespaces (run the tests as root)");
    }
    makeMountsPrivate("/etc/resolv.conf");
    bringLoopbackUp();

    char path[] = "/tmp/tarnwick-resolv-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0) {
        fail("creating a resolver configuration");
    }
    ::close(fd);
    resolvConf_ = path;
    setResolverOptions("");
    if (::mount(resolvConf_.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0) {
        fail("mounting the resolver configuration");
    }
}

void PrivateNetwork::TearDown() {
    ::umount2("/etc/resolv.conf", MNT_DETACH);
    ::unlink(resolvConf_.c_str());
}

void PrivateNetwork::setResolverOptions(std::string_view options) {
    std::string text = "nameserver 127.0.0.1\n";
    text += options;
    std::FILE* file = std::fopen(resolvConf_.c_str(), "w");
    if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) != text.size() ||
        std::fclose(file) != 0) {
        fail("writing the resolver configuration");
    }
}

} // namespace tarnwick
