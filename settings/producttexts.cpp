/*
 * Supplies the fixed wording the program shows about itself, from its title to its terms of use.
 * Each function builds a new string, so a caller may change its copy freely.
 */
#include "settings/producttexts.h"

namespace product {

std::string applicationTitle() { return std::string(name) + " by the miravolt developers"; }

// The version is inserted as given, without the "v." that mainCaption puts before it.
std::string aboutText(const std::string& version) {
  return std::string(name) + " " + version +
         "\n\nAn RF measurement workstation for Linux: spectrum analyzer, tracking "
         "generator and scalar/vector network analyzer, noise-figure meter, signal "
         "generator, sweeper and receiver, built on software-defined radios and "
         "small RF boards.";
}

std::string creditsText() {
  // Adjacent literals are joined without a separator, so the space at the end of each piece keeps
  // words apart.
  return "miravolt is built with Qt 6, FFTW 3, pugixml, PCRE2, zlib, libpng, "
         "libjpeg-turbo, libusb-1.0, libiio, libairspy, libairspyhf and PortAudio.\n"
         "Thanks to their authors and to everyone who documented the hardware.";
}

// The switches and the range 1..31 are typed out here and do not follow parseCommandLine or
// kMaxConfigNumber, so a change there needs the same change in this text.
std::string usageText() {
  return "Usage: miravolt [options]\n"
         "  -POWERON        power on the devices at start\n"
         "  -SSA            start the spectrum analyzer (powers on)\n"
         "  -STSA           start the tracking analyzer (powers on)\n"
         "  -SSWE           start the sweeper (powers on)\n"
         "  -SGEN           start the generator (powers on)\n"
         "  -minimized      start minimized\n"
         "  -MGPS           report a fixed test position instead of the GPS fix\n"
         "  -ctxdef N       built-in TX correction curve N when the device file is missing\n"
         "  -crxdef N       built-in RX correction curve N when the device file is missing\n"
         "  -config N       use the separate settings of configuration N (1..31)";
}

std::string linkText() { return "Documentation and sources: see the README shipped with the program."; }

// One paragraph without line breaks, which leaves the wrapping to whatever displays it.
std::string usageAgreementText() {
  return "This program is provided as is, without warranty of any kind. It controls radio hardware: "
         "you alone are responsible for transmitting only on frequencies, at levels and with emissions "
         "that your licence and your local regulations allow. Measurements are indications, not "
         "calibrated results, unless you have calibrated the set-up yourself.";
}

}  // namespace product
