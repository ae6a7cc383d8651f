#pragma once
// What the fake vendor libraries share: a record of the calls made into
// them, results a test forces on named calls, open handles, and a stream
// thread that calls the registered callback with one packet after another.
// The fake library and the test both reach the one instance through an
// exported accessor of the loaded library.
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fakelib {

class VendorCore {
 public:
  virtual ~VendorCore() { stopStream(); }

  // Records "name" or "name arg"; answers the result forced on the name, else 0.
  int record(const std::string& name, const std::string& arg = "") {
    std::lock_guard<std::mutex> lock(m_);
    calls_.push_back(arg.empty() ? name : name + " " + arg);
    auto it = results_.find(name);
    return it == results_.end() ? 0 : it->second;
  }
  void force(const std::string& name, int result) {
    std::lock_guard<std::mutex> lock(m_);
    results_[name] = result;
  }
  void unforce(const std::string& name) {
    std::lock_guard<std::mutex> lock(m_);
    results_.erase(name);
  }
  std::vector<std::string> calls() const {
    std::lock_guard<std::mutex> lock(m_);
    return calls_;
  }
  // The calls whose name begins with prefix, in order.
  std::vector<std::string> callsOf(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& c : calls())
      if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
  }
  bool called(const std::string& call) const {
    for (const std::string& c : calls())
      if (c == call) return true;
    return false;
  }
  void clearCalls() {
    std::lock_guard<std::mutex> lock(m_);
    calls_.clear();
  }
  // Calls and forced results forgotten, the stream stopped.
  void resetCore() {
    stopStream();
    std::lock_guard<std::mutex> lock(m_);
    calls_.clear();
    results_.clear();
  }

  // Handles: opaque addresses, counted while open.
  template <class Handle>
  Handle* newHandle() {
    liveHandles.fetch_add(1);
    return reinterpret_cast<Handle*>(new char(0));
  }
  template <class Handle>
  void freeHandle(Handle* h) {
    liveHandles.fetch_sub(1);
    delete reinterpret_cast<char*>(h);
  }
  std::atomic<int> liveHandles{0};

  // The stream: packet() runs on the stream thread until stopStream, one
  // call every periodUs (a real pause: the library's thread runs in real time).
  void startStream(std::function<void()> packet, int periodUs) {
    stopStream();
    streaming = true;
    stop_ = false;
    thread_ = std::thread([this, packet = std::move(packet), periodUs] {
      while (!stop_.load()) {
        packet();
        std::this_thread::sleep_for(std::chrono::microseconds(periodUs));
      }
    });
  }
  void stopStream() {
    stop_ = true;
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
    streaming = false;
  }
  std::atomic<bool> streaming{false};

 private:
  mutable std::mutex m_;
  std::vector<std::string> calls_;
  std::map<std::string, int> results_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace fakelib
