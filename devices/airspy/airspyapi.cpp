/*
 * Loads the two receiver libraries at run time and fills a table of function pointers for each, so
 * the program starts without them installed. A table counts as loaded only when every required
 * call was found; callers should check that flag before using the pointers. Each accessor loads
 * its library on first use and returns the same table from then on.
 */
#include "devices/airspy/airspyapi.h"

#include "platform/dynlib.h"

namespace {

// Resolves one call; clears ok when the library lacks it.
template <class F>
void bind(const dynlib& lib, F& fn, const char* name, bool& ok) {
  // The pointer type F comes from the table's field, so that field's declaration must match the
  // library's signature: a name lookup cannot check it.
  fn = lib.function<F>(name);
  if (!fn) ok = false;
}

AirspyLib loadAirspy() {
  // Static, so the library handle outlives this call; the returned pointers lead into that
  // library.
  static dynlib lib;
  AirspyLib a;
  if (!lib.open({"libairspy.so.0", "libairspy.so"})) return a;
  // Shared by all the binds below: one miss clears it and no later success sets it again.
  bool ok = true;
  bind(lib, a.list_devices, "airspy_list_devices", ok);
  bind(lib, a.open_sn, "airspy_open_sn", ok);
  bind(lib, a.open, "airspy_open", ok);
  bind(lib, a.close, "airspy_close", ok);
  bind(lib, a.version_string_read, "airspy_version_string_read", ok);
  bind(lib, a.get_samplerates, "airspy_get_samplerates", ok);
  bind(lib, a.set_samplerate, "airspy_set_samplerate", ok);
  bind(lib, a.set_sample_type, "airspy_set_sample_type", ok);
  bind(lib, a.set_packing, "airspy_set_packing", ok);
  bind(lib, a.set_rf_bias, "airspy_set_rf_bias", ok);
  bind(lib, a.set_freq, "airspy_set_freq", ok);
  bind(lib, a.r820t_read, "airspy_r820t_read", ok);
  bind(lib, a.set_lna_gain, "airspy_set_lna_gain", ok);
  bind(lib, a.set_mixer_gain, "airspy_set_mixer_gain", ok);
  bind(lib, a.set_vga_gain, "airspy_set_vga_gain", ok);
  bind(lib, a.set_lna_agc, "airspy_set_lna_agc", ok);
  bind(lib, a.set_mixer_agc, "airspy_set_mixer_agc", ok);
  bind(lib, a.set_linearity_gain, "airspy_set_linearity_gain", ok);
  bind(lib, a.set_sensitivity_gain, "airspy_set_sensitivity_gain", ok);
  bind(lib, a.start_rx, "airspy_start_rx", ok);
  bind(lib, a.stop_rx, "airspy_stop_rx", ok);
  bind(lib, a.is_streaming, "airspy_is_streaming", ok);
  bind(lib, a.error_name, "airspy_error_name", ok);
  // Returns a fresh table rather than the partly filled one, so no stray pointers remain beside an
  // unset flag.
  if (!ok) return AirspyLib{};
  a.loaded = true;
  return a;
}

AirspyHFLib loadAirspyHF() {
  static dynlib lib;
  AirspyHFLib a;
  if (!lib.open({"libairspyhf.so.1", "libairspyhf.so.0", "libairspyhf.so"})) return a;
  bool ok = true;
  bind(lib, a.list_devices, "airspyhf_list_devices", ok);
  bind(lib, a.open_sn, "airspyhf_open_sn", ok);
  bind(lib, a.open, "airspyhf_open", ok);
  bind(lib, a.close, "airspyhf_close", ok);
  bind(lib, a.version_string_read, "airspyhf_version_string_read", ok);
  bind(lib, a.get_samplerates, "airspyhf_get_samplerates", ok);
  bind(lib, a.set_samplerate, "airspyhf_set_samplerate", ok);
  bind(lib, a.is_low_if, "airspyhf_is_low_if", ok);
  bind(lib, a.set_freq, "airspyhf_set_freq", ok);
  bind(lib, a.set_hf_att, "airspyhf_set_hf_att", ok);
  bind(lib, a.set_hf_lna, "airspyhf_set_hf_lna", ok);
  bind(lib, a.set_hf_agc, "airspyhf_set_hf_agc", ok);
  bind(lib, a.set_hf_agc_threshold, "airspyhf_set_hf_agc_threshold", ok);
  bind(lib, a.set_calibration, "airspyhf_set_calibration", ok);
  bind(lib, a.set_lib_dsp, "airspyhf_set_lib_dsp", ok);
  bind(lib, a.start, "airspyhf_start", ok);
  bind(lib, a.stop, "airspyhf_stop", ok);
  bind(lib, a.is_streaming, "airspyhf_is_streaming", ok);
  // Tested before the optional calls are bound, so that only the required ones decide whether the
  // library is usable.
  if (!ok) return AirspyHFLib{};
  // A separate flag that is never read: a library lacking these two calls still loads, and their
  // pointers stay null. Test each for null before calling it.
  bool optional = true;
  bind(lib, a.set_att, "airspyhf_set_att", optional);
  bind(lib, a.set_bias_tee, "airspyhf_set_bias_tee", optional);
  a.loaded = true;
  return a;
}

}  // namespace

// Gives an empty string both when the library is not loaded and when it has no name for the code.
std::string AirspyLib::errorName(int code) const {
  const char* s = error_name ? error_name(code) : nullptr;
  return s ? s : "";
}

const AirspyLib& airspyLib() {
  // Initialised once, even with several threads calling. A failed load is kept too, so a library
  // installed later is found only after a restart.
  static const AirspyLib lib = loadAirspy();
  return lib;
}

const AirspyHFLib& airspyHFLib() {
  static const AirspyHFLib lib = loadAirspyHF();
  return lib;
}
