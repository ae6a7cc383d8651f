/*
 * Holds the fixed table that ties each model index to its name, category, driver class, build
 * function and permitted device slots. Lookups go straight to the row at the model's index, and
 * callers then test the row's roles before using its build function. Most rows use the generic
 * buildDriver template, while Pluto and synthesizer models go through small wrappers that turn
 * down external-mixer requests. The table is constant, so it can be read without locking.
 */
#include "devices/deviceregistry.h"

#include "devices/airspy/airspydevice.h"
#include "devices/airspy/airspyhfdevice.h"
#include "devices/devicecontext.h"
#include "devices/gpib/gpibdevice.h"
#include "devices/hackrf/hackrfdevice.h"
#include "devices/nwt/nwt4000device.h"
#include "devices/pluto/plutodevice.h"
#include "devices/rtlsdr/rtlsdrdevice.h"
#include "devices/sdrplay/sdrplaydevice.h"
#include "devices/sensor/spectromdevice.h"
#include "devices/serial/adfplldevice.h"
#include "devices/serial/logdetdevice.h"
#include "devices/usrp/usrpdevice.h"
#include "devices/virtualdevice.h"

namespace {

using C = DeviceClass;

// The slots of the classes. Receive-only library radios are refused as
// device 2 and left out as device 3; the other classes that cannot be a
// second receiver make the factory fail as device 3 (their device 2 is
// built, power-on then refuses one that cannot transmit).
constexpr uint8_t kAll = kAsDevice1 | kAsDevice2 | kAsDevice3;
// The masks are sums of the slot bits: kAll is 1 + 2 + 4 = 7, kRXTX is 3 and kRXOnly is 1.
// mayBe(3) tests bit 4, so it holds for 7 but fails for 3 and 1.
constexpr uint8_t kRXTX = kAsDevice1 | kAsDevice2;
// The factory tells this mask from kRXTX by asking mayBe(2) after mayBe(3) has failed, so adding
// the device 2 bit to a row also changes what happens when that model is chosen as device 3.
constexpr uint8_t kRXOnly = kAsDevice1;

// The composite Pluto with external mixers is not built yet.
std::unique_ptr<sdrdevice> buildPluto(const DeviceContext& c) {
  // Returning nullptr, and not a plain Pluto, keeps a configured mixer from being silently
  // ignored. createDevices then finds no receiver or transmitter and returns -1. The flags are set
  // by buildDevice1 and buildDevice2; the third device does not get them.
  if (c.extRXMixer || c.extTXMixer) return nullptr;
  return buildDriver<plutodevice>(c);
}

// The synthesizer with an external mixer is not built yet.
std::unique_ptr<sdrdevice> buildADFPLL(const DeviceContext& c) {
  // Only the transmit flag is tested because the factory sets no receive mixer for this class.
  if (c.extTXMixer) return nullptr;
  return buildDriver<ADFPLLdevice>(c);
}

// A row's position must equal its model number, since registration indexes the array and does not
// search it. Rows must not be reordered, and a new model goes at the end together with a larger
// modelCount. Too many rows fail to compile, but too few compile: the remaining entries are
// zero-filled, with a null name, a null build function and no roles. Models that share a driver,
// such as 9 and 48, are told apart by the model number in the context.
const std::array<DeviceRegistration, modelCount> rows = {{
    {0, "ADALM PLUTO", kCategorySDR, C::pluto, buildPluto, kAll},
    {1, "RTL-SDR V3", kCategorySDR, C::rtlsdr, buildDriver<rtlsdrdevice>, kRXTX},
    {2, "NWT4000-1 (EXP)", kCategorySweepAnalyser, C::nwt4000, buildDriver<NWT4000device>, kRXTX},
    {3, "NWT4000-2 (EXP)", kCategorySweepAnalyser, C::nwt4000, buildDriver<NWT4000device>, kRXTX},
    {4, "Simple Spectrum Analyzer (NO T.G.)", kCategorySweepAnalyser, C::nwt4000, buildDriver<NWT4000device>, kRXTX},
    {5, "D6 JTGP-1033", kCategorySweepAnalyser, C::nwt4000, buildDriver<NWT4000device>, kRXTX},
    {6, "HACKRF ONE", kCategorySDR, C::hackrf, buildDriver<HACKRFdevice>, kAll},
    {7, "NWT6000 (EXP)", kCategorySweepAnalyser, C::nwt4000, buildDriver<NWT4000device>, kRXTX},
    {8, "RSP1 (EXP)", kCategorySDR, C::sdrplay, buildDriver<sdrplaydevice>, kRXOnly},
    {9, "RSP1A", kCategorySDR, C::sdrplay, buildDriver<sdrplaydevice>, kRXOnly},
    {10, "LTDZ 35-4400M", kCategorySweepAnalyser, C::nwt4000, buildDriver<NWT4000device>, kRXTX},
    {11, "NESDR SMArt", kCategorySDR, C::rtlsdr, buildDriver<rtlsdrdevice>, kRXTX},
    {12, "NESDR SMArt XTR", kCategorySDR, C::rtlsdr, buildDriver<rtlsdrdevice>, kRXTX},
    {13, "nano three", kCategorySDR, C::rtlsdr, buildDriver<rtlsdrdevice>, kRXTX},
    {14, "Generic RTL2832/r820t", kCategorySDR, C::rtlsdr, buildDriver<rtlsdrdevice>, kRXTX},
    {15, "Generic RTL2832/E4000", kCategorySDR, C::rtlsdr, buildDriver<rtlsdrdevice>, kRXTX},
    {16, "RURUZIZOVIR/AD8318 Log Detector", kCategoryLogDetector, C::logdet, buildDriver<LOGDETdevice>, kRXTX},
    {17, "RURUZIZOVIR/AD8317 Log Detector", kCategoryLogDetector, C::logdet, buildDriver<LOGDETdevice>, kRXTX},
    {18, "PLUTO CN", kCategorySDR, C::pluto, buildPluto, kAll},
    {19, "PLUTO +", kCategorySDR, C::pluto, buildPluto, kAll},
    {20, "Virtual Device", kCategorySDR, C::virtualDevice, buildDriver<Virtualdevice>, kRXTX},
    {21, "RURUZIZOVIR/ADF5355", kCategorySynthesizer, C::adfpll, buildADFPLL, kRXTX},
    {22, "RURUZIZOVIR/ADF4351", kCategorySynthesizer, C::adfpll, buildADFPLL, kRXTX},
    {23, "ANTSDR E310 AD9363 (EXP)", kCategorySDR, C::pluto, buildPluto, kAll},
    {24, "MSi.SDR", kCategorySDR, C::sdrplay, buildDriver<sdrplaydevice>, kRXOnly},
    {25, "LibreSDR", kCategorySDR, C::pluto, buildPluto, kAll},
    {26, "USRP B200mini", kCategorySDR, C::usrp, buildDriver<usrpdevice>, kAll},
    {27, "USRP2 (N210/2920)", kCategorySDR, C::usrp, buildDriver<usrpdevice>, kAll},
    {28, "AS7265X Spectrometer", kCategorySpectrometer, C::spectrom, buildDriver<Spectromdevice>, kRXTX},
    {29, "USRP2 (N210/2920) w/CBX-120", kCategorySDR, C::usrp, buildDriver<usrpdevice>, kAll},
    {30, "AntSDR e200 (iio)", kCategorySDR, C::pluto, buildPluto, kAll},
    {31, "AntSDR e200 (UHD)", kCategorySDR, C::usrp, buildDriver<usrpdevice>, kAll},
    {32, "Airspy Mini (r860)", kCategorySDR, C::airspy, buildDriver<airspydevice>, kRXOnly},
    {33, "Airspy R2 (EXP)", kCategorySDR, C::airspy, buildDriver<airspydevice>, kRXOnly},
    {34, "USRP B210 (EXP)", kCategorySDR, C::usrp, buildDriver<usrpdevice>, kAll},
    {35, "RTL-SDR V4", kCategorySDR, C::rtlsdr, buildDriver<rtlsdrdevice>, kRXTX},
    {36, "RURUZIZOVIR/Si5351", kCategorySynthesizer, C::adfpll, buildADFPLL, kRXTX},
    {37, "USRP B200 (EXP)", kCategorySDR, C::usrp, buildDriver<usrpdevice>, kAll},
    {38, "GPIB/HP 8671B", kCategorySynthesizer, C::gpib, buildDriver<GPIBdevice>, kRXTX},
    {39, "GPIB/Marconi 2019A", kCategorySynthesizer, C::gpib, buildDriver<GPIBdevice>, kRXTX},
    {40, "GPIB/HP 3325B", kCategorySynthesizer, C::gpib, buildDriver<GPIBdevice>, kRXTX},
    {41, "RURUZIZOVIR/AD8307 Log Detector", kCategoryLogDetector, C::logdet, buildDriver<LOGDETdevice>, kRXTX},
    {42, "GPIB/HP 3708A Power Meter", kCategoryLogDetector, C::gpib, buildDriver<GPIBdevice>, kRXTX},
    {43, "RURUZIZOVIR/LMX2595", kCategorySynthesizer, C::adfpll, buildADFPLL, kRXTX},
    {44, "Airspy HF +", kCategorySDR, C::airspyhf, buildDriver<airspyhfdevice>, kRXOnly},
    {45, "GPIB/Custom Power Meter", kCategoryLogDetector, C::gpib, buildDriver<GPIBdevice>, kRXTX},
    {46, "GPIB/Custom PLL Synthesizer", kCategorySynthesizer, C::gpib, buildDriver<GPIBdevice>, kRXTX},
    {47, "RURUZIZOVIR/LMX2820", kCategorySynthesizer, C::adfpll, buildADFPLL, kRXTX},
    {48, "RSP1B (EXP)", kCategorySDR, C::sdrplay, buildDriver<sdrplaydevice>, kRXOnly},
}};

}  // namespace

// Returns a reference to the table itself, which exists for the whole run, so callers may keep it
// or pointers into it.
const std::array<DeviceRegistration, modelCount>& deviceRegistry() { return rows; }

// Looks up one row in constant time. The pointer refers into the static table, so the caller must
// not delete it, and it has to be checked for null before use.
const DeviceRegistration* registration(int model) {
  // Negative indices must be caught before the cast below, which would turn -1 into a huge
  // unsigned index. Model 48 gives the last row, while -1 and 49 give null.
  if (model < 0 || model >= modelCount) return nullptr;
  return &rows[static_cast<size_t>(model)];
}
