#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <cmath>
#include <random>
#include <vector>

#include "display/waterfallline.h"
#include "gui/widgets/waterfall.h"

// One waterfall line: a 16384-point sweep reduced to 8192 cells, pushed into
// a 1000 x 400 waterfall of 256 rows, and the waterfall drawn. The push must
// cost in proportion to the width on screen, not to the length of the trace.

namespace {

QApplication& app() {
  static int argc = 1;
  static char name[] = "waterfall_bench";
  static char* argv[] = {name, nullptr};
  static QApplication* a = [] {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    return new QApplication(argc, argv);
  }();
  return *a;
}

std::vector<double> noiseLine(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(-95.0, 2.5);
  std::vector<double> y(n);
  for (size_t i = 0; i < n; ++i) y[i] = noise(rng) + (i == n / 2 ? 60 : 0);
  return y;
}

void BM_WaterfallPushLine(benchmark::State& st) {
  app();
  const int cells = static_cast<int>(st.range(0));
  Waterfall w;
  w.resize(1000, 400);
  w.setRows(256);
  w.setCells(cells);
  w.setLevelRange(-110, -20);
  const std::vector<double> line = noiseLine(static_cast<size_t>(cells), 3);
  for (auto _ : st) w.pushLine(line.data(), cells);
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_WaterfallPushLine)->Arg(1024)->Arg(8192)->Arg(65536)->Unit(benchmark::kMicrosecond);

// The whole road of one line: the sweep onto the cells, the push and a redraw.
void BM_WaterfallLineAndRedraw(benchmark::State& st) {
  app();
  Waterfall w;
  w.resize(1000, 400);
  w.setRows(256);
  w.setCells(8192);
  w.setLevelRange(-110, -20);
  const std::vector<double> sweep = noiseLine(16384, 5);
  std::vector<double> line(8193), reduce;
  QImage img(1000, 400, QImage::Format_RGB32);
  const int h = w.dataWidth() / 2;
  for (auto _ : st) {
    wfline::fixedLine(sweep.data(), 16384, 8192, h, true, reduce, line.data());
    w.pushLine(line.data(), 8192);
    w.render(img);
    benchmark::DoNotOptimize(img.constBits());
  }
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_WaterfallLineAndRedraw)->Unit(benchmark::kMicrosecond);

}  // namespace
