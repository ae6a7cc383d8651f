/*
 * Stands in for the marker monitor's tone output: each override makes no sound but appends a word
 * to one shared log and, except for stop, its arguments to a list of their own, so a test can
 * check both the values and the order across kinds of call.
 */
#pragma once
// A tone generator that records what it was asked, for the marker monitor.
#include <cstdint>
#include <string>
#include <vector>

#include "markers/sndmonitor.h"

namespace mvtest {

class RecordingTone : public sndmonitor {
 public:
  struct Params {
    double levelMin, levelMax;
    int pitchMin, pitchMax;
    double volume;
    bool reversed, steady;
  };
  struct FromMarker {
    double value;
    int64_t requested, locked, span;
    int bandwidth, type;
  };
  void setParams(double lmin, double lmax, int pmin, int pmax, double vol, bool rev, bool steady) override {
    params.push_back({lmin, lmax, pmin, pmax, vol, rev, steady});
    calls.push_back("params");
  }
  void setLevel(double v) override {
    levels.push_back(v);
    calls.push_back("level");
  }
  void setFromMarker(double v, int64_t req, int64_t lock, int64_t span, int bw, int type) override {
    fromMarker.push_back({v, req, lock, span, bw, type});
    calls.push_back("marker");
  }
  void stop() override { calls.push_back("stop"); }

  std::vector<Params> params;
  std::vector<double> levels;
  std::vector<FromMarker> fromMarker;
  // The n-th "level" here belongs to the n-th entry of levels, and likewise for "params" and
  // "marker".
  std::vector<std::string> calls;
};

}  // namespace mvtest
