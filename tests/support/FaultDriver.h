// How the fault runners (DeviceFaults.h) work a front end: type the host and
// the entries, click the three buttons, read the caption, the error boxes and
// which buttons are offered. Each front end's suite implements it once over its
// own window.
#pragma once

#include "Outcomes.h"

#include <optional>
#include <string>
#include <vector>

namespace tarnwick {

class FaultDriver {
public:
    virtual ~FaultDriver() = default;

    // Replaces the host field's text, as a person would.
    virtual void typeHost(const std::string& host) = 0;
    // Replaces a range's scale or offset text, as a person would.
    virtual void typeEntry(int range, bool offset, const std::string& text) = 0;
    // Each click returns when the window is ready for the next one.
    virtual void clickConnect() = 0;
    virtual void clickDisconnect() = 0;
    virtual void clickUpdate() = 0;
    // Whether each Update opens a connection of its own first, as a program
    // run per write does: it may then block for a Connect as well.
    virtual bool updateConnectsFirst() const { return false; }

    // The status line, UTF-8.
    virtual std::string caption() = 0;
    virtual bool connectOffered() = 0;
    virtual bool disconnectOffered() = 0;
    // Whether the window holds an open connection handle.
    virtual bool connected() = 0;
    // The texts of the error boxes shown since the last call, in order, UTF-8;
    // the boxes are recorded, not shown.
    virtual std::vector<std::string> takeErrorBoxes() = 0;
    // What each of the eight ranges of the last Update came to, where the
    // front end can tell; nothing where it shows only the caption.
    virtual std::optional<std::vector<WriteKind>> updateKinds() { return std::nullopt; }
};

} // namespace tarnwick
