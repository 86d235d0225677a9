#include "ImportedLibrary.h"

namespace tarnwick {

const DeviceLibrary& importedLibrary() {
    // Taking the addresses is what puts the three names in the import table.
    static const DeviceLibrary imported{&ConnectA, &Disconnect, &ADC_SetRangeCal};
    return imported;
}

} // namespace tarnwick
