#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <cstdlib>
#include <random>
#include <vector>

#include "gui/widgets/scope.h"

// Drawing one spectrum frame: the cost must follow the width of the scope,
// not the number of points of the sweep. Set MV_SCOPE_BENCH_PNG to a file
// name to keep the last frame as a picture.

namespace {

QApplication& app() {
  static int argc = 1;
  static char name[] = "scope_bench";
  static char* argv[] = {name, nullptr};
  static QApplication* a = [] {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    return new QApplication(argc, argv);
  }();
  return *a;
}

std::vector<double> noiseTrace(size_t n) {
  std::mt19937 rng(7);
  std::normal_distribution<double> noise(0.0, 2.5);
  std::vector<double> y(n);
  for (size_t i = 0; i < n; ++i) {
    y[i] = -95.0 + noise(rng);
    // a few carriers so the picture shows peaks
    const double f = static_cast<double>(i) / static_cast<double>(n);
    for (double c : {0.25, 0.5, 0.8}) {
      const double d = (f - c) * 400.0;
      y[i] += 60.0 * std::exp(-d * d);
    }
  }
  return y;
}

void setUp(Scope& s, const std::vector<double>& y) {
  s.resize(1024, 600);
  s.title = "SA - FCent.:150,000 kHz Span:100 MHz RBW:12207 Hz RXGain:20.00 dB";
  s.xAxis().dataMax = static_cast<double>(y.size() - 1);
  s.xAxis().tickMin = 100.0;
  s.xAxis().tickMax = 200.0;
  s.xAxis().caption = "MHz - VSpan: 100.0 MHz - 10.0 MHz/div";
  s.xAxis().format = ScopeAxis::NumberFormat::Fixed;
  s.xAxis().majorTicks = ScopeAxis::TickMode::Custom;
  s.xAxis().majorStep = 10.0;
  s.xAxis().startFrom = ScopeAxis::TickMode::Custom;
  s.xAxis().startValue = 100.0;
  s.yAxis().setRange(-110, 0);
  s.yAxis().caption = "dBm - 10 dBm/div";
  s.legendVisible = true;
  const int c = s.addChannel("Spectrum");
  s.channel(c).colour = 0xFFFF00;
  s.setChannelData(c, y.data(), y.size());
}

void BM_ScopeFrame(benchmark::State& state) {
  app();
  const auto y = noiseTrace(static_cast<size_t>(state.range(0)));
  Scope s;
  setUp(s, y);
  QImage img(1024, 600, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    s.render(img);
    benchmark::DoNotOptimize(img.constBits());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  if (const char* png = std::getenv("MV_SCOPE_BENCH_PNG")) img.save(QString::fromLocal8Bit(png));
}
BENCHMARK(BM_ScopeFrame)->Arg(65536)->Arg(1638400)->Unit(benchmark::kMillisecond);

// New data arriving for a frame: copy into the channel, then draw.
void BM_ScopeSetAndFrame(benchmark::State& state) {
  app();
  const auto y = noiseTrace(static_cast<size_t>(state.range(0)));
  Scope s;
  setUp(s, y);
  QImage img(1024, 600, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    s.setChannelData(0, y.data(), y.size());
    s.render(img);
    benchmark::DoNotOptimize(img.constBits());
  }
}
BENCHMARK(BM_ScopeSetAndFrame)->Arg(65536)->Arg(1638400)->Unit(benchmark::kMillisecond);

}  // namespace
