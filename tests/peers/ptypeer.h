#pragma once
// A simulated serial instrument on a pseudo-terminal. The program side opens
// slavePath() like any serial device; the peer answers on the master side
// from its own thread through a handler that sees each chunk of received
// bytes and returns the reply (possibly empty).
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace mvtest {

class PtyPeer {
 public:
  using Handler = std::function<std::string(const std::string& received)>;

  // With a handler the peer runs a thread that answers; without, it only
  // keeps the master open and the test drives it with send()/receive().
  explicit PtyPeer(Handler handler = nullptr);
  ~PtyPeer();
  PtyPeer(const PtyPeer&) = delete;
  PtyPeer& operator=(const PtyPeer&) = delete;

  const std::string& slavePath() const { return slavePath_; }
  // Writes bytes towards the program side.
  void send(const std::string& bytes);
  // Everything the peer received so far.
  std::string received() const;
  // Waits up to ms for at least n received bytes.
  bool waitReceived(size_t n, int ms) const;
  // Waits up to ms until at least n bytes sent are waiting on the program's
  // side. The terminal hands written bytes over from a kernel worker, which
  // a loaded machine may run many milliseconds later.
  bool waitDelivered(size_t n, int ms) const;
  // Closes the master: the program side sees a hang-up.
  void hangUp();

 private:
  void run();

  int master_ = -1;
  int slaveKeep_ = -1;  // keeps the terminal alive until the program opens it
  std::string slavePath_;
  Handler handler_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mtx_;
  std::string received_;
};

}  // namespace mvtest
