// The trace push of a 1,048,576-point sweep through the command server, to
// a loopback client that reads all the time, beside the plain code that
// sends the same bytes: the levels as 16-bit words in a buffer made once,
// the header with zlib's CRC-32, one blocking send. The figure that counts
// is the CPU time of the pushing thread (the reader has a thread of its own).
//
// Run pinned, rounds interleaved (one line):
//   taskset -c 6,7 build/bench/remotepush_bench --benchmark_repetitions=7
//     --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "remote/remoteframe.h"
#include "remote/tcmdsrv.h"

namespace {

constexpr size_t kPoints = 1048576;

std::vector<double> trace() {
  std::vector<double> levels(kPoints);
  for (size_t i = 0; i < kPoints; ++i) levels[i] = -90.0 + 20.0 * std::sin(0.001 * double(i));
  return levels;
}

// A client that reads everything the peer sends, on its own thread.
class Drain {
 public:
  explicit Drain(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) std::abort();
    reader_ = std::thread([this] {
      std::vector<char> buf(1 << 20);
      while (::recv(fd_, buf.data(), buf.size(), 0) > 0) received_ += 1;
    });
  }
  ~Drain() {
    ::shutdown(fd_, SHUT_RDWR);
    reader_.join();
    ::close(fd_);
  }

 private:
  int fd_ = -1;
  std::atomic<long> received_{0};
  std::thread reader_;
};

double minimum(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

void BM_TracePushThroughServer(benchmark::State& state) {
  const std::vector<double> levels = trace();
  tcmdsrv srv(0);
  if (srv.start() != 0) {
    state.SkipWithError("no listening socket");
    return;
  }
  Drain client(srv.port());
  while (!srv.clientConnected()) srv.poll();
  for (auto _ : state) {
    if (!srv.sendInt16Array(remoteframe::kTrace, "0", levels)) state.SkipWithError("push failed");
    // What the socket could not take at once goes on the server's next polls.
    while (srv.pendingOutput() > 0) {
      std::this_thread::yield();
      srv.poll();
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(2 * kPoints));
}
BENCHMARK(BM_TracePushThroughServer)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", minimum);

// The floor: the same frame written by plain code into a buffer it keeps,
// and handed to the kernel with one blocking send.
void BM_TracePushPlainSend(benchmark::State& state) {
  const std::vector<double> levels = trace();
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener, 1) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    state.SkipWithError("no listening socket");
    return;
  }
  Drain client(ntohs(a.sin_port));
  const int fd = ::accept(listener, nullptr, nullptr);
  const std::string prefix = remoteframe::payloadPrefix(remoteframe::kTrace, "0", remoteframe::kLevels);
  std::vector<char> frame(remoteframe::kHeaderSize + prefix.size() + 2 * kPoints);
  for (auto _ : state) {
    char* payload = frame.data() + remoteframe::kHeaderSize;
    std::memcpy(payload, prefix.data(), prefix.size());
    char* w = payload + prefix.size();
    for (double v : levels) {
      const auto word = static_cast<uint16_t>(remoteframe::levelWord(v));
      *w++ = char(word >> 8);
      *w++ = char(word & 0xFF);
    }
    const size_t payloadSize = frame.size() - remoteframe::kHeaderSize;
    const uLong crc = crc32_z(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(payload), payloadSize);
    char header[remoteframe::kHeaderSize + 1];
    std::snprintf(header, sizeof header, "kdkdkdkdkd%-10zu%-10lu", payloadSize, crc);
    std::memcpy(frame.data(), header, remoteframe::kHeaderSize);
    for (size_t off = 0; off < frame.size();) {
      const ssize_t n = ::send(fd, frame.data() + off, frame.size() - off, MSG_NOSIGNAL);
      if (n <= 0) {
        state.SkipWithError("send failed");
        break;
      }
      off += size_t(n);
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(2 * kPoints));
  ::close(fd);
  ::close(listener);
}
BENCHMARK(BM_TracePushPlainSend)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", minimum);

}  // namespace
