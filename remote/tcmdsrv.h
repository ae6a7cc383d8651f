#pragma once
// The TCP end of remote control: listens on one port, serves one client at a
// time, turns the client's bytes into commands, hands each accepted command
// to its owner, sends replies and pushes back, and drops a client that stays
// silent for ten idle ticks.
//
// It runs on its owner's thread and never blocks: poll() accepts what is
// pending, reads the client once and writes what is waiting to go out;
// idleTick() is the one-second watchdog. The owner
// drives both from its loop (the window's timers, a test's fake clock).
//
// Commands run after the bytes of a read have been parsed, one after the
// other; a command that lets the loop run again (a modal box) only queues
// what arrives meanwhile, so commands never nest.
#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "remote/remoteframe.h"

// Where the server listens and who may connect. The default listens on
// loopback only; an empty allow-list lets every peer in.
struct CmdSrvAccess {
  std::string bindAddress = "127.0.0.1";
  std::vector<std::string> allowList;
};

class tcmdsrv {
 public:
  enum State : int { kStopped = 0, kListening = 1, kAwaitingHeader = 2, kReceivingPayload = 3 };
  using Access = CmdSrvAccess;

  using CommandCallback = std::function<void()>;
  using LogCallback = std::function<void(const std::string& source, const std::string& text, int level)>;

  explicit tcmdsrv(int port, Access access = {});
  ~tcmdsrv();
  tcmdsrv(const tcmdsrv&) = delete;
  tcmdsrv& operator=(const tcmdsrv&) = delete;

  // 0 listening; -1 the socket is already active; -2 a start was already
  // made; -3 the socket could not listen (port in use or invalid, bad
  // address), the state back to stopped.
  int start();
  // Closes the client and the socket; 0.
  int stop();

  // Accepts, reads and writes whatever the sockets allow, without waiting.
  void poll();
  // The idle watchdog's one-second tick.
  void idleTick();

  // The bytes of one read from the client.
  void receive(const char* bytes, size_t count);

  int state() const { return state_; }
  // The port given, or the one the system chose for port 0 once listening.
  int port() const { return port_; }
  // The address the socket listens on (empty while stopped).
  std::string listenAddress() const;
  bool clientConnected() const { return client_ >= 0; }
  int idleCount() const { return idleCount_; }
  // Bytes read and held for a frame not yet complete.
  size_t pendingInput() const { return rx_.heldBytes(); }
  // Bytes of replies and pushes the client has not taken yet.
  size_t pendingOutput() const { return out_.size(); }

  // ---- The current command (while the command callback runs) ----
  int cmdId() const { return current_.id; }
  const std::string& tag() const { return current_.tag; }
  int paramCount() const { return static_cast<int>(current_.words.size()) - 2; }
  // Parameter i (word i + 2); empty beyond the parameters given.
  std::string param(int i) const;

  // ---- Sends (to the connected client) ----
  // Message code 0 with the current command's tag, value type 2.
  int reply(int value);
  bool sendInt(int code, const std::string& tag, int32_t value);
  bool sendInt64(int code, const std::string& tag, int64_t value);
  bool sendInt16Array(int code, const std::string& tag, std::span<const double> values);
  bool sendDoubleArray(int code, const std::string& tag, std::span<const double> values);
  // 0 sent; -1 no client (nothing written, nothing logged).
  int sendpayload(const std::string& payload);
  // 0 sent; -3 no client; -4 the connection failed or cannot take more.
  int sendBinaryPayload(const std::string& payload);

  void log(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));

  CommandCallback commandCallback;
  LogCallback logCallback;

  // More than this many bytes waiting for a client that does not read is a
  // failed send.
  static constexpr size_t kMaxPendingOutput = 64u << 20;

 private:
  void acceptPending();
  void readClient();
  void connected(int fd, const std::string& peer);
  void disconnect();
  void runQueued();
  // Queues a frame; false when the client is gone or too far behind.
  bool queueOutput(std::string frame);
  bool flushOutput();

  int port_;
  Access access_;
  int listen_ = -1, client_ = -1;
  std::string peer_;
  int state_ = kStopped;
  int idleCount_ = 0;
  remoteframe::Receiver rx_;
  std::deque<remoteframe::Command> queue_;
  remoteframe::Command current_;
  bool running_ = false;
  // The bytes waiting for the client: sent from the front, appended at the
  // back. The storage stays from one frame to the next, so a push of the
  // same size as the last needs no memory of its own (a fresh megabyte
  // buffer costs its page faults on every sweep).
  class Output {
   public:
    bool empty() const { return sent_ == bytes_.size(); }
    size_t size() const { return bytes_.size() - sent_; }
    const char* data() const { return bytes_.data() + sent_; }
    void clear() {
      bytes_.clear();
      sent_ = 0;
    }
    void consume(size_t n) {
      sent_ += n;
      if (sent_ == bytes_.size()) clear();
    }
    // The storage to append to; the bytes already sent leave it first once
    // they are the larger part (so a slow client never costs a copy per send).
    std::string& tail() {
      if (sent_ > 0 && sent_ >= bytes_.size() - sent_) {
        bytes_.erase(0, sent_);
        sent_ = 0;
      }
      return bytes_;
    }

   private:
    std::string bytes_;
    size_t sent_ = 0;
  };
  Output out_;
};
