#pragma once
// The C interfaces of libairspy and libairspyhf as the two Airspy drivers
// call them, resolved from the libraries loaded by soname on first use.
// Only the calls and records the drivers use are declared; their layouts
// are those of the published interfaces.
#include <cstdint>
#include <string>

extern "C" {
struct airspy_device;
struct airspy_transfer {
  airspy_device* device;
  void* ctx;
  void* samples;  // 32-bit float I/Q pairs with sample type 0
  int sample_count;
  uint64_t dropped_samples;
  int sample_type;
};
typedef int (*airspy_sample_block_cb_fn)(airspy_transfer* transfer);

struct airspyhf_device;
struct airspyhf_complex_float {
  float re;
  float im;
};
struct airspyhf_transfer {
  airspyhf_device* device;
  void* ctx;
  airspyhf_complex_float* samples;
  int sample_count;
  uint64_t dropped_samples;
};
typedef int (*airspyhf_sample_block_cb_fn)(airspyhf_transfer* transfer);
}

// libairspy. Every member is set once the library has loaded with all of
// them (loaded), none otherwise.
struct AirspyLib {
  bool loaded = false;
  int (*list_devices)(uint64_t* serials, int count) = nullptr;
  int (*open_sn)(airspy_device** device, uint64_t serial) = nullptr;
  int (*open)(airspy_device** device) = nullptr;
  int (*close)(airspy_device* device) = nullptr;
  int (*version_string_read)(airspy_device* device, char* version, uint8_t length) = nullptr;
  int (*get_samplerates)(airspy_device* device, uint32_t* buffer, uint32_t length) = nullptr;
  int (*set_samplerate)(airspy_device* device, uint32_t rate) = nullptr;
  int (*set_sample_type)(airspy_device* device, int type) = nullptr;
  int (*set_packing)(airspy_device* device, uint8_t value) = nullptr;
  int (*set_rf_bias)(airspy_device* device, uint8_t value) = nullptr;
  int (*set_freq)(airspy_device* device, uint32_t hz) = nullptr;
  int (*r820t_read)(airspy_device* device, uint8_t reg, uint8_t* value) = nullptr;
  int (*set_lna_gain)(airspy_device* device, uint8_t value) = nullptr;
  int (*set_mixer_gain)(airspy_device* device, uint8_t value) = nullptr;
  int (*set_vga_gain)(airspy_device* device, uint8_t value) = nullptr;
  int (*set_lna_agc)(airspy_device* device, uint8_t value) = nullptr;
  int (*set_mixer_agc)(airspy_device* device, uint8_t value) = nullptr;
  int (*set_linearity_gain)(airspy_device* device, uint8_t value) = nullptr;
  int (*set_sensitivity_gain)(airspy_device* device, uint8_t value) = nullptr;
  int (*start_rx)(airspy_device* device, airspy_sample_block_cb_fn callback, void* ctx) = nullptr;
  int (*stop_rx)(airspy_device* device) = nullptr;
  int (*is_streaming)(airspy_device* device) = nullptr;
  const char* (*error_name)(int code) = nullptr;

  // The library's text for a result.
  std::string errorName(int code) const;
};

// libairspyhf. set_att and set_bias_tee are missing from older releases of
// the library: they stay null there and the calls that need them fail.
struct AirspyHFLib {
  bool loaded = false;
  int (*list_devices)(uint64_t* serials, int count) = nullptr;
  int (*open_sn)(airspyhf_device** device, uint64_t serial) = nullptr;
  int (*open)(airspyhf_device** device) = nullptr;
  int (*close)(airspyhf_device* device) = nullptr;
  int (*version_string_read)(airspyhf_device* device, char* version, uint8_t length) = nullptr;
  int (*get_samplerates)(airspyhf_device* device, uint32_t* buffer, uint32_t length) = nullptr;
  int (*set_samplerate)(airspyhf_device* device, uint32_t rate) = nullptr;
  int (*is_low_if)(airspyhf_device* device) = nullptr;
  int (*set_freq)(airspyhf_device* device, uint32_t hz) = nullptr;
  int (*set_hf_att)(airspyhf_device* device, uint8_t value) = nullptr;
  int (*set_hf_lna)(airspyhf_device* device, uint8_t flag) = nullptr;
  int (*set_hf_agc)(airspyhf_device* device, uint8_t flag) = nullptr;
  int (*set_hf_agc_threshold)(airspyhf_device* device, uint8_t flag) = nullptr;
  int (*set_calibration)(airspyhf_device* device, int32_t ppb) = nullptr;
  int (*set_lib_dsp)(airspyhf_device* device, uint8_t flag) = nullptr;
  int (*start)(airspyhf_device* device, airspyhf_sample_block_cb_fn callback, void* ctx) = nullptr;
  int (*stop)(airspyhf_device* device) = nullptr;
  int (*is_streaming)(airspyhf_device* device) = nullptr;
  int (*set_att)(airspyhf_device* device, float dB) = nullptr;
  int (*set_bias_tee)(airspyhf_device* device, int8_t value) = nullptr;
};

// The libraries, loaded on the first call (and kept for the process).
const AirspyLib& airspyLib();
const AirspyHFLib& airspyHFLib();
