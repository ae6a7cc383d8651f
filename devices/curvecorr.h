#pragma once
// A correction curve: points in insertion order, each a correction in dB at an
// abscissa (a frequency in Hz, or a power density in uW/m2), valid for one
// correction type, one port (0 = every port) and a window of gains. A
// correction that does not apply is 0 dB, never an error.
//
// Stored as an INI file, one section per point: "curve_%d" for set index 0,
// "curve_%d_%d" (set index, point number) otherwise, numbered from 1 without
// gaps; reading stops at the first number without a "freq" value.
#include <cstdint>
#include <string>
#include <vector>

struct CorrPoint {
  int64_t freq = 0;
  double cordB = 0;
  double min_GAdB = -1000;
  double max_GAdB = 1000;
  int32_t type = 0;
  int32_t port = 0;
};

class curvecorr {
 public:
  curvecorr() = default;
  ~curvecorr() = default;

  // Deletes all points, zeroes the statistics, keeps setIndex, forgets the file.
  void clear(int32_t setIndex);
  // A type-0 point for every port and every gain.
  void addPoint(int64_t freq, double cordB);
  // Returns the new point's position in the list.
  int addPointFull(int32_t type, int32_t port, int64_t freq, double cordB, double min_GAdB,
                   double max_GAdB);

  // 0 with at least one point, -1 when no file exists at path (nothing
  // changes), -2 when the file yielded no point (empty curve, fileName set).
  // A point whose "freq" is not a number, or whose "cordB", "min_GAdB" or
  // "max_GAdB" is given but is not a finite number, is left out and named
  // in `refused`.
  int loadIni(const std::string& path, int32_t setIndex);
  // 0 when written; -1 when no file name is known or the write failed.
  int save();
  // Writes the whole file anew (other sections and keys kept) and renames it
  // into place: on failure the previous file stays as it was and -1 returns.
  // A point holding a value that is not finite is refused: -1, nothing written.
  // A file that is there but could not be read (not text, not a regular
  // file) is never overwritten: its other curves were not read, and a file
  // rebuilt from here would lose them. -1, with the reason in saveError.
  int saveIni(const std::string& path);

  double getCorrection(int32_t type, int32_t port, int64_t freq, double gain) const;
  // Sets minCordB/maxCordB to the extremes of the type-0 plus type-1
  // correction at fStart, fStart + step, ... below fStop (0 included).
  void getMinMaxOverRange(int32_t steps, int32_t port, int64_t fStart, int64_t fStop, double gain);
  // Points of that type whose gain window lies inside [minGain, maxGain] and
  // whose port equals port; port 0 counts every port.
  int countPointsForGain(int32_t type, int32_t port, double minGain, double maxGain) const;

  int count() const { return int(points.size()); }
  static std::string sectionName(int32_t setIndex, int number);

  std::vector<CorrPoint> points;
  // One message for each point the last loadIni refused.
  std::vector<std::string> refused;
  double minCordB = 0;
  double maxCordB = 0;
  int32_t setIndex = 0;
  std::string fileName;
  // Why the last save wrote nothing, naming the file; empty after a save.
  std::string saveError;

 private:
  void noteStatistics(const CorrPoint& p);
};
