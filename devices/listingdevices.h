#pragma once
// Listing objects: device objects the settings dialog builds only to find
// the attached units of a model and to read what the model offers. They
// never connect. They are always of the model's plain class, never of the
// external-mixer composites the factory may build at power-on.
#include <cstdint>
#include <memory>
#include <string>

#include "devices/devicecontext.h"
#include "devices/devicelibraries.h"
#include "devices/sdrdevice.h"

// The context of a listing object of a model.
DeviceContext listingContextOf(int32_t model, int32_t configNumber, sdrdevice::LogSink sink);
// The listing object of the model's registration row.
std::unique_ptr<sdrdevice> buildListingDevice(const DeviceContext& context);

// Whether a listing object of the model can be made: its class is built and
// the vendor runtime the class needs was initialised at start-up.
bool listingAvailable(int32_t model, const LibraryFlags& flags);
// Whether the model can be an external mixer's LO device with a listing
// object (the Pluto family, the NWT analyzers, the synthesizer boards and
// the GPIB generators).
bool loListingAvailable(int32_t model);

// The family of a model's class: two units are the same unit only within
// one family. -1 for an index outside the list.
int deviceFamilyOfModel(int32_t model);

// The model's description of a connected device: empty and -1 when the
// object is absent or not connected.
std::string connectedDesc(sdrdevice* d);
int32_t connectedModel(sdrdevice* d);
