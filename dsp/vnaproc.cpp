/*
 * Turns raw detector readings into averaged complex values per row and point, corrects them with a
 * calibration and derives display quantities. addReading sums into the point table and finishPoint
 * averages, feeds a running calibration sweep, corrects and applies the delay. Calibration tables
 * 0 to 4 hold the measured load, open, short, thru and isolation; computeErrorTerms derives tables
 * 5 to 9 from them, which correct then applies. setPointCount must come first, since it sizes the
 * tables, and point frequencies must be set before terms are computed. The getters return 0 for a
 * bad index.
 */
#include "dsp/vnaproc.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <istream>
#include <numbers>
#include <ostream>

#include "base/levellog.h"

namespace {

using cplx = VNAProc::cplx;
constexpr double pi = std::numbers::pi;

bool finite(cplx v) { return std::isfinite(v.real()) && std::isfinite(v.imag()); }

// e^(−j·x)
cplx turn(double x) { return {std::cos(x), -std::sin(x)}; }

// A value for display: never NaN, never infinite.
double shown(double x) {
  if (std::isnan(x)) return 0.0;
  if (std::isinf(x)) return x > 0 ? VNAProc::unbounded : -VNAProc::unbounded;
  return x;
}

// The row a standard is measured on; -1 for an index that names no standard.
int standardRow(int32_t k) {
  // Load, open and short (0 to 2) are reflections on row 0; thru and isolation (3 and 4) are
  // transmissions on row 1.
  if (k >= 0 && k <= 2) return 0;
  if (k == 3 || k == 4) return 1;
  return -1;
}

bool standardOnRow(int32_t k, int32_t row) { return standardRow(k) >= 0 && standardRow(k) == row; }

// Solves A·x = b exactly (Gaussian elimination with partial pivoting).
// False when the system is singular or the result is not finite.
bool solve3(cplx A[3][3], cplx b[3], cplx x[3]) {
  for (int c = 0; c < 3; ++c) {
    int piv = c;
    for (int r = c + 1; r < 3; ++r)
      if (std::abs(A[r][c]) > std::abs(A[piv][c])) piv = r;
    // A and b are overwritten during elimination. Only an exactly zero pivot is caught here; a
    // nearly singular system fails later if a result overflows.
    if (A[piv][c] == cplx(0, 0)) return false;
    if (piv != c) {
      for (int k = 0; k < 3; ++k) std::swap(A[c][k], A[piv][k]);
      std::swap(b[c], b[piv]);
    }
    for (int r = c + 1; r < 3; ++r) {
      cplx f = A[r][c] / A[c][c];
      for (int k = c; k < 3; ++k) A[r][k] -= f * A[c][k];
      b[r] -= f * b[c];
    }
  }
  // Back substitution runs from the last row up, because each row needs the unknowns to its right
  // already solved.
  for (int r = 2; r >= 0; --r) {
    cplx s = b[r];
    for (int k = r + 1; k < 3; ++k) s -= A[r][k] * x[k];
    x[r] = s / A[r][r];
    if (!finite(x[r])) return false;
  }
  return true;
}

// Shifting makes the byte order independent of the host: 0x0102 in two bytes is stored as 02 01.
void putLE(char* dst, uint64_t u, int bytes) {
  for (int i = 0; i < bytes; ++i) dst[i] = static_cast<char>((u >> (8 * i)) & 0xFF);
}

uint64_t getLE(const char* src, int bytes) {
  uint64_t u = 0;
  // The cast to unsigned char comes first; a negative char would otherwise sign-extend and set all
  // the higher bits.
  for (int i = 0; i < bytes; ++i) u |= static_cast<uint64_t>(static_cast<unsigned char>(src[i])) << (8 * i);
  return u;
}

uint64_t doubleBits(double v) {
  uint64_t u;
  std::memcpy(&u, &v, sizeof u);
  return u;
}

double bitsDouble(uint64_t u) {
  double v;
  std::memcpy(&v, &u, sizeof v);
  return v;
}

// Bits 0 to 8; readCalTerms refuses a status with any other bit set.
constexpr uint16_t knownStatusBits = 0x1FF;

}  // namespace

