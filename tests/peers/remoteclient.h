#pragma once
// A remote-control client on loopback: frames commands, writes raw bytes
// when a test wants to cut a frame itself, and decodes what the server sends
// (replies, pushes of any size) into payloads. It never blocks: tests run the
// server and the client in one thread and wait with until().
#include <functional>
#include <string>
#include <vector>

namespace mvtest {

class RemoteClient {
 public:
  explicit RemoteClient(int port, const char* host = "127.0.0.1");
  ~RemoteClient();
  RemoteClient(const RemoteClient&) = delete;
  RemoteClient& operator=(const RemoteClient&) = delete;

  bool connected() const { return fd_ >= 0; }
  // Frames and sends one command payload ("14 t1 433920.7").
  void command(const std::string& payload);
  void sendRaw(const std::string& bytes);
  // Takes what has arrived; notes an orderly close by the server.
  void pump();
  bool closedByServer() const { return closed_; }
  void close();

  // Every payload received, in order (frames with a wrong CRC are counted
  // in badFrames instead).
  std::vector<std::string> payloads;
  int badFrames = 0;

 private:
  int fd_ = -1;
  bool closed_ = false;
  std::string in_;
};

// Runs step() and waits briefly for socket activity until done() holds;
// false when it did not within a generous bound (a broken test, not a
// timing assumption).
bool until(const std::function<bool()>& done, const std::function<void()>& step);

// A reply payload's parts: message code, tag, value type and the value text.
struct ServerPayload {
  int code = -1;
  std::string tag;
  int type = -1;
  std::string value;
};
ServerPayload splitPayload(const std::string& payload);

}  // namespace mvtest
