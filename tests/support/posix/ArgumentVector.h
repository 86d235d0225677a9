// A program and its arguments as posix_spawn and execve take them.
#pragma once

#include <string>
#include <vector>

namespace tarnwick {

// Holds the texts; data() points into them, so the vector is neither copied
// nor moved.
class ArgumentVector {
public:
    ArgumentVector(const std::string& program, const std::vector<std::string>& args)
        : texts_{program} {
        texts_.insert(texts_.end(), args.begin(), args.end());
        for (std::string& text : texts_) {
            pointers_.push_back(text.data());
        }
        pointers_.push_back(nullptr);
    }
    ArgumentVector(const ArgumentVector&) = delete;
    ArgumentVector& operator=(const ArgumentVector&) = delete;

    const char* program() const { return pointers_.front(); }
    char* const* data() const { return pointers_.data(); }

private:
    std::vector<std::string> texts_;
    std::vector<char*> pointers_;
};

} // namespace tarnwick