VNAProc::VNAProc(int32_t rows_, double z0_, bool singlePath_)
    : singlePath(singlePath_), z0(z0_), rows(rows_ < 0 ? 0 : rows_) {
  // An all-zero kit selects the defaults. z0 is already initialised here, and setCalKit needs it
  // for the standards' impedances.
  setCalKit(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  readingCount.assign(static_cast<size_t>(rows), 0);
}

VNAProc::~VNAProc() = default;

void VNAProc::setPointCount(int32_t n) {
  if (n < 0) n = 0;
  // An unchanged count returns early, so measured data and calibration survive a repeated call.
  if (n == points) return;
  points = n;
  calStatus = 0;
  tables = true;
  // Fresh tables start at zero and no reading of the old size carries over.
  pointTable.assign(static_cast<size_t>(rows) * n, cplx(0, 0));
  calTable.assign(static_cast<size_t>(calRows) * n, cplx(0, 0));
  pointFreq.assign(static_cast<size_t>(n), 0);
  readingCount.assign(static_cast<size_t>(rows), 0);
}

int VNAProc::setPointFrequency(int64_t f, int32_t i) {
  if (!tables) return errNoFrequencyTable;
  if (i < 0 || i >= points) return errBadPoint;
  pointFreq[static_cast<size_t>(i)] = f;
  return 0;
}

int VNAProc::checkIndex(int32_t row, int32_t p) const {
  if (row < 0 || row >= rows) return errBadRow;
  if (p < 0 || p >= points) return errBadPoint;
  return 0;
}

const VNAProc::cplx* VNAProc::point(int32_t row, int32_t p) const {
  if (checkIndex(row, p) != 0) return nullptr;
  // Tables are stored row after row. The pointer stays usable only until setPointCount reassigns
  // the table.
  return &pointTable[static_cast<size_t>(row) * points + p];
}

int VNAProc::addReading(double a, double b, double c, double d, int32_t row, int32_t p) {
  if (!tables) return errNoPointTable;
  if (checkIndex(row, p) != 0) return errBadIndex;
  // The result is j·(c + jd)/(a + jb), with D the squared magnitude of the divisor. Readings 1, 0,
  // 1, 0 give j, which rotate90 turns into -1. A zero divisor gives NaN or infinity and is refused
  // below.
  double D = a * a + b * b;
  cplx v((c * b - d * a) / D, (d * b + c * a) / D);
  if (!std::isfinite(D) || !finite(v)) return errReadingFault;
  if (rotate90) v = cplx(-v.imag(), v.real());
  // The count belongs to the row, not the point, so a point must be finished before readings for
  // another point of that row begin.
  int32_t& count = readingCount[static_cast<size_t>(row)];
  // The first reading replaces what the table holds, which is the finished value of the previous
  // pass; later ones add to it. A refused reading changes neither sum nor count.
  cplx sum = count == 0 ? v : pt(row, p) + v;
  if (!finite(sum)) return errReadingFault;
  pt(row, p) = sum;
  ++count;
  return 0;
}

int VNAProc::finishPoint(int32_t row, int32_t p, int64_t f) {
  if (int r = checkIndex(row, p)) return r;
  int32_t& count = readingCount[static_cast<size_t>(row)];
  if (count == 0) return errNoReading;

  cplx v = pt(row, p) / static_cast<double>(count);
  pt(row, p) = v;
  count = 0;

  if (calCollecting != -1) {
    int32_t k = calCollecting;
    if (standardOnRow(k, row)) {
      // Collection begins only at point 0 and ends at the last one, so a standard armed in
      // mid-sweep skips the rest of that sweep. With 3 points, armed before point 1: points 1 and
      // 2 are skipped, then 0, 1 and 2 are stored.
      if (p == 0) collectStarted = true;
      if (collectStarted) {
        cal(k, p) = v;
        if (p == points - 1) {
          calStatus |= static_cast<uint16_t>(1u << k);
          calCollecting = -1;
          collectStarted = false;
        }
      }
    } else if (singlePath) {
      // With a single path a point from the other row cancels the collection; with two paths such
      // points merely pass by.
      calCollecting = -1;
      collectStarted = false;
      return errWrongRow;
    }
  }

  if (calStatus & calValid) {
    if (int r = correct(row, p, v)) return r;
    pt(row, p) = v;
  }

  if (peDelay != 0) {
    // The delay is in picoseconds: 250 at 1 GHz turns the value forward by a quarter turn. The
    // frequency used is the one already stored for the point.
    double theta = 2 * pi * peDelay * static_cast<double>(pointFreq[static_cast<size_t>(p)]) * 1e-12;
    cplx w = v * cplx(std::cos(theta), std::sin(theta));
    if (!std::isfinite(theta) || !finite(w)) return errDelayFault;
    pt(row, p) = w;
  }

  // Stored last, so an error return above leaves the point's old frequency in place.
  pointFreq[static_cast<size_t>(p)] = f;
  return 0;
}

// Applies the error terms of the selected model to the averaged value M.
int VNAProc::correct(int32_t row, int32_t p, cplx& v) {
  // Rows above 1 and unknown models pass through uncorrected, without an error.
  if (row > 1) return 0;
  if (correctionModel < 0 || correctionModel > 2) return 0;
  const cplx M = v;
  const cplx t5 = cal(5, p), t6 = cal(6, p), t7 = cal(7, p), X8 = cal(8, p), EX = cal(9, p);
  cplx r;
  if (row == 0) {
    if (correctionModel == 0)
      r = (M - t5) / (t7 + t6 * (M - t5));  // ED, ES, ER
    else
      r = (M - t5) / (M * t6 - t7);  // e00, e11, Δ
  } else if (singlePath) {
    r = (M - EX) * X8;
  } else {
    // Row 0 of this point must already be finished, as its stored value enters the source match
    // factor below. Model 1 divides by the term because transmissionTerms stores it uninverted.
    const cplx S11 = pt(0, p);
    if (correctionModel == 1)
      r = (M - EX) / X8;
    else
      r = (M - EX) * (cplx(1, 0) - t6 * S11) * X8;
  }
  // On a fault v keeps the averaged value, and finishPoint returns before the delay.
  if (!finite(r)) return errCorrectionFault;
  v = r;
  return 0;
}

int VNAProc::startCalCollect(int32_t standard, int32_t row) {
  // This only arms the collection; finishPoint stores the values. One standard at a time, and -1
  // means idle.
  if (calCollecting != -1) return errAlreadyCollecting;
  if (singlePath && !standardOnRow(standard, row)) return errWrongRow;
  calCollecting = standard;
  collectStarted = false;
  return 0;
}

void VNAProc::clearCalStandard(uint16_t mask) {
  calCollecting = -1;
  collectStarted = false;
  // Drops the flags only; the measured values stay in the table, and any collection under way is
  // cancelled.
  calStatus = static_cast<uint16_t>(calStatus & ~mask);
}

void VNAProc::clearCal() {
  calCollecting = -1;
  collectStarted = false;
  calStatus = 0;
}

// Measured standards and their flags remain, so computeErrorTerms can switch correction on again.
void VNAProc::disableCorrection() { calStatus = static_cast<uint16_t>(calStatus & ~calValid); }

void VNAProc::setCalKit(double c0, double c1, double c2, double c3, double lc, double l0, double l1, double l2,
                        double l3, double ll, double oDelay, double sDelay, double lDelay, double tDelay, double oZo,
                        double sZo, double oLoss, double sLoss, double lr) {
  C0 = c0, C1 = c1, C2 = c2, C3 = c3, LC = lc, L0 = l0, L1 = l1, L2 = l2, L3 = l3, LL = ll;
  ODelay = oDelay, SDelay = sDelay, LDelay = lDelay, TDelay = tDelay;
  OZo = oZo, SZo = sZo, OLoss = oLoss, SLoss = sLoss, LR = lr;
  if (LR == 0) LR = 50;
  // The defaults are chosen before scaling, in kit units: here 50 becomes 50 fF.
  if (C0 + C1 + C2 + C3 == 0) C0 = 50;
  // Written as a negated comparison so that NaN also falls back to z0.
  if (!(OZo > 0)) OZo = z0;
  if (!(SZo > 0)) SZo = z0;
  if (OLoss < 0) OLoss = 0;
  if (SLoss < 0) SLoss = 0;
  C0 *= 1e-15, C1 *= 1e-27, C2 *= 1e-36, C3 *= 1e-45, LC *= 1e-15;
  L0 *= 1e-12, L1 *= 1e-24, L2 *= 1e-33, L3 *= 1e-42, LL *= 1e-12;
}

// Reflection of the fringing capacitance, whose polynomial follows frequency. With 50 fF, 1 GHz
// and z0 = 50, y is 0.0157 and the phase is about -1.8 degrees. The delay counts twice (4π), as
// the wave goes out and back.
VNAProc::cplx VNAProc::openModel(double f) const {
  double C = C0 + C1 * f + C2 * f * f + C3 * f * f * f;
  cplx y(0, 2 * pi * f * C * z0);
  return (1.0 - y) / (1.0 + y) * turn(4 * pi * f * ODelay * 1e-12);
}

VNAProc::cplx VNAProc::shortModel(double f) const {
  double L = L0 + L1 * f + L2 * f * f + L3 * f * f * f;
  cplx z(0, 2 * pi * f * L / z0);
  return (z - 1.0) / (z + 1.0) * turn(4 * pi * f * SDelay * 1e-12);
}

// The resistance has LC in parallel and LL in series, each skipped unless positive. A plain LR
// equal to z0 reflects nothing.
VNAProc::cplx VNAProc::loadModel(double f) const {
  double w = 2 * pi * f;
  cplx Z(LR, 0);
  if (LC > 0) Z = LR / cplx(1, w * LC * LR);
  if (LL > 0) Z += cplx(0, w * LL);
  cplx z = Z / z0;
  return (z - 1.0) / (z + 1.0) * turn(4 * pi * f * LDelay * 1e-12);
}

// The wave crosses a thru once, hence 2π rather than the 4π of the reflection standards.
VNAProc::cplx VNAProc::thruModel(double f) const { return turn(2 * pi * f * TDelay * 1e-12); }

int VNAProc::computeErrorTerms() {
  if (!tables || points == 0) return errMissingFrequency;
  // Zero marks a frequency never set; the models need a real one at every point.
  for (int64_t f : pointFreq)
    if (f == 0) return errMissingFrequency;

  for (int32_t p = 0; p < points; ++p) {
    // Working copies are changed from here on, so the measured tables stay intact for another
    // computation.
    cal(5, p) = cal(0, p);
    cal(9, p) = cal(4, p);
  }
  // Reflection and isolation must be settled before the transmission terms, which use tables 6 and
  // 9.
  if (int r = reflectionTerms()) return r;
  if (!(calStatus & calIsolation))
    for (int32_t p = 0; p < points; ++p) cal(9, p) = 0;
  if (int r = transmissionTerms()) return r;
  calStatus |= calValid;
  return 0;
}

int VNAProc::reflectionTerms() {
  const uint16_t refl = calLoad | calOpen | calShort;
  const uint16_t have = calStatus & refl;
  // With no reflection standard the terms are neutral. The models differ in the sign of table 7,
  // so that correct returns M itself in each of them.
  if (have == 0) {
    const double t7 = (correctionModel == 1 || correctionModel == 2) ? -1.0 : 1.0;
    for (int32_t p = 0; p < points; ++p) {
      cal(6, p) = 0;
      cal(5, p) = 0;
      cal(7, p) = t7;
    }
    return 0;
  }
  if (have != refl) return errPartialReflection;

  if (correctionModel == 0) {
    // Ideal load (the directivity is its reading) and ideal short; the open is modelled.
    for (int32_t p = 0; p < points; ++p) {
      const cplx ED = cal(5, p), Mo = cal(1, p), Ms = cal(2, p);
      const double f = static_cast<double>(pointFreq[static_cast<size_t>(p)]);
      // Eliminates the tracking term from the open and short equations. Ideal readings 0, 1 and -1
      // with an open of 1 give ES = (1 - 1)/2 = 0 and then ER = 1. Equal open and short readings
      // divide by zero and fail.
      cplx ES = ((Mo - ED) / openModel(f) + (Ms - ED)) / (Mo - Ms);
      if (!finite(ES)) return errReflectionTermFault;
      cal(6, p) = ES;
    }
    calStatus |= calSourceMatch;
    for (int32_t p = 0; p < points; ++p) {
      cplx ER = -(cal(2, p) - cal(5, p)) * (1.0 + cal(6, p));
      if (!finite(ER)) return errTrackingTermFault;
      cal(7, p) = ER;
    }
    calStatus |= calTracking;
  } else if (correctionModel == 1 || correctionModel == 2) {
    // e00 + Γk·Mk·e11 − Γk·Δ = Mk for the load, the open and the short.
    for (int32_t p = 0; p < points; ++p) {
      const double f = static_cast<double>(pointFreq[static_cast<size_t>(p)]);
      // Same order as tables 0 to 2. Ideal standards 0, 1, -1 read as 0, 1, -1 solve to e00 = 0,
      // e11 = 0, Δ = -1, the neutral terms.
      const cplx G[3] = {loadModel(f), openModel(f), shortModel(f)};
      cplx A[3][3], b[3], x[3];
      for (int k = 0; k < 3; ++k) {
        const cplx Mk = cal(k, p);
        A[k][0] = 1.0;
        A[k][1] = G[k] * Mk;
        A[k][2] = -G[k];
        b[k] = Mk;
      }
      if (!solve3(A, b, x)) return errReflectionTermFault;
      cal(5, p) = x[0];
      cal(6, p) = x[1];
      cal(7, p) = x[2];
    }
    calStatus |= calSourceMatch | calTracking;
  }
  return 0;
}

int VNAProc::transmissionTerms() {
  if (!(calStatus & calThru)) {
    // A factor of 1 leaves the row 1 reading unscaled.
    for (int32_t p = 0; p < points; ++p) cal(8, p) = 1.0;
    return 0;
  }
  // Only the three known models have a transmission term.
  if (correctionModel < 0 || correctionModel > 2) return 0;
  for (int32_t p = 0; p < points; ++p) {
    const cplx Mt = cal(3, p), EX = cal(9, p);
    cplx X8;
    if (correctionModel == 0 || singlePath) {
      // Scales the thru to exactly 1: if it reads 0.8 with no isolation, the term is 1.25 and a
      // later 0.4 becomes 0.5.
      X8 = 1.0 / (Mt - EX);
    } else {
      const cplx T = thruModel(static_cast<double>(pointFreq[static_cast<size_t>(p)]));
      if (correctionModel == 1)
        X8 = (Mt / T - EX) * (1.0 - cal(6, p) * cal(6, p));
      else
        X8 = 1.0 / (Mt / T - EX);
    }
    if (!finite(X8)) return errTransmissionTermFault;
    cal(8, p) = X8;
  }
  calStatus |= calTransmission;
  return 0;
}

void VNAProc::logCalStatus() const {
  char buf[96];
  std::snprintf(buf, sizeof buf, "cal_dst=%d cal_status=%x fcalcollect=%d", calCollecting, calStatus,
                collectStarted ? 1 : 0);
  mainLevelLog().logLine(buf);
}

// The layout is a two-byte status, then table by table, point by point, the real and imaginary
// parts as 8-byte values. No point count is written, so the reader must already be set to the same
// count.
int VNAProc::writeCalTerms(std::ostream* out) const {
  if (!out) return errNoStream;
  if (!tables) return errNoCalTable;
  char b[8];
  putLE(b, calStatus, 2);
  if (!out->write(b, 2)) return errStatusNotWritten;
  for (int t = 0; t < calRows; ++t) {
    for (int32_t p = 0; p < points; ++p) {
      const cplx v = calTable[static_cast<size_t>(t) * points + p];
      for (double part : {v.real(), v.imag()}) {
        putLE(b, doubleBits(part), 8);
        if (!out->write(b, 8)) return errTermNotWritten;
      }
    }
  }
  return 0;
}

int VNAProc::readCalTerms(std::istream* in) {
  if (!in) return errNoStream;
  if (!tables) return errNoCalTable;
  char b[8];
  if (!in->read(b, 2)) return errStatusNotRead;
  const auto status = static_cast<uint16_t>(getLE(b, 2));
  if (status & ~knownStatusBits) return errStatusNotRead;  // not a status this processor writes

  // Everything goes into temporaries first: a short or damaged payload leaves
  // the calibration in use, status included, as it was.
  std::vector<cplx> terms(calTable.size());
  for (cplx& v : terms) {
    double part[2];
    for (double& x : part) {
      if (!in->read(b, 8)) return errTermNotRead;
      x = bitsDouble(getLE(b, 8));
      if (!std::isfinite(x)) return errTermNotRead;  // never stored by a writer
    }
    v = cplx(part[0], part[1]);
  }
  calTable.swap(terms);
  calStatus = status;
  return 0;
}

double VNAProc::getRe(int32_t row, int32_t p) const {
  const cplx* g = point(row, p);
  return g ? g->real() : 0.0;
}

double VNAProc::getIm(int32_t row, int32_t p) const {
  const cplx* g = point(row, p);
  return g ? g->imag() : 0.0;
}

double VNAProc::getdB(int32_t row, int32_t p) const {
  const cplx* g = point(row, p);
  if (!g) return 0.0;
  // Power, hence the factor 10: a magnitude of 0.1 gives 0.01 and -20 dB. Zero power has no
  // logarithm and returns the floor.
  double pw = g->real() * g->real() + g->imag() * g->imag();
  return pw > 0 ? shown(10 * std::log10(pw)) : floordB;
}

double VNAProc::getPhase(int32_t row, int32_t p) const {
  const cplx* g = point(row, p);
  if (!g) return 0.0;
  // +0.0 makes a negative zero imaginary part read as 180 degrees, not -180.
  return std::atan2(g->imag() + 0.0, g->real()) * 180.0 / pi;
}

double VNAProc::calcR(cplx g) const {
  const double re = g.real(), im = g.imag();
  const double den = (1 - re) * (1 - re) + im * im;
  if (den == 0) return unbounded;  // an open
  // Real part of z0·(1 + G)/(1 - G). For G = 0.5j and z0 = 50 it is 50·0.75/1.25 = 30, and calcX
  // gives 40.
  return shown(z0 * ((1 + re) * (1 - re) - im * im) / den);
}

double VNAProc::calcX(cplx g) const {
  const double re = g.real(), im = g.imag();
  const double den = (1 - re) * (1 - re) + im * im;
  if (den == 0) return 0.0;  // only at G = 1, where no reactance shows
  return shown(z0 * 2 * im / den);
}

double VNAProc::getR(int32_t row, int32_t p) const {
  const cplx* g = point(row, p);
  return g ? calcR(*g) : 0.0;
}

double VNAProc::getX(int32_t row, int32_t p) const {
  const cplx* g = point(row, p);
  return g ? calcX(*g) : 0.0;
}

double VNAProc::getVSWR(int32_t row, int32_t p) const {
  const cplx* g = point(row, p);
  if (!g) return 0.0;
  const double m = std::sqrt(g->real() * g->real() + g->imag() * g->imag());
  // Total reflection, gain and NaN all land here; a magnitude of 0.5 gives 3.
  if (!(m < 1)) return 100.0;
  return (1 + m) / (1 - m);
}

double VNAProc::getQ(int32_t row, int32_t p) const {
  const cplx* g = point(row, p);
  if (!g) return 0.0;
  const double re = g->real(), im = g->imag();
  // Reactance over resistance, with z0 and their common denominator cancelled: G = 0.5j gives
  // 1/0.75 = 1.33, which is 40/30.
  const double den = (1 + re) * (1 - re) - im * im;
  if (den == 0) return im == 0 ? 0.0 : unbounded;  // a lossless reactance
  return shown(std::fabs(2 * im / den));
}
