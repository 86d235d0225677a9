// The device library as the loader bound it at start, through the program's
// import table: the window's way, which names the three functions and no more.
#pragma once

#include "DeviceCalls.h"

namespace tarnwick {

const DeviceLibrary& importedLibrary();

} // namespace tarnwick
