/*
 * Binds the SDRplay library's calls at run time, so that the program can start where the library
 * is not installed. The first library() call opens it and looks up each entry point by name; the
 * resulting table is handed out only when none is missing.
 */
#include "devices/sdrplay/sdrplayapi.h"

#include <type_traits>

#include "platform/dynlib.h"

namespace sdrplayapi {

const char* Library::errorText(int err) const {
  const char* s = GetErrorString ? GetErrorString(err) : nullptr;
  return s ? s : "";
}

namespace {

struct Loaded {
  dynlib lib;
  Library calls{};
  bool complete = false;

  Loaded() {
    if (!lib.open({kSoname, "libsdrplay_api.so"})) return;
    bool ok = true;
    // One missing name leaves ok false for good, though the remaining names are still looked up.
    auto bind = [&](auto& fn, const char* name) {
      fn = lib.function<std::remove_reference_t<decltype(fn)>>(name);
      ok = ok && fn != nullptr;
    };
    bind(calls.LockDeviceApi, "sdrplay_api_LockDeviceApi");
    bind(calls.UnlockDeviceApi, "sdrplay_api_UnlockDeviceApi");
    bind(calls.DebugEnable, "sdrplay_api_DebugEnable");
    bind(calls.GetDevices, "sdrplay_api_GetDevices");
    bind(calls.GetErrorString, "sdrplay_api_GetErrorString");
    bind(calls.SelectDevice, "sdrplay_api_SelectDevice");
    bind(calls.ReleaseDevice, "sdrplay_api_ReleaseDevice");
    bind(calls.GetDeviceParams, "sdrplay_api_GetDeviceParams");
    bind(calls.Init, "sdrplay_api_Init");
    bind(calls.Uninit, "sdrplay_api_Uninit");
    bind(calls.Update, "sdrplay_api_Update");
    complete = ok;
  }
};

}  // namespace

const Library* library() {
  // A failed load is remembered too: later calls return null without another attempt.
  static Loaded loaded;
  return loaded.complete ? &loaded.calls : nullptr;
}

}  // namespace sdrplayapi
