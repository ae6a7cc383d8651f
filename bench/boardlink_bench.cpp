// One measurement exchange with a board (the log detector's voltage read:
// flush, three bytes out, three back) over a pseudo-terminal to the simulated
// board, with busy polling and with the 1 ms sleeps of a computer the
// polling test found too slow.
#include <benchmark/benchmark.h>

#include "devices/serial/boardlink.h"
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
  for (auto _ : state) {
    if (link.readVoltage(0, 600, value) != 0 || value != 656) state.SkipWithError("no reply");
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
