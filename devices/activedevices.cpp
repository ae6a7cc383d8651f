/*
 * Builds and destroys the set of devices here, where sdrdevice is a complete type, because the
 * unique_ptr members need that to delete what they own.
 */
#include "devices/activedevices.h"

#include "devices/sdrdevice.h"

ActiveDevices::ActiveDevices() = default;
ActiveDevices::~ActiveDevices() = default;
