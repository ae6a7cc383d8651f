/*
 * Compares the settings fields with the values still in the store and turns the relevant
 * differences into actions. Crystal corrections go to the devices first, then the companion port
 * and the SettingsApplied handlers are told, then the power-off is decided, and last the start
 * options are copied. Each of these steps needs the old values in the store, so nothing may save
 * the settings before the function returns.
 */
#include "engine/settingschanges.h"

#include <array>
#include <initializer_list>

#include "settings/mainsettings.h"
#include "settings/mainsettings_frame.h"
#include "settings/settingsio.h"

// The nullptr at the end is what stops firstChanged. A key added to a list must also be known to
// mvkey::findKey, or its change counts as none and powers nothing off.
const char* const kPowerOffKeysA[] = {"multdevices", "fRXCalib", "fRXCalibSA", nullptr};
const char* const kPowerOffKeysB[] = {
    "SAHarmonicMode", "realTimeDev1", "fOffsetRX", "fOffsetRX_2", "fOffsetRX_3", "fOffsetTX", "fOffsetTX_2",
    "fOffsetTX_3", "DefaultRXCh", "DefaultTXCh", "DefaultTXCh_2", "rmultiChMode", "PTSCVType", "PTSCVType_2",
    "PTSCVType_3", "VNASWInterface", "WFIntDynRes", "directSamplingMode", "rSAProcThread", "NFNSInterface",
    "MaxRxSamplingRateDev1Enabled", "PathNameENRTAB", nullptr};
const char* const kPowerOffKeysC[] = {
    "txCh2ndVNAOff", "noiseinjectenable", "EXTRXMixerDev1", "EXTTXMixerDev1", "EXTTXMixerDev2",
    "subModel_LORX", "deviceDesc_LORX", "ConnectionStringOverride_LORX", "ref_frequency_LORX", "Hz_corr_LORX",
    "IFFreq_LORX", "hfactor_LORX", "txAtt_LORX", "upconversion_LORX", "FixedLO_LORX", "FixedLOFrequency_LORX",
    "IFBandwidth_LORX", "subModel_LOTX", "deviceDesc_LOTX", "ConnectionStringOverride_LOTX", "ref_frequency_LOTX",
    "Hz_corr_LOTX", "RFFreq_LOTX", "hfactor_LOTX", "txAtt_LOTX", "upconversion_LOTX", "FixedLO_LOTX",
    "FixedLOFrequency_LOTX", "IFBandwidth_LOTX", "shared_LORXTX", "PathNameHFACTOREXTTXMIXERTAB",
    "PathNameHFACTOREXTRXMIXERTAB", "IFNegative_LORX", nullptr};

namespace {

class Compare : public SettingsDiff {
 public:
  // Keeps references, so the store, settings and folders must outlive the object; here they are
  // arguments of the call that builds it.
  Compare(cfg& c, const MainSettings& s, const mvkey::DefaultFolders& f) : c_(c), s_(s), f_(f) {}

  // True when the stored value of the key differs from its field. The
  // variant compares by type: texts case-sensitively, doubles as doubles,
  // double-held frequencies after their truncation by the read.
  bool changed(const char* name) const override {
    const mvkey::KeyDef* k = mvkey::findKey(name);
    if (k == nullptr) return false;
    return readSettingsKey(c_, *k, k->defaultValue(s_, f_)) != mvkey::getField(*k, s_);
  }
  const char* firstChanged(const char* const* names) const {
    for (; *names != nullptr; ++names)
      if (changed(*names)) return *names;
    return nullptr;
  }
  // A per-model value held as a 64-bit integer.
  int64_t storedInt64(int model, const std::string& key, int64_t def) const {
    // The value passes through a double, which holds whole numbers exactly up to 2^53, about
    // 9.0e15.
    return mvkey::doubleToInt64(c_.readFloat(modelSection(model), key, static_cast<double>(def)), def);
  }

