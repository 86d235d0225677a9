// The open connections by handle, as ConnectA gives them out.
#pragma once

#include "Connection.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace quorvix {

class HandleTable {
public:
    // The one table of the library. Never destroyed, so a call from a thread
    // that outlives static destruction still finds a valid table.
    static HandleTable& instance();

    // A nonzero handle that no open connection holds.
    std::uint32_t add(std::shared_ptr<Connection> connection);
    // The connection, or null for 0, an unknown or a removed handle. A call
    // in progress keeps its connection alive after remove.
    std::shared_ptr<Connection> find(std::uint32_t handle);
    std::shared_ptr<Connection> remove(std::uint32_t handle);

private:
    std::mutex mutex_;
    std::map<std::uint32_t, std::shared_ptr<Connection>> open_;
    std::uint32_t last_ = 0;
};

} // namespace quorvix
