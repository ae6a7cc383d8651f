/*
 * Loads the USRP access library at run time and hands out its entry points as one table of
 * function pointers. The first api() call opens the library and binds each slot by symbol name;
 * later calls return the same table. The outcome is all or nothing: one missing symbol makes api()
 * return null, so a caller holding a table need not test single slots.
 */
#include "devices/usrp/usrplibrary.h"

#include <mutex>

#include "platform/dynlib.h"

namespace usrplib {

namespace {

template <class F>
bool bind(const dynlib& lib, F& slot, const char* name) {
  // F comes from the slot, so the signature declared in Api is the one the symbol is called with.
  slot = lib.function<F>(name);
  return slot != nullptr;
}

// Stops at the first missing symbol. A field added to Api needs a bind here too, or it stays null
// while the table counts as complete.
bool bindAll(const dynlib& l, Api& a) {
  return bind(l, a.listDevices, "_ER_listDevices") && bind(l, a.clean, "_ER_clean") &&
         bind(l, a.connect, "_ER_connect") && bind(l, a.getMasterClockRate, "_ER_getMasterClockRate") &&
         bind(l, a.setRXAntenna, "_ER_setRXAntenna") && bind(l, a.setTXAntenna, "_ER_setTXAntenna") &&
         bind(l, a.getSN, "_ER_getSN") && bind(l, a.getRXfSamplingRange, "_ER_getRXfSamplingRange") &&
         bind(l, a.setRXRate, "_ER_setRXRate") && bind(l, a.setTXRate, "_ER_setTXRate") &&
         bind(l, a.getRXRate, "_ER_getRXRate") && bind(l, a.getTXRate, "_ER_getTXRate") &&
         bind(l, a.setRXBandwidth, "_ER_setRXBandwidth") && bind(l, a.setTXBandwidth, "_ER_setTXBandwidth") &&
         bind(l, a.setRXFreq, "_ER_setRXFreq") && bind(l, a.setTXFreq, "_ER_setTXFreq") &&
         bind(l, a.getRXFreq, "_ER_getRXFreq") && bind(l, a.getTXFreq, "_ER_getTXFreq") &&
         bind(l, a.setRXGain, "_ER_setRXGain") && bind(l, a.setTXGain, "_ER_setTXGain") &&
         bind(l, a.getRXGainRange, "_ER_getRXGainRange") && bind(l, a.getTXGainRange, "_ER_getTXGainRange") &&
         bind(l, a.setRXAGC, "_ER_setRXAGC") && bind(l, a.getRXSensorBool, "_ER_getRXSensorBool") &&
         bind(l, a.getTXSensorBool, "_ER_getTXSensorBool") &&
         bind(l, a.getRXSensorDouble, "_ER_getRXSensorDouble") &&
         bind(l, a.setUpRXStreamer, "_ER_setUpRXStreamer") && bind(l, a.setUpRXBuffer, "_ER_setUpRXBuffer") &&
         bind(l, a.cleanRXBuffer, "_ER_cleanRXBuffer") && bind(l, a.streamCmd, "_ER_streamCmd") &&
         bind(l, a.streamRecv, "_ER_streamRecv") && bind(l, a.stopRXStream, "_ER_stopRXStream") &&
         bind(l, a.setUpTXStreamer, "_ER_setUpTXStreamer") && bind(l, a.setUpTXBuffer, "_ER_setUpTXBuffer") &&
         bind(l, a.streamSend, "_ER_streamSend") && bind(l, a.cleanTXBuffer, "_ER_cleanTXBuffer");
}

}  // namespace

const Api* api() {
  // Loaded once and kept for the life of the process: device objects of
  // any thread may hold its function pointers.
  static std::once_flag once;
  static dynlib lib;
  static Api calls{};
  static bool complete = false;
  // Threads arriving during the load wait for it to finish. A failed load is not tried again.
  std::call_once(once, [] {
    if (lib.open({kSoname, kSonameDev})) complete = bindAll(lib, calls);
  });
  return complete ? &calls : nullptr;
}

// Binds nothing, so it can be true while api() returns null for lack of a symbol.
bool present() { return dynlib::available({kSoname, kSonameDev}); }

}  // namespace usrplib
