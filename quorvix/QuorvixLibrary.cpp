#include "QuorvixLibrary.h"

#include "QuorvixHostText.h"
#include "QuorvixWire.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using namespace quorvix;

// A failure of one step of ConnectA, as the errno that ConnectA leaves.
struct ConnectError {
    int code;
};

// One open connection. Once the device has greeted, the socket blocks, with
// the reply time-out as its receive and send time-out: a reply then costs one
// recv instead of a failed recv, a poll and a second recv.
struct Connection {
    int fd = -1;
    // Set once the stream can no longer be trusted; the socket is then closed
    // and every later request fails at once.
    bool broken = false;
    // Requests on one connection must not interleave on the stream.
    std::mutex requestMutex;

    explicit Connection(int socketFd)
        : fd(socketFd) {}
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { closeSocket(); }

    void closeSocket() {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }

    void breakStream() {
        broken = true;
        closeSocket();
    }
};

// Open connections by handle. Never destroyed, so a call from a thread that
// outlives static destruction still finds a valid table.
struct HandleTable {
    std::mutex mutex;
    std::map<std::uint32_t, std::shared_ptr<Connection>> open;
    std::uint32_t last = 0;

    std::uint32_t add(std::shared_ptr<Connection> connection) {
        const std::lock_guard lock(mutex);
        // Next free nonzero value; after wrapping around it skips the handles
        // still open, so a handle is never given out twice at once.
        do {
            ++last;
        } while (last == 0 || open.contains(last));
        open.emplace(last, std::move(connection));
        return last;
    }

    std::shared_ptr<Connection> find(std::uint32_t handle) {
        const std::lock_guard lock(mutex);
        const auto it = open.find(handle);
        return it == open.end() ? nullptr : it->second;
    }

    std::shared_ptr<Connection> remove(std::uint32_t handle) {
        const std::lock_guard lock(mutex);
        const auto it = open.find(handle);
        if (it == open.end()) {
            return nullptr;
        }
        auto connection = std::move(it->second);
        open.erase(it);
        return connection;
    }
};

HandleTable& handles() {
    static auto* table = new HandleTable;
    return *table;
}

// Milliseconds left until `deadline`, for poll: 0 once it has passed.
int msUntil(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

enum class Wait { Ready, TimedOut, Failed };

// Waits until `fd` is ready for `events` or the deadline passes; errno is set
// when the result is Failed.
Wait waitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, msUntil(deadline));
        if (ready > 0) {
            return Wait::Ready;
        }
        if (ready == 0) {
            // poll may wake a little early; only a passed deadline counts.
            if (Clock::now() >= deadline) {
                return Wait::TimedOut;
            }
            continue;
        }
        if (errno != EINTR) {
            return Wait::Failed;
        }
    }
}

enum class ReadResult { Complete, Closed, Short, TimedOut, Failed };

// Reads exactly `size` bytes before the deadline. Closed: the peer closed
// before sending anything; Short: it closed part-way through.
ReadResult readExactly(int fd, std::uint8_t* data, std::size_t size, Clock::time_point deadline) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::recv(fd, data + got, size - got, 0);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
            continue;
        }
        if (n == 0) {
            return got == 0 ? ReadResult::Closed : ReadResult::Short;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            return ReadResult::Failed;
        }
        const Wait wait = waitFor(fd, POLLIN, deadline);
        if (wait == Wait::TimedOut) {
            return ReadResult::TimedOut;
        }
        if (wait == Wait::Failed) {
            return ReadResult::Failed;
        }
    }
    return ReadResult::Complete;
}

bool setTimeout(int fd, int option, Clock::duration timeout) {
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(timeout).count();
    timeval value{};
    value.tv_sec = static_cast<time_t>(micros / 1000000);
    value.tv_usec = static_cast<suseconds_t>(micros % 1000000);
    // A zero time-out would mean "wait forever".
    if (value.tv_sec == 0 && value.tv_usec == 0) {
        value.tv_usec = 1;
    }
    return ::setsockopt(fd, SOL_SOCKET, option, &value, sizeof value) == 0;
}

// Reads a reply of exactly `size` bytes on a blocking socket whose receive
// time-out is ReplyTimeoutMs, so normally in one recv. A reply that comes in
// pieces waits only for what is left until `deadline`.
ReadResult receiveReply(int fd, std::uint8_t* data, std::size_t size, Clock::time_point deadline) {
    std::size_t got = 0;
    bool first = true;
    while (got < size) {
        if (!first) {
            const auto left = deadline - Clock::now();
            if (left <= Clock::duration::zero()) {
                return ReadResult::TimedOut;
            }
            if (!setTimeout(fd, SO_RCVTIMEO, left)) {
                return ReadResult::Failed;
            }
        }
        first = false;
        const ssize_t n = ::recv(fd, data + got, size - got, MSG_WAITALL);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
            continue;
        }
        if (n == 0) {
            return got == 0 ? ReadResult::Closed : ReadResult::Short;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return ReadResult::TimedOut;
        }
        if (errno != EINTR) {
            return ReadResult::Failed;
        }
    }
    if (!first && !setTimeout(fd, SO_RCVTIMEO, std::chrono::milliseconds(ReplyTimeoutMs))) {
        return ReadResult::Failed;
    }
    return ReadResult::Complete;
}

