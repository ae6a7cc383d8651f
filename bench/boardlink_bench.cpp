// One measurement exchange with a board (the log detector's voltage read:
// flush, three bytes out, three back) over a pseudo-terminal to the simulated
// board, with busy polling and with the 1 ms sleeps of a computer the
// polling test found too slow.
#include <benchmark/benchmark.h>

#include "devices/devicecontext.h"
#include "devices/serial/adfplldevice.h"
#include "devices/serial/boardlink.h"
#include "devices/serial/logdetdevice.h"
#include "peers/boardsim.h"
#include "platform/serialport.h"

static void BM_VoltageRead(benchmark::State& state) {
  mvtest::BoardSim sim;
  sim.state().voltages[0] = 656;
  portTable().set(40, sim.slavePath());
  BoardLink link("AD8318", nullptr, makeSerialPort());
  link.settings.nCPUCycleCSpeed = 1;
  if (link.openSequence(40, false) != 0) {
    state.SkipWithError("no terminal");
    return;
  }
  link.fCPUSlow = state.range(0) != 0;
  int value = 0;
  board::Bytes request = link.command(board::kReadVoltage);
  request.push_back(0);
  for (auto _ : state) {
    uint8_t reply[board::kVoltageReplyLength] = {};
    if (link.request(request, reply, board::kVoltageReplyLength, 600) != 0 || !board::decodeVoltage(reply, value) ||
        value != 656)
      state.SkipWithError("no reply");
    benchmark::DoNotOptimize(value);
  }
  link.closeComSer();
  portTable().remove(40);
}
BENCHMARK(BM_VoltageRead)->Arg(0)->Arg(1)->ArgName("cpuSlow")->Unit(benchmark::kMicrosecond)->UseRealTime();

static void BM_EncodeFrequencyCommand(benchmark::State& state) {
  uint32_t khz = 432300;
  for (auto _ : state) {
    board::Bytes b = board::command(board::kFreqHz, 55);
    board::appendFourByte(b, khz++, 55);
    board::appendTwoByte(b, 123, 55);
    benchmark::DoNotOptimize(b.data());
  }
}
BENCHMARK(BM_EncodeFrequencyCommand);

// One point of a tracking sweep on a board that carries both chips: the
// synthesizer is set (command, acknowledge) and the detector read (flush,
// request, reply, conversion), both through the one shared port.
static void BM_TrackingPointOnSharedLink(benchmark::State& state) {
  mvtest::BoardSim sim;
  sim.state().typeByte = 3;
  sim.state().voltages[2] = 600;
  portTable().set(41, sim.slavePath());
  DeviceContext dc = unitContext(16, "COM41 version:55");
  LOGDETdevice detector(dc);
  DeviceContext sc = unitContext(22, "COM41 version:55");
  sc.paired = &detector;
  ADFPLLdevice synth(sc);
  detector.boardLink().settings.nCPUCycleCSpeed = synth.boardLink().settings.nCPUCycleCSpeed = 1;
  if (detector.connect() != 0 || synth.connect() != 0) {
    state.SkipWithError("no board");
    return;
  }
  int64_t f = 100'000'000;
  double level = 0, unused = 0;
  for (auto _ : state) {
    if (synth.setfLOTX(f) != 0 || detector.readInputs(level, unused) != 0) state.SkipWithError("no reply");
    f += 1'000'000;
    if (f > 4'000'000'000) f = 100'000'000;
    benchmark::DoNotOptimize(level);
  }
  portTable().remove(41);
}
BENCHMARK(BM_TrackingPointOnSharedLink)->Unit(benchmark::kMicrosecond)->UseRealTime();
