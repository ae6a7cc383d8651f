#pragma once
// What crosses the remote-control connection: the frame that wraps every
// message in both directions (30-byte text header with the frame id, the
// payload length and the payload's CRC-32), the command a client sends
// (blank-separated words: id, tag, parameters) and the reply and push
// payloads the server sends (a text prefix, then the value).
//
// The receiver keeps the bytes of the connection as one stream, so a header
// or payload cut by the network at any place is assembled across reads, and
// after garbage it finds its way back at the next frame id.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace remoteframe {

inline constexpr std::string_view kFrameId = "kdkdkdkdkd";
inline constexpr size_t kHeaderSize = 30;
// The largest payload the receiver takes (the server's own pushes may be longer).
inline constexpr uint32_t kMaxPayload = 1048576;
// A command holds at most this many words of at most kMaxWordLength characters.
inline constexpr int kMaxWords = 20;
inline constexpr int kMaxWordLength = 255;
// The keep-alive: resets the idle count, nothing else.
inline constexpr int kKeepAlive = 9999;
inline constexpr int kHighestCommand = 66;

// Message codes and value types of the server's payloads.
enum MessageCode : int { kReply = 0, kTrace = 1, kFirstFrequency = 4, kLastFrequency = 5, kMarkerValues = 6 };
enum ValueType : int { kInt32 = 2, kInt64 = 3, kDoubles = 5, kLevels = 6 };

// ---- Sending ----
// The 30-byte header of a payload.
std::string header(std::string_view payload);
// Header and payload as one buffer (text or binary alike).
std::string frame(std::string_view payload);
// "%-5d%-5s%-5d": code, tag (never cut) and value type.
std::string payloadPrefix(int code, std::string_view tag, int type);
std::string int32Payload(int code, std::string_view tag, int32_t value);
std::string int64Payload(int code, std::string_view tag, int64_t value);
// Each value "%.2f" with "." whatever the locale, cut or blank-padded to 10.
std::string doublesPayload(int code, std::string_view tag, std::span<const double> values);
// Each value as a big-endian 16-bit word of value × 100 (see levelWord).
std::string levelsPayload(int code, std::string_view tag, std::span<const double> values);
// Appends frame(levelsPayload(code, tag, values)) to out, built in place:
// no payload of its own and, once out's storage has grown to the size, no
// allocation (a megabyte trace push is otherwise two fresh buffers a sweep).
void appendLevelsFrame(std::string& out, int code, std::string_view tag, std::span<const double> values);
// The 10-character field of one double.
std::string doubleField(double value);
// value × 100 truncated toward zero; above 327.67 gives 32767, below
// -327.67 or not a number gives -32767.
int16_t levelWord(double value);

// ---- Receiving ----
// A header number: leading white space, an optional sign, decimal digits
// taken modulo 2^32 up to the first other character (none: 0).
uint32_t headerNumber(std::string_view field);

struct Command {
  int id = -1;
  std::string tag;
  std::vector<std::string> words;  // all of them, id and tag included
};

// The words of a payload (up to its first NUL): split at blanks, double
// quotes group and are removed, at most kMaxWords of kMaxWordLength.
std::vector<std::string> splitWords(std::string_view payload);
// An accepted command, or nullopt: fewer than two words, an id that is not a
// decimal integer, -1, or above kHighestCommand other than the keep-alive.
std::optional<Command> parseCommand(std::string_view payload);

// Turns the bytes of successive reads into checked payloads.
class Receiver {
 public:
  using Log = std::function<void(const std::string&)>;
  using Payload = std::function<void(std::string_view)>;

  // Takes the bytes of one read; calls onPayload, in order, with every
  // payload completed by them whose CRC matches. Faults go to log.
  void receive(const char* data, size_t count, const Payload& onPayload);
  // Forgets everything held (a new connection starts at a header).
  void reset();
  // A header has been taken and its payload is still incomplete.
  bool receivingPayload() const { return haveHeader_; }
  // Bytes held for an unfinished header or payload.
  size_t heldBytes() const { return buf_.size() - pos_; }

  Log log;

 private:
  void note(const std::string& text) const {
    if (log) log(text);
  }
  // Moves past garbage to the next frame id (or keeps a tail that may begin one).
  void resync();

  std::string buf_;
  size_t pos_ = 0;
  bool haveHeader_ = false;
  bool lost_ = false;  // skipping garbage: logged once until the next frame id
  uint32_t length_ = 0, crc_ = 0;
};

}  // namespace remoteframe
