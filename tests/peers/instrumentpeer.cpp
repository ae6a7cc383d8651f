/*
 * Turns raw chunks from the pseudo-terminal into whole requests and sends the replies to each.
 * Chunks arrive on the terminal's own thread, collect in pending_ and go through the framer until
 * it takes nothing more. Replies leave through send(), which logs them first; the streaming thread
 * logs and writes by itself. One lock covers the log, another the sending of replies.
 */
#include "peers/instrumentpeer.h"

#include <algorithm>
#include <chrono>

namespace mvtest {

namespace {
int64_t nowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

InstrumentPeer::InstrumentPeer(Framer framer) : framer_(std::move(framer)), startUs_(nowUs()) {
  pty_ = std::make_unique<PtyPeer>([this](const std::string& chunk) { return onBytes(chunk); });
  // Set only once pty_ is assigned, since replies go through pty_; bytes that come earlier are
  // logged but not framed.
  ready_ = true;
}

InstrumentPeer::~InstrumentPeer() {
  stopStreaming();
  {
    // A delayed reply still on its way when the peer goes is dropped.
    std::lock_guard<std::mutex> l(sendMtx_);
    closing_ = true;
  }
  pty_.reset();  // the answering thread ends before the framer goes
}

void InstrumentPeer::note(bool fromProgram, const std::string& bytes) {
  std::lock_guard<std::mutex> l(logMtx_);
  log_.push_back({fromProgram, bytes, nowUs() - startUs_});
}

std::string InstrumentPeer::onBytes(const std::string& chunk) {
  note(true, chunk);
  if (!ready_ || !framer_) return "";
  pending_ += chunk;
  // One chunk may hold several requests or part of one; an unfinished rest stays in pending_ for
  // the next chunk.
  for (;;) {
    std::vector<Reply> replies;
    const size_t used = framer_(pending_, replies);
    if (used == 0) break;
    pending_.erase(0, std::min(used, pending_.size()));
    for (const Reply& r : replies) send(r.bytes, r.delayMs);
  }
  return "";
}

void InstrumentPeer::send(const std::string& bytes, int delayMs) {
  // The wait comes before the lock, so the destructor can set closing_ meanwhile. On the answering
  // thread it also holds up later requests.
  if (delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
  if (bytes.empty()) return;
  std::lock_guard<std::mutex> l(sendMtx_);
  if (closing_) return;
  note(false, bytes);
  pty_->send(bytes);
}

void InstrumentPeer::startStreaming(char byte) {
  stopStreaming();
  streaming_ = true;
  streamer_ = std::thread([this, byte] {
    const std::string block(64, byte);
    while (streaming_) {
      note(false, block);
      pty_->send(block);
    }
  });
}

void InstrumentPeer::stopStreaming() {
  streaming_ = false;
  if (streamer_.joinable()) streamer_.join();
}

void InstrumentPeer::hangUp() {
  stopStreaming();
  pty_->hangUp();
}

std::vector<InstrumentPeer::LogEntry> InstrumentPeer::byteLog() const {
  std::lock_guard<std::mutex> l(logMtx_);
  return log_;
}

std::string InstrumentPeer::received() const { return pty_->received(); }

std::string InstrumentPeer::sent() const {
  std::lock_guard<std::mutex> l(logMtx_);
  std::string out;
  for (const auto& e : log_)
    if (!e.fromProgram) out += e.bytes;
  return out;
}

// With the single request "AB", pending "A" returns 0 and waits, "XAB" returns 1 to drop the X,
// and "AB" then returns 2 with its reply. The first match in table order wins.
InstrumentPeer::Framer InstrumentPeer::script(std::vector<std::pair<std::string, Reply>> table) {
  return [table = std::move(table)](const std::string& pending, std::vector<Reply>& replies) -> size_t {
    bool couldGrow = false;
    for (const auto& [request, reply] : table) {
      if (pending.compare(0, request.size(), request) == 0 && pending.size() >= request.size()) {
        replies.push_back(reply);
        return request.size();
      }
      if (request.compare(0, pending.size(), pending) == 0) couldGrow = true;
    }
    return couldGrow ? 0 : 1;
  };
}

// The count returned includes the line end: "ID\r\n" calls answer with "ID" and returns 4.
InstrumentPeer::Framer InstrumentPeer::lines(std::function<std::vector<Reply>(const std::string&)> answer) {
  return [answer = std::move(answer)](const std::string& pending, std::vector<Reply>& replies) -> size_t {
    const size_t end = pending.find('\n');
    if (end == std::string::npos) return 0;
    std::string line = pending.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    for (auto& r : answer(line)) replies.push_back(std::move(r));
    return end + 1;
  };
}

}  // namespace mvtest