 private:
  cfg& c_;
  const MainSettings& s_;
  const mvkey::DefaultFolders& f_;
};

// Guards the per-model arrays, which are indexed with the model number without a further check.
bool modelOk(int m) { return m >= 0 && m < kSettingsModelCount; }

struct Role {
  sdrdevice* dev;
  int model;
  const char* xoKey;
  const char* refKey;
  const std::array<int64_t, kSettingsModelCount>* xo;
  const std::array<int64_t, kSettingsModelCount>* ref;
  bool inUse;
};

}  // namespace

SettingsChangeResult applySettingsChanges(cfg& store, const MainSettings& s, const mvkey::DefaultFolders& folders,
                                          const SettingsDevices& dev, StartOptions& start, ConnectionControl& connection,
                                          const Event<SettingsApplied>& applied) {
  SettingsChangeResult r;
  const Compare cmp(store, s, folders);

  const Role roles[3] = {
      {dev.d1, s.frame().sdrdevModel, "xo_correction", "ref_frequency", &s.xo_correction, &s.ref_frequency, true},
      {dev.d2, s.frame().sdrdevModel_2, "xo_correction_2", "ref_frequency_2", &s.xo_correction_2, &s.ref_frequency_2,
       s.frame().multdevices != kSingleDevice},
      {dev.d3, s.frame().sdrdevModel_3, "xo_correction_3", "ref_frequency_3", &s.xo_correction_3, &s.ref_frequency_3,
       s.frame().multdevices == kTripleDevices},
  };
  for (int i = 0; i < 3; ++i) {
    const Role& o = roles[i];
    if (o.dev == nullptr || !o.inUse || !modelOk(o.model)) continue;
    const int64_t xo = (*o.xo)[o.model], ref = (*o.ref)[o.model];
    // A missing correction is read as 0 and a missing reference as the model's default, so a
    // device left at its defaults is not touched. A difference in either value sends both.
    if (cmp.storedInt64(o.model, o.xoKey, 0) != xo ||
        cmp.storedInt64(o.model, o.refKey, mvkey::defaultRefFrequency(o.model)) != ref) {
      o.dev->setXOCorr(xo);
      o.dev->setFreqRef(ref);
      o.dev->setXOCorrection();
      // Indexed by device number: the first device sets element 1, and element 0 stays false.
      r.xoApplied[i + 1] = true;
    }
  }

  if (cmp.changed("ComNumber")) connection.companionPortChanged();
  applied.emit(SettingsApplied{s, cmp});

  // Power-off: the first difference decides, the rest is not read.
  auto decide = [&]() -> std::string {
    if (const char* k = cmp.firstChanged(kPowerOffKeysA)) return k;
    for (const Role& o : roles) {
      if (o.dev == nullptr || !o.inUse || !modelOk(o.model)) continue;
      // The store is unchanged since the corrections were sent, so the same difference shows up
      // again here. A sweep analyser can therefore have xoApplied set and its XO key as the
      // power-off cause.
      const int cat = o.dev->getDeviceCategory();
      // Sweep analysers and synthesizer boards take their crystal only at connection.
      if ((cat == kCategorySweepAnalyser || cat == kCategorySynthesizer) &&
          cmp.storedInt64(o.model, o.xoKey, 0) != (*o.xo)[o.model])
        return o.xoKey;
    }
    if (const char* k = cmp.firstChanged(kPowerOffKeysB)) return k;
    // Every existing device object, whatever the device count now says.
    for (const Role& o : roles) {
      if (o.dev != nullptr && o.dev->getModelIndex() != o.model) return "model " + std::to_string(o.model);
    }
    if (const char* k = cmp.firstChanged(kPowerOffKeysC)) return k;
    return "";
  };
  r.powerOffCause = decide();
  if (!r.powerOffCause.empty()) connection.powerOff();

  // Each start option is overwritten just when its own key changed, so a value it got elsewhere
  // survives a dialog that left that key alone.
  if (cmp.changed("rfSSA")) start.startSA = s.frame().rfSSA;
  if (cmp.changed("rfSTSA")) start.startTSA = s.frame().rfSTSA;
  if (cmp.changed("rfSSWE")) start.startSweeper = s.frame().rfSSWE;
  if (cmp.changed("rfSGEN")) start.startGen = s.frame().rfSGEN;
  return r;
}
