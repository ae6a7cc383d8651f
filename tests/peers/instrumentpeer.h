#pragma once
// The harness of the simulated serial instruments: a pseudo-terminal whose
// far side frames what the program writes into requests and answers them,
// after a delay when a reply asks for one, and logs every byte both ways with
// its time. A simulator is a framer: it takes one whole request from the
// front of the pending bytes and says what to answer. Unsolicited bytes
// (ready signals, trigger events, a board that keeps streaming) are sent with
// send() or startStreaming().
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "peers/ptypeer.h"

namespace mvtest {

class InstrumentPeer {
 public:
  struct Reply {
    std::string bytes;
    int delayMs = 0;  // waited before these bytes go out
  };
  // Returns how many bytes of `pending` the first request takes (0 while it
  // is incomplete) and appends its replies.
  using Framer = std::function<size_t(const std::string& pending, std::vector<Reply>& replies)>;
  struct LogEntry {
    bool fromProgram;
    std::string bytes;
    int64_t atUs;  // since the peer started
  };

  explicit InstrumentPeer(Framer framer);
  ~InstrumentPeer();
  InstrumentPeer(const InstrumentPeer&) = delete;
  InstrumentPeer& operator=(const InstrumentPeer&) = delete;

  const std::string& slavePath() const { return pty_->slavePath(); }
  // Bytes towards the program, after delayMs (on the caller's thread).
  void send(const std::string& bytes, int delayMs = 0);
  // Sends `byte` without pause until stopStreaming() (a board gone wild).
  void startStreaming(char byte);
  void stopStreaming();
  void hangUp();

  std::vector<LogEntry> byteLog() const;
  // Everything the program wrote, and everything sent to it.
  std::string received() const;
  std::string sent() const;
  // Waits up to ms for at least n bytes from the program.
  bool waitReceived(size_t n, int ms) const { return pty_->waitReceived(n, ms); }
  // Waits up to ms until n bytes sent are readable on the program's side.
  bool waitDelivered(size_t n, int ms) const { return pty_->waitDelivered(n, ms); }

  // Framers for common shapes.
  // Exact requests with fixed answers; a byte that starts no known request is dropped.
  static Framer script(std::vector<std::pair<std::string, Reply>> table);
  // Text lines ending in '\n' (a trailing '\r' removed), answered by `answer`.
  static Framer lines(std::function<std::vector<Reply>(const std::string& line)> answer);

 private:
  std::string onBytes(const std::string& chunk);
  void note(bool fromProgram, const std::string& bytes);

  Framer framer_;
  std::string pending_;
  int64_t startUs_;
  mutable std::mutex logMtx_;
  std::vector<LogEntry> log_;
  std::atomic<bool> ready_{false};
  std::atomic<bool> streaming_{false};
  // Guards pty_ against a delayed reply that ends after the destructor began.
  std::mutex sendMtx_;
  bool closing_ = false;
  std::thread streamer_;
  std::unique_ptr<PtyPeer> pty_;
};

}  // namespace mvtest
