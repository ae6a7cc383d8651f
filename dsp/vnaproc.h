#pragma once
#include <complex>
#include <cstdint>
#include <iosfwd>
#include <vector>

// Arithmetic core of the vector network analyzer: averages the raw complex
// detector readings of each sweep point, collects the calibration standards,
// derives the error terms, corrects each finished point, applies the port
// extension and derives the displayed quantities. Row 0 holds reflection
// (S11), row 1 transmission (S21); further rows are kept but never corrected.
//
// Single-threaded: every call comes from the window thread.
//
// Arithmetic never lets a non-finite value reach a table: a division by zero,
// an overflow or an invalid operation is turned into its status code and the
// value that would have been stored is dropped.
class VNAProc {
 public:
  using cplx = std::complex<double>;

  // Status bits.
  static constexpr uint16_t calLoad = 0x1;
  static constexpr uint16_t calOpen = 0x2;
  static constexpr uint16_t calShort = 0x4;
  static constexpr uint16_t calThru = 0x8;
  static constexpr uint16_t calIsolation = 0x10;
  static constexpr uint16_t calSourceMatch = 0x20;
  static constexpr uint16_t calTracking = 0x40;
  static constexpr uint16_t calTransmission = 0x80;
  static constexpr uint16_t calValid = 0x100;

  // Result codes.
  static constexpr int errMissingFrequency = 300;
  static constexpr int errNoPointTable = -500;
  static constexpr int errBadIndex = -501;
  static constexpr int errReadingFault = -502;
  static constexpr int errNoReading = -503;
  static constexpr int errAlreadyCollecting = -504;
  static constexpr int errCorrectionFault = -505;
  static constexpr int errDelayFault = -506;
  static constexpr int errReflectionTermFault = -507;
  static constexpr int errTrackingTermFault = -508;
  static constexpr int errTransmissionTermFault = -509;
  static constexpr int errPartialReflection = -510;
  static constexpr int errNoStream = -511;
  static constexpr int errNoCalTable = -512;
  static constexpr int errStatusNotWritten = -513;
  static constexpr int errTermNotWritten = -514;
  static constexpr int errStatusNotRead = -515;
  static constexpr int errTermNotRead = -516;
  static constexpr int errBadRow = -517;
  static constexpr int errBadPoint = -518;
  static constexpr int errNoFrequencyTable = -519;
  static constexpr int errWrongRow = -520;

  // Rows of the calibration table: the five collected standards, then the terms.
  static constexpr int calRows = 10;

  VNAProc(int32_t rows, double z0, bool singlePath);
  ~VNAProc();
  VNAProc(const VNAProc&) = delete;
  VNAProc& operator=(const VNAProc&) = delete;

  // Sizes the tables for n points. The same count keeps everything; another
  // count drops the calibration, zeroes every table and forgets readings in
  // progress.
  void setPointCount(int32_t n);
  int setPointFrequency(int64_t f, int32_t i);
  // The frequency of point i (0 for a bad index).
  int64_t getPointFrequency(int32_t i) const {
    return i >= 0 && i < points && tables ? pointFreq[static_cast<size_t>(i)] : 0;
  }

  // Adds one reading: (a, b) from the reference channel, (c, d) from the
  // measured channel; the value is (c + j·d) / (b − j·a).
  int addReading(double a, double b, double c, double d, int32_t row, int32_t point);
  // Averages the readings of (row, point), collects, corrects, delays and
  // records f as the point's frequency.
  int finishPoint(int32_t row, int32_t point, int64_t f);

  int startCalCollect(int32_t standard, int32_t row);
  int32_t getCalCollecting() const { return calCollecting; }
  void clearCalStandard(uint16_t mask);
  void clearCal();
  void disableCorrection();
  bool testCalStatus(uint16_t mask) const { return (calStatus & mask) != 0; }
  int computeErrorTerms();

  // Kit parameters in the units the calibration-kit table is edited in.
  void setCalKit(double C0, double C1, double C2, double C3, double LC, double L0, double L1, double L2,
                 double L3, double LL, double ODelay, double SDelay, double LDelay, double TDelay, double OZo,
                 double SZo, double OLoss, double SLoss, double LR);
  void setCorrectionModel(int32_t model) { correctionModel = model; }
  void setSinglePath(bool on) { singlePath = on; }
  void setRotate90(bool on) { rotate90 = on; }
  void setPEDelay(double ps) { peDelay = ps; }
  void logCalStatus() const;

  // The calibration payload: the status (uint16) and the ten table rows, point
  // by point, as little-endian doubles (re, im): 2 + 160·N bytes. A read
  // commits nothing unless the whole payload was read and is sound.
  int writeCalTerms(std::ostream* out) const;
  int readCalTerms(std::istream* in);
  // The payload's size in bytes for n points.
  static uint64_t calTermsSize(int32_t n) { return 2 + uint64_t{16} * calRows * static_cast<uint64_t>(n > 0 ? n : 0); }

  // Point values and what is derived from them; 0 for a bad index.
  double getRe(int32_t row, int32_t point) const;
  double getIm(int32_t row, int32_t point) const;
  double getdB(int32_t row, int32_t point) const;
  double getPhase(int32_t row, int32_t point) const;
  double getR(int32_t row, int32_t point) const;
  double getX(int32_t row, int32_t point) const;
  double getVSWR(int32_t row, int32_t point) const;
  double getQ(int32_t row, int32_t point) const;
  double calcR(cplx g) const;
  double calcX(cplx g) const;

  // Reflection and transmission of the kit's standards at f Hz.
  cplx openModel(double f) const;
  cplx shortModel(double f) const;
  cplx loadModel(double f) const;
  cplx thruModel(double f) const;

  // What a derived quantity returns where it has no finite value
  // (resistance of an open, Q of a lossless reactance).
  static constexpr double unbounded = 1e12;
  // Level of a zero value, dB.
  static constexpr double floordB = -1000.0;

 private:
  int checkIndex(int32_t row, int32_t point) const;
  const cplx* point(int32_t row, int32_t p) const;
  cplx& pt(int32_t row, int32_t p) { return pointTable[static_cast<size_t>(row) * points + p]; }
  cplx& cal(int t, int32_t p) { return calTable[static_cast<size_t>(t) * points + p]; }
  int correct(int32_t row, int32_t p, cplx& v);
  int reflectionTerms();
  int transmissionTerms();

  bool singlePath;
  double z0;
  double C0 = 0, C1 = 0, C2 = 0, C3 = 0, LC = 0, L0 = 0, L1 = 0, L2 = 0, L3 = 0, LL = 0;
  double ODelay = 0, SDelay = 0, LDelay = 0, TDelay = 0, OZo = 0, SZo = 0, OLoss = 0, SLoss = 0, LR = 0;
  int32_t rows;
  int32_t points = 0;
  int32_t calCollecting = -1;
  uint16_t calStatus = 0;
  bool tables = false;  // the tables exist (the point count has been set)
  std::vector<int64_t> pointFreq;
  double peDelay = 0;
  std::vector<cplx> pointTable;  // [rows][points]
  std::vector<cplx> calTable;    // [calRows][points]
  bool collectStarted = false;
  std::vector<int32_t> readingCount;  // [rows]
  int32_t correctionModel = 2;
  bool rotate90 = false;
};
