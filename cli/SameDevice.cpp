#include "SameDevice.h"

#include "HostAddresses.h"
#include "QuorvixHostText.h"
#include "QuorvixWire.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace tarnwick {

namespace {

// Lookups at a time: a fleet of many names is looked up in a few rounds, and
// never by a thread per row.
constexpr std::size_t MaxLookups = 8;

std::string lowerCase(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// What the lookup threads and the waiting check share; whichever lets go last
// frees it, so a lookup that outlasts the bound leaves nothing behind.
struct PendingLookups {
    explicit PendingLookups(std::vector<std::string> names, NameResolver resolver)
        : names(std::move(names))
        , resolve(std::move(resolver))
        , results(this->names.size()) {}

    const std::vector<std::string> names;
    const NameResolver resolve;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::vector<std::string>> results;
    std::size_t next = 0;
    std::size_t done = 0;
    bool abandoned = false;
};

void lookUpInTurn(const std::shared_ptr<PendingLookups>& pending) {
    for (;;) {
        std::size_t index = 0;
        {
            const std::lock_guard lock(pending->mutex);
            if (pending->abandoned || pending->next == pending->names.size()) {
                return;
            }
            index = pending->next++;
        }
        std::vector<std::string> addresses;
        try {
            addresses = pending->resolve(pending->names[index]);
        } catch (...) {
            // Not resolved: compared by its text.
        }
        const std::lock_guard lock(pending->mutex);
        pending->results[index] = std::move(addresses);
        ++pending->done;
        pending->changed.notify_all();
    }
}

// The addresses of each name that answered within the bound; none for the
// others.
std::vector<std::vector<std::string>> lookUpAll(const std::vector<std::string>& names,
                                                const NameResolver& resolve,
                                                std::chrono::milliseconds bound) {
    if (names.empty()) {
        return {};
    }
    const auto deadline = std::chrono::steady_clock::now() + bound;
    auto pending = std::make_shared<PendingLookups>(names, resolve);
    for (std::size_t i = 0; i < std::min(names.size(), MaxLookups); ++i) {
        try {
            std::thread(lookUpInTurn, pending).detach();
        } catch (const std::system_error&) {
            // No more threads just now: those started take every name in turn.
            if (i == 0) {
                return std::vector<std::vector<std::string>>(names.size());
            }
            break;
        }
    }
    std::unique_lock lock(pending->mutex);
    pending->changed.wait_until(lock, deadline,
                                [&] { return pending->done == pending->names.size(); });
    pending->abandoned = true;
    return pending->results;
}

struct Reach {
    // Numeric addresses, or a name looked up later.
    std::vector<std::string> addresses;
    std::optional<std::string> name;
    std::uint16_t port = 0;
    // The text, when the device library would not take it.
    std::optional<std::string> exactText;
};

Reach reachOf(const std::string& host) {
    Reach reach;
    const std::optional<quorvix::HostText> text = quorvix::parseHostText(host);
    if (!text || text->port == std::uint16_t{0}) {
        reach.exactText = host;
        return reach;
    }
    reach.port = text->port.value_or(quorvix::wire::DefaultPort);
    if (text->ipv4Literal || text->ipv6Literal) {
        reach.addresses = hostAddresses(text->host, false);
        if (reach.addresses.empty()) {
            // A zone the system does not know, say: the library refuses it too.
            reach.exactText = host;
        }
        return reach;
    }
    std::string name = lowerCase(text->host);
    if (name.ends_with('.')) {
        name.pop_back();
    }
    reach.name = std::move(name);
    return reach;
}

} // namespace

std::vector<std::string> resolveWithSystem(const std::string& name) {
    return hostAddresses(name, true);
}

std::optional<SharedDevice> firstSharedDevice(const std::vector<std::string>& hosts,
                                              const NameResolver& resolve,
                                              std::chrono::milliseconds bound) {
    std::vector<Reach> reaches;
    std::vector<std::string> names;
    std::map<std::string, std::size_t, std::less<>> nameIndex;
    for (const std::string& host : hosts) {
        reaches.push_back(reachOf(host));
        const std::optional<std::string>& name = reaches.back().name;
        if (name && nameIndex.emplace(*name, names.size()).second) {
            names.push_back(*name);
        }
    }
    const std::vector<std::vector<std::string>> resolved = lookUpAll(names, resolve, bound);

    // Each address and port, name and port, or exact text, and the first host
    // that reaches it.
    std::map<std::string, std::size_t> reached;
    for (std::size_t i = 0; i < reaches.size(); ++i) {
        const Reach& reach = reaches[i];
        const std::string port = " " + std::to_string(reach.port);
        std::vector<std::string> keys;
        if (reach.exactText) {
            keys.push_back("text " + *reach.exactText);
        }
        for (const std::string& address : reach.addresses) {
            keys.push_back("address " + address + port);
        }
        if (reach.name) {
            keys.push_back("name " + *reach.name + port);
            for (const std::string& address : resolved[nameIndex.find(*reach.name)->second]) {
                keys.push_back("address " + address + port);
            }
        }
        std::optional<std::size_t> earliest;
        for (const std::string& key : keys) {
            if (const auto found = reached.find(key); found != reached.end()) {
                earliest = std::min(earliest.value_or(found->second), found->second);
            }
        }
        if (earliest) {
            return SharedDevice{*earliest, i};
        }
        for (const std::string& key : keys) {
            reached.emplace(key, i);
        }
    }
    return std::nullopt;
}

} // namespace tarnwick
