#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "remote/remoteframe.h"

// A command frame as a client sends it, and a reply as the server answers.
static void BM_EncodeReplyFrame(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(remoteframe::frame(remoteframe::int32Payload(0, "t17", -3)));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EncodeReplyFrame);

// Frames per second through the receiver and the command parser: a read
// holding many small command frames, as a chatty client sends them.
static void BM_DecodeCommandFrames(benchmark::State& state) {
  const int frames = 1000;
  std::string stream;
  for (int i = 0; i < frames; ++i) stream += remoteframe::frame("14 t" + std::to_string(i) + " 433920.7");
  remoteframe::Receiver rx;
  int accepted = 0;
  for (auto _ : state) {
    rx.receive(stream.data(), stream.size(), [&](std::string_view p) {
      if (remoteframe::parseCommand(p)) ++accepted;
    });
  }
  benchmark::DoNotOptimize(accepted);
  state.SetItemsProcessed(state.iterations() * frames);
}
BENCHMARK(BM_DecodeCommandFrames);

// The trace push of one sweep: levels to 16-bit words, the header's CRC and
// the frame buffer. Arg: points of the sweep.
static void BM_TracePush(benchmark::State& state) {
  std::vector<double> levels(static_cast<size_t>(state.range(0)));
  for (size_t i = 0; i < levels.size(); ++i) levels[i] = -90.0 + 20.0 * std::sin(0.001 * static_cast<double>(i));
  for (auto _ : state) {
    const std::string f = remoteframe::frame(remoteframe::levelsPayload(remoteframe::kTrace, "0", levels));
    benchmark::DoNotOptimize(f.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TracePush)->Arg(1024)->Arg(1048576)->Unit(benchmark::kMillisecond);

// The marker push: eight doubles per marker as 10-character fields.
static void BM_MarkerPush(benchmark::State& state) {
  std::vector<double> values(8 * 16);
  for (size_t i = 0; i < values.size(); ++i) values[i] = -73.25 + static_cast<double>(i);
  for (auto _ : state)
    benchmark::DoNotOptimize(remoteframe::frame(remoteframe::doublesPayload(remoteframe::kMarkerValues, "0", values)));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MarkerPush);