// Sends all of `data` with one send() in the normal case; a partial send (a
// full socket buffer) is finished before the deadline. MSG_NOSIGNAL: a reset
// connection must not raise SIGPIPE inside the host program.
bool sendAll(int fd, const std::uint8_t* data, std::size_t size, Clock::time_point deadline) {
    std::size_t sent = 0;
    while (sent < size) {
        const ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
        if (n >= 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            return false;
        }
        if (waitFor(fd, POLLOUT, deadline) != Wait::Ready) {
            return false;
        }
    }
    return true;
}

// Folds whatever the system reports while opening a connection into the
// documented errno values of ConnectA.
int connectErrno(int code) {
    switch (code) {
    case ECONNREFUSED:
    case ETIMEDOUT:
    case EHOSTUNREACH:
    case ENETUNREACH:
    case ECONNRESET:
    case EMFILE:
    case ENFILE:
    case ENOMEM:
        return code;
    case ENOBUFS:
        return ENOMEM;
    case EHOSTDOWN:
        return EHOSTUNREACH;
    case ENETDOWN:
    case EAFNOSUPPORT:
    case EADDRNOTAVAIL:
    case EPROTONOSUPPORT:
        return ENETUNREACH;
    case ECONNABORTED:
    case EPIPE:
        return ECONNRESET;
    default:
        return EIO;
    }
}

bool isResourceError(int code) {
    return code == EMFILE || code == ENFILE || code == ENOMEM;
}

struct AddressList {
    addrinfo* head = nullptr;
    AddressList() = default;
    AddressList(const AddressList&) = delete;
    AddressList& operator=(const AddressList&) = delete;
    ~AddressList() {
        if (head != nullptr) {
            ::freeaddrinfo(head);
        }
    }
};

// Resolves the host text's host to TCP addresses; throws ConnectError.
void resolve(const HostText& text, AddressList& list) {
    const std::uint16_t port = text.port.value_or(wire::DefaultPort);
    std::array<char, 8> service{};
    std::to_chars(service.data(), service.data() + service.size() - 1, port);

    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_NUMERICSERV;
    hints.ai_family = AF_UNSPEC;
    if (text.ipv6Literal) {
        hints.ai_family = AF_INET6;
        hints.ai_flags |= AI_NUMERICHOST;
    }
    const int status = ::getaddrinfo(text.host.c_str(), service.data(), &hints, &list.head);
    if (status == 0) {
        if (list.head == nullptr) {
            throw ConnectError{ENXIO};
        }
        return;
    }
    list.head = nullptr;
    switch (status) {
    case EAI_NONAME:
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
#endif
    case EAI_FAIL:
        // Brackets promise an IPv6 address; one that is none is malformed text.
        throw ConnectError{text.ipv6Literal ? EINVAL : ENXIO};
    case EAI_AGAIN:
        throw ConnectError{EAGAIN};
    case EAI_MEMORY:
        throw ConnectError{ENOMEM};
    case EAI_SYSTEM:
        throw ConnectError{isResourceError(errno) ? errno : EIO};
    default:
        throw ConnectError{EINVAL};
    }
}

// Opens a non-blocking TCP connection to one address; throws ConnectError.
int connectTo(const addrinfo& address, Clock::time_point deadline) {
    const int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                            address.ai_protocol);
    if (fd < 0) {
        throw ConnectError{connectErrno(errno)};
    }
    auto fail = [fd](int code) {
        ::close(fd);
        throw ConnectError{connectErrno(code)};
    };
    if (::connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
        if (errno != EINPROGRESS && errno != EINTR) {
            fail(errno);
        }
        const Wait wait = waitFor(fd, POLLOUT, deadline);
        if (wait == Wait::TimedOut) {
            fail(ETIMEDOUT);
        }
        if (wait == Wait::Failed) {
            fail(errno);
        }
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
            fail(errno);
        }
        if (error != 0) {
            fail(error);
        }
    }
    // Each request is one small segment that waits for its reply; without
    // this, delayed acknowledgement holds every round trip back by ~40 ms.
    const int on = 1;
    if (::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0) {
        fail(errno);
    }
    return fd;
}

// Reads and checks the device's greeting; throws ConnectError.
void awaitGreeting(int fd) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(GreetingTimeoutMs);
    wire::Greeting greeting{};
    switch (readExactly(fd, greeting.data(), greeting.size(), deadline)) {
    case ReadResult::Complete:
        break;
    case ReadResult::Closed:
    case ReadResult::Short:
        throw ConnectError{ECONNRESET};
    case ReadResult::TimedOut:
        throw ConnectError{ETIMEDOUT};
    case ReadResult::Failed:
        throw ConnectError{connectErrno(errno)};
    }
    std::uint32_t version = 0;
    if (wire::decodeGreeting(greeting.data(), greeting.size(), version) != wire::DecodeResult::Ok ||
        version != wire::ProtocolVersion) {
        throw ConnectError{EPROTO};
    }
}

