#include "HandleTable.h"

namespace quorvix {

HandleTable& HandleTable::instance() {
    static auto* table = new HandleTable;
    return *table;
}

std::uint32_t HandleTable::add(std::shared_ptr<Connection> connection) {
    const std::lock_guard lock(mutex_);
    // Next free nonzero value; after wrapping around it skips the handles
    // still open, so a handle is never given out twice at once.
    do {
        ++last_;
    } while (last_ == 0 || open_.contains(last_));
    open_.emplace(last_, std::move(connection));
    return last_;
}

std::shared_ptr<Connection> HandleTable::find(std::uint32_t handle) {
    const std::lock_guard lock(mutex_);
    const auto it = open_.find(handle);
    return it == open_.end() ? nullptr : it->second;
}

std::shared_ptr<Connection> HandleTable::remove(std::uint32_t handle) {
    const std::lock_guard lock(mutex_);
    const auto it = open_.find(handle);
    if (it == open_.end()) {
        return nullptr;
    }
    auto connection = std::move(it->second);
    open_.erase(it);
    return connection;
}

} // namespace quorvix
