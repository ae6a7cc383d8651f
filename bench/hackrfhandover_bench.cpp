// How fast the HackRF layer hands completed transfers to the sample callback
// and puts them out again, on the tests' simulated board (which fills each
// RX transfer with counting bytes). At 20 Msps a board moves 40 MB/s: with
// the smallest transfers that is about 156000 completions a second.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "devices/usb/hackrfaccess.h"
#include "support/fakehackrf.h"

namespace {

struct Counter {
  std::mutex mutex;
  std::condition_variable done;
  long calls = 0;
  long wanted = 0;
  uint64_t sum = 0;
};
Counter counter;

int onTransfer(qhrfTransfer* t) {
  uint64_t s = 0;
  for (int i = 0; i < t->validLength; i += 64) s += t->buffer[i];
  std::lock_guard<std::mutex> lock(counter.mutex);
  counter.sum += s;
  if (++counter.calls >= counter.wanted) counter.done.notify_all();
  return 0;
}

void BM_RxHandOver(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  auto bus = std::make_shared<mvtest::FakeUsbBus>();
  auto board = std::make_shared<mvtest::FakeHackrf>(mvtest::FakeHackrf::Board{});
  bus->devices.push_back(board);
  qhrfUseBackend(bus);
  _qhrfInit();
  _setUTBSize(size);
  qhrfDevice* dev = nullptr;
  if (_qhrfOpen(&dev) != 0) {
    state.SkipWithError("no board");
    return;
  }
  const long perRound = 2000;
  long total = 0;
  for (auto _ : state) {
    {
      std::lock_guard<std::mutex> lock(counter.mutex);
      counter.calls = 0;
      counter.wanted = perRound;
    }
    board->allowTransfers(perRound);
    _qhrfStartRx(dev, onTransfer, 0);
    {
      std::unique_lock<std::mutex> lock(counter.mutex);
      counter.done.wait(lock, [] { return counter.calls >= counter.wanted; });
    }
    _qhrfStopRx(dev);
    total += perRound;
  }
  state.SetItemsProcessed(total);
  state.SetBytesProcessed(total * size);
  benchmark::DoNotOptimize(counter.sum);
  _qhrfClose(dev);
  _qhrfExit();
  _setUTBSize(0);
  qhrfUseBackend(nullptr);
}
BENCHMARK(BM_RxHandOver)->Arg(256)->Arg(16384)->Arg(262144)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