// Makes a greeted connection's socket blocking, bounded by the reply
// time-out; throws ConnectError.
void blockWithReplyTimeOut(int fd) {
    const auto timeout = std::chrono::milliseconds(ReplyTimeoutMs);
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ||
        !setTimeout(fd, SO_RCVTIMEO, timeout) || !setTimeout(fd, SO_SNDTIMEO, timeout)) {
        throw ConnectError{connectErrno(errno)};
    }
}

std::uint32_t connectHost(const char* host) {
    if (host == nullptr) {
        throw ConnectError{EINVAL};
    }
    const auto text = parseHostText(host);
    if (!text || (text->port && *text->port == 0)) {
        throw ConnectError{EINVAL};
    }
    AddressList addresses;
    resolve(*text, addresses);

    const auto deadline = Clock::now() + std::chrono::milliseconds(ConnectTimeoutMs);
    int lastError = ENXIO;
    for (const addrinfo* address = addresses.head; address != nullptr; address = address->ai_next) {
        int fd = -1;
        try {
            fd = connectTo(*address, deadline);
        } catch (const ConnectError& error) {
            if (isResourceError(error.code)) {
                throw;
            }
            lastError = error.code;
            continue;
        }
        // The device answered the connection; its greeting decides, and a
        // bad one is not a reason to try another address.
        try {
            awaitGreeting(fd);
            blockWithReplyTimeOut(fd);
            auto connection = std::make_shared<Connection>(fd);
            fd = -1;
            return handles().add(std::move(connection));
        } catch (...) {
            if (fd >= 0) {
                ::close(fd);
            }
            throw;
        }
    }
    throw ConnectError{lastError};
}

std::uint32_t request(Connection& connection, std::int32_t range, double scale, double offset) {
    const int fd = connection.fd;
    // The previous exchange must have left the stream empty. Bytes waiting now
    // were never asked for: the stream is out of step.
    std::uint8_t stray = 0;
    const ssize_t peeked = ::recv(fd, &stray, 1, MSG_PEEK | MSG_DONTWAIT);
    if (peeked > 0) {
        connection.breakStream();
        return ErrorBadReply;
    }
    if (peeked == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        connection.breakStream();
        return ErrorConnectionLost;
    }

    const auto deadline = Clock::now() + std::chrono::milliseconds(ReplyTimeoutMs);
    const auto bytes = wire::encodeRequest({range, scale, offset});
    if (!sendAll(fd, bytes.data(), bytes.size(), deadline)) {
        connection.breakStream();
        return ErrorConnectionLost;
    }

    wire::ReplyBytes reply{};
    switch (receiveReply(fd, reply.data(), reply.size(), deadline)) {
    case ReadResult::Complete:
        break;
    case ReadResult::Closed:
    case ReadResult::Failed:
        connection.breakStream();
        return ErrorConnectionLost;
    case ReadResult::Short:
        connection.breakStream();
        return ErrorBadReply;
    case ReadResult::TimedOut:
        connection.breakStream();
        return ErrorTimeout;
    }
    std::uint32_t status = 0;
    if (wire::decodeReply(reply.data(), reply.size(), status) != wire::DecodeResult::Ok) {
        connection.breakStream();
        return ErrorBadReply;
    }
    return status;
}

} // namespace

extern "C" {

std::uint32_t ConnectA(const char* host, std::int32_t /*reserved*/) {
    try {
        return connectHost(host);
    } catch (const ConnectError& error) {
        errno = error.code;
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
    } catch (...) {
        errno = EIO;
    }
    return 0;
}

void Disconnect(std::uint32_t handle) {
    // Dropping the table's reference closes the socket, or, while another
    // thread is inside a request on it, lets that call close it on return.
    handles().remove(handle);
}

std::uint32_t ADC_SetRangeCal(std::uint32_t handle, std::int32_t range, double scale,
                              double offset) {
    if (handle == 0) {
        return ErrorNoConnection;
    }
    const auto connection = handles().find(handle);
    if (!connection) {
        return ErrorNoConnection;
    }
    if (range < 0 || range > 7) {
        return ErrorBadRange;
    }
    const std::lock_guard lock(connection->requestMutex);
    if (connection->broken) {
        return ErrorConnectionLost;
    }
    return request(*connection, range, scale, offset);
}

const char* quorvix_strerror(std::uint32_t code) {
    switch (code) {
    case wire::StatusOk:
        return "success";
    case ErrorNoConnection:
        return "no such connection";
    case ErrorBadRange:
        return "range outside 0 to 7";
    case ErrorConnectionLost:
        return "connection lost";
    case ErrorTimeout:
        return "no reply from the device in time";
    case ErrorBadReply:
        return "malformed reply from the device";
    default:
        return "device error";
    }
}
}
