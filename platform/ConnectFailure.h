// Why opening a connection to the device failed, and the system's own code for
// each reason, which the device library leaves as the last error.
#pragma once

namespace tarnwick::platform {

enum class ConnectFailure {
    Malformed,          // the host text is not an address or a name
    UnknownName,        // no such name, or no such interface for a zone
    LookupUnavailable,  // the name could not be looked up now, or not in time
    Refused,            // nothing listens at the address
    TimedOut,           // no connection or no greeting in time
    HostUnreachable,    //
    NetworkUnreachable, // or the address family is missing on this machine
    Reset,              // the peer closed or reset before greeting
    NotTheDevice,       // the greeting is not this device's
    ProcessOutOfFiles,  //
    SystemOutOfFiles,   //
    OutOfMemory,        //
    Other,              // anything else the system reported
};

// Leaves `failure` where the caller of ConnectA looks for it: errno on Linux,
// the thread's last error (a Winsock code) on Windows.
void setLastError(ConnectFailure failure);

} // namespace tarnwick::platform
