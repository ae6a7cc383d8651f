#include "devices/modellist.h"

#include <array>

namespace {

const std::array<const char*, modelCount> names = {
    "ADALM PLUTO",                          // 0
    "RTL-SDR V3",                           // 1
    "NWT4000-1 (EXP)",                      // 2
    "NWT4000-2 (EXP)",                      // 3
    "Simple Spectrum Analyzer (NO T.G.)",   // 4
    "D6 JTGP-1033",                         // 5
    "HACKRF ONE",                           // 6
    "NWT6000 (EXP)",                        // 7
    "RSP1 (EXP)",                           // 8
    "RSP1A",                                // 9
    "LTDZ 35-4400M",                        // 10
    "NESDR SMArt",                          // 11
    "NESDR SMArt XTR",                      // 12
    "nano three",                           // 13
    "Generic RTL2832/r820t",                // 14
    "Generic RTL2832/E4000",                // 15
    "RURUZIZOVIR/AD8318 Log Detector",      // 16
    "RURUZIZOVIR/AD8317 Log Detector",      // 17
    "PLUTO CN",                             // 18
    "PLUTO +",                              // 19
    "Virtual Device",                       // 20
    "RURUZIZOVIR/ADF5355",                  // 21
    "RURUZIZOVIR/ADF4351",                  // 22
    "ANTSDR E310 AD9363 (EXP)",             // 23
    "MSi.SDR",                              // 24
    "LibreSDR",                             // 25
    "USRP B200mini",                        // 26
    "USRP2 (N210/2920)",                    // 27
    "AS7265X Spectrometer",                 // 28
    "USRP2 (N210/2920) w/CBX-120",          // 29
    "AntSDR e200 (iio)",                    // 30
    "AntSDR e200 (UHD)",                    // 31
    "Airspy Mini (r860)",                   // 32
    "Airspy R2 (EXP)",                      // 33
    "USRP B210 (EXP)",                      // 34
    "RTL-SDR V4",                           // 35
    "RURUZIZOVIR/Si5351",                   // 36
    "USRP B200 (EXP)",                      // 37
    "GPIB/HP 8671B",                        // 38
    "GPIB/Marconi 2019A",                   // 39
    "GPIB/HP 3325B",                        // 40
    "RURUZIZOVIR/AD8307 Log Detector",      // 41
    "GPIB/HP 3708A Power Meter",            // 42
    "RURUZIZOVIR/LMX2595",                  // 43
    "Airspy HF +",                          // 44
    "GPIB/Custom Power Meter",              // 45
    "GPIB/Custom PLL Synthesizer",          // 46
    "RURUZIZOVIR/LMX2820",                  // 47
    "RSP1B (EXP)",                          // 48
};

}  // namespace

const char* modelName(int model) {
  if (model < 0 || model >= modelCount) return "";
  return names[static_cast<size_t>(model)];
}

std::string modelListText() {
  std::string s;
  for (const char* n : names) {
    s += n;
    s += '\n';
  }
  return s;
}

DeviceClass deviceClassOf(int model) {
  using C = DeviceClass;
  switch (model) {
    case 0: case 18: case 19: case 23: case 25: case 30:
      return C::pluto;
    case 1: case 11: case 12: case 13: case 14: case 15: case 35:
      return C::rtlsdr;
    case 2: case 3: case 4: case 5: case 7: case 10:
      return C::nwt4000;
    case 6:
      return C::hackrf;
    case 8: case 9: case 24: case 48:
      return C::sdrplay;
    case 16: case 17: case 41:
      return C::logdet;
    case 20:
      return C::virtualDevice;
    case 21: case 22: case 36: case 43: case 47:
      return C::adfpll;
    case 26: case 27: case 29: case 31: case 34: case 37:
      return C::usrp;
    case 28:
      return C::spectrom;
    case 32: case 33:
      return C::airspy;
    case 38: case 39: case 40: case 42: case 45: case 46:
      return C::gpib;
    case 44:
      return C::airspyhf;
    default:
      return C::none;
  }
}
