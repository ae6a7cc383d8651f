#pragma once
// One point of the vector network analyser. The RX device delivers two
// channels per read: the measurement channel (what the device under test
// reflects or passes) and the reference channel (a sample of the transmitted
// tone). Both blocks go through the tracking analyser's level search; the
// complex FFT bin at the tone of each gives one reading, measurement over
// reference, for the VNA processor, which averages the reads of the point,
// collects calibration standards and corrects it. With the controller box's
// RF switch or a second receiver each point is measured in both directions,
// reflection (row 0) and transmission (row 1).
//
// Everything runs on the window thread; the chain hands over the complex bins
// of a block synchronously inside its push, right after the block's search.
#include <complex>
#include <cstdint>
#include <string>
#include "devices/activedevices.h"

struct MainSettings;
class DisplayFormats;
class ModeControl;
class ControllerBox;
class TSAElaborator;
class VNAProc;
class sdrdevice;
namespace smith {
struct Geometry;
}

// The measured (RX-side) frequency of a scan point whose fundamental is f,
// under the scan method, offset, harmonic factor and multiplier in force.
int64_t vnaPointRXFrequency(const MainSettings& s, int64_t f);

// The meters of the "VNA Meters" page. Screen work only; without a panel
// nothing is measured for them.
class VNAMetersView {
 public:
  virtual ~VNAMetersView() = default;
  // The page is the one shown (only then are the meters worked out), and
  // SBVNAMetersEff: corrected levels rather than raw ones.
  struct State {
    bool shown = false, effective = false;
  };
  virtual State state() { return {}; }
  // LMeterVNAREF and LMeterVNATEST, dBm.
  virtual void showMeters(double /*reference*/, double /*test*/) {}
};

class VNAElaborator {
 public:
  using cplx = std::complex<double>;

  VNAElaborator(MainSettings& s, ModeControl& modes, TSAElaborator& tsa, DisplayFormats& formats, VNAProc& proc,
                const ActiveDevices& devices);
  VNAElaborator(const VNAElaborator&) = delete;
  VNAElaborator& operator=(const VNAElaborator&) = delete;

  void attachMeters(VNAMetersView& v) { meters_ = &v; }

  // One point. 0 point done, 1 sweep complete, -1 no usable RX and TX
  // device or the RF switch failed, -4 the retune to the next point failed;
  // any other value is a read error of a device or of the dual-device
  // reader, or an error of the processor's finishing, as it came.
  int VNAElab();

  // The complex bins of one block of the upper- and lower-sideband chains
  // (n bins; the lower path was fed Q as real and I as imaginary input).
  void SLGenericComplexTSAFFTOutUSBProcessData(const cplx* bins, int n);
  void SLGenericComplexTSAFFTOutLSBProcessData(const cplx* bins, int n);

  // The meters and the processor's reading for the block pair just taken;
  // the processor's result. The chain callback cannot return it: an error
  // becomes the pending math error, which the housekeeping acts on.
  int addVNAReading();
  int64_t vnaPointRXFrequency(int64_t f) const;
  // The point's values into its record and its export line.
  int finishVNAPoint();

  // The RF switch: 0 reflection, anything else transmission. 0, or -1 when
  // the controller box's port is not open.
  int setVNASW(int direction);
  bool isVNASWByVELTA() const;

  // ---- Set by the sweep driver and the window ----
  // The controller box (power control's), which switches the bridge.
  ControllerBox* box = nullptr;
  // The Smith chart's geometry, or null while it has none.
  const smith::Geometry* smithGeometry = nullptr;
  // The Smith chart window is open in Smith mode.
  bool smithShown = false;
  // Every point measured at the start frequency (a console command).
  bool VNAFixedFreq = false;
  // Which channel (0 or 1) the VNA shows on the external scope (a console command).
  int VNAScopeCh = 0;

  // ---- State the callbacks and the driver share ----
  int vnaPeakBinCh1 = -1, vnaPeakBinCh2 = -1;
  double vnaCh1X = 0, vnaCh1Y = 0, vnaCh2X = 0, vnaCh2Y = 0;

 private:
  void takeBin(const cplx* bins, int n, bool lsb);
  double meterLevel(double x, double y, int port, double gain, bool effective) const;
  int64_t correctionFrequency() const;
  bool twoDirections() const;
  int readBlocks(int direction, double* I1, double* Q1, double* I2, double* Q2, int n);

  MainSettings& s_;
  ModeControl& modes_;
  TSAElaborator& tsa_;
  DisplayFormats& formats_;
  VNAProc& proc_;
  DeviceRole rxDevice;
  DeviceRole txDevice;
  VNAMetersView noMeters_;
  VNAMetersView* meters_ = &noMeters_;
  // The measurement block of the pair had its tone inside the spectrum.
  bool ch1Taken_ = false;
};
