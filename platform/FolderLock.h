// One writer at a time: a lock on a file that every run adding to a folder
// opens, held from the constructor to the destructor. It is the system's
// lock on an open file, so a run that is killed holds it no longer.
#pragma once

#include <cstdint>
#include <string>

namespace tarnwick::platform {

class FolderLock {
public:
    // Opens (creating it when needed) the file at `path` and waits until no
    // other holder has it. held() tells whether it was got; error() why not.
    explicit FolderLock(const std::string& path);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool held() const { return held_; }
    std::uint32_t error() const { return error_; }

private:
    std::intptr_t handle_ = -1;
    bool held_ = false;
    std::uint32_t error_ = 0;
};

} // namespace tarnwick::platform
