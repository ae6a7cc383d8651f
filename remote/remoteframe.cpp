/*
 * Builds the frames that go out and takes apart the ones that come in. On the way out, a payload
 * starts with the text prefix and its value, and the header is made last because it carries the
 * finished payload's length and CRC. On the way in, Receiver collects raw bytes, checks frame id,
 * length and CRC in that order and hands each good payload to a callback; parseCommand can then
 * split it into words. The free functions hold no state between calls, while Receiver keeps its
 * buffer and position from one read to the next.
 */
#include "remote/remoteframe.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "base/kdcrc32.h"
#include "base/numformat.h"
#include "base/parseargument.h"

namespace remoteframe {

namespace {

uint32_t crcOf(std::string_view bytes) { return kdcrc32::crc32Compute(bytes.data(), bytes.size()); }

// Decimal text left-justified in a 10-character field.
void putField(char* field, uint64_t value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  // Ten characters hold any 32-bit CRC (at most 4294967295); a longer number would lose its last
  // digits.
  const size_t n = std::min<size_t>(static_cast<size_t>(end - digits), 10);
  std::memcpy(field, digits, n);
  std::memset(field + n, ' ', 10 - n);
}

// The kHeaderSize bytes at h: frame id, payload length, payload CRC.
void writeHeader(char* h, std::string_view payload) {
  std::memcpy(h, kFrameId.data(), kFrameId.size());
  putField(h + 10, payload.size());
  putField(h + 20, crcOf(payload));
}

// The caller has already made room for two bytes per value. Shifting puts the high byte first on
// any host: -1.5 becomes -150, sent as FF 6A.
void putLevelWords(char* out, std::span<const double> values) {
  for (double v : values) {
    const auto w = static_cast<uint16_t>(levelWord(v));
    *out++ = static_cast<char>(w >> 8);
    *out++ = static_cast<char>(w & 0xFF);
  }
}

}  // namespace

std::string header(std::string_view payload) {
  std::string h(kHeaderSize, ' ');
  writeHeader(h.data(), payload);
  return h;
}

std::string frame(std::string_view payload) {
  std::string f;
  f.reserve(kHeaderSize + payload.size());
  f.append(header(payload));
  f.append(payload);
  return f;
}

std::string payloadPrefix(int code, std::string_view tag, int type) {
  // The widths are minimums, so a tag longer than five characters moves the type and value to the
  // right. The precision is needed because a string_view need not end in NUL.
  return numformat::printf("%-5d%-5.*s%-5d", code, static_cast<int>(tag.size()), tag.data(), type);
}

std::string int32Payload(int code, std::string_view tag, int32_t value) {
  return payloadPrefix(code, tag, kInt32) + std::to_string(value);
}

std::string int64Payload(int code, std::string_view tag, int64_t value) {
  return payloadPrefix(code, tag, kInt64) + std::to_string(value);
}

std::string doubleField(double value) {
  // to_chars writes "." in every locale and rounds exactly, as printf does.
  char text[400];
  const auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
  size_t n = r.ec == std::errc() ? static_cast<size_t>(r.ptr - text) : 0;
  // A value of 2437000000 is formatted as 2437000000.00 and keeps only its ten integer digits.
  std::string field(text, std::min<size_t>(n, 10));
  field.resize(10, ' ');
  return field;
}

std::string doublesPayload(int code, std::string_view tag, std::span<const double> values) {
  std::string p = payloadPrefix(code, tag, kDoubles);
  p.reserve(p.size() + 10 * values.size());
  for (double v : values) p += doubleField(v);
  return p;
}

int16_t levelWord(double value) {
  // Both limits and NaN are handled before the cast, which is undefined for values an int16_t
  // cannot hold. -73.456 passes and gives -7345.
  if (std::isnan(value) || value < -327.67) return -32767;
  if (value > 327.67) return 32767;
  return static_cast<int16_t>(std::trunc(value * 100.0));
}

std::string levelsPayload(int code, std::string_view tag, std::span<const double> values) {
  std::string p = payloadPrefix(code, tag, kLevels);
  const size_t start = p.size();
  p.resize(start + 2 * values.size());
  putLevelWords(p.data() + start, values);
  return p;
}

void appendLevelsFrame(std::string& out, int code, std::string_view tag, std::span<const double> values) {
  // Positions are kept as offsets, since growing out may move its storage and would leave pointers
  // dangling.
  const size_t at = out.size();
  out.append(kHeaderSize, ' ');
  out += payloadPrefix(code, tag, kLevels);
  const size_t words = out.size();
  out.resize(words + 2 * values.size());
  putLevelWords(out.data() + words, values);
  // The header's blanks are filled only now, when the payload is complete.
  writeHeader(out.data() + at, std::string_view(out).substr(at + kHeaderSize));
}

uint32_t headerNumber(std::string_view field) {
  size_t i = 0;
  while (i < field.size() && (field[i] == ' ' || (field[i] >= '\t' && field[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
  uint32_t value = 0;
  for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) value = value * 10u + (field[i] - '0');
  // Negation wraps: "-1" gives 4294967295, which as a length exceeds kMaxPayload and is refused.
  return negative ? 0u - value : value;
}

std::vector<std::string> splitWords(std::string_view payload) {
  const std::string text(payload.substr(0, payload.find('\0')));
  FieldBuffers<kMaxWords, kMaxWordLength + 1> buffers;
  parseargument splitter;
  const int n = splitter.splitCommandLine(text.c_str(), buffers.fields(), kMaxWords, kMaxWordLength + 1, 0);
  std::vector<std::string> words;
  words.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) words.emplace_back(buffers[i]);
  return words;
}

std::optional<Command> parseCommand(std::string_view payload) {
  Command c;
  c.words = splitWords(payload);
  if (c.words.size() < 2) return std::nullopt;
  const std::string& w = c.words[0];
  int id = -1;
  const auto r = std::from_chars(w.data(), w.data() + w.size(), id);
  // The whole word must be digits, so "12x" is refused rather than read as 12.
  if (r.ec != std::errc() || r.ptr != w.data() + w.size()) id = -1;
  if (id == -1 || (id > kHighestCommand && id != kKeepAlive)) return std::nullopt;
  c.id = id;
  c.tag = c.words[1];
  return c;
}

void Receiver::reset() {
  buf_.clear();
  pos_ = 0;
  haveHeader_ = false;
  lost_ = false;
}

void Receiver::resync() {
  // Searching from pos_ + 1 skips the id of a header just refused, so each call makes progress.
  const size_t next = buf_.find(kFrameId, pos_ + 1);
  if (next != std::string::npos) {
    pos_ = next;
  } else {
    // The last bytes may be the start of a frame id that the next read ends.
    pos_ = std::max(pos_ + 1, buf_.size() - std::min(buf_.size(), kFrameId.size() - 1));
  }
}

void Receiver::receive(const char* data, size_t count, const Payload& onPayload) {
  buf_.append(data, count);
  for (;;) {
    if (!haveHeader_) {
      if (buf_.size() - pos_ < kHeaderSize) break;
      const std::string_view h(buf_.data() + pos_, kHeaderSize);
      if (h.substr(0, kFrameId.size()) != kFrameId) {
        if (!lost_) {
          note(numformat::printf("receive: strid <> %.10s %d", std::string(h.substr(0, 10)).c_str(),
                                 static_cast<int>(buf_.size() - pos_)));
        }
        lost_ = true;
        resync();
        continue;
      }
      lost_ = false;
      const uint32_t length = headerNumber(h.substr(10, 10));
      if (length > kMaxPayload) {
        note("receive: payloadlength>1M");
        lost_ = true;
        resync();
        continue;
      }
      // Kept in members because the payload may end in a later read.
      length_ = length;
      crc_ = headerNumber(h.substr(20, 10));
      haveHeader_ = true;
      pos_ += kHeaderSize;
    }
    if (buf_.size() - pos_ < length_) break;
    const std::string_view payload(buf_.data() + pos_, length_);
    // The frame is marked consumed before its CRC is checked, so a damaged payload is skipped
    // whole and parsing goes on right behind it.
    haveHeader_ = false;
    pos_ += length_;
    if (crcOf(payload) != crc_) {
      note("receive: error crc");
    } else if (onPayload) {
      // The view points into buf_, so the callback must copy what it keeps and must not call
      // receive or reset on this object.
      onPayload(payload);
    }
  }
  // Consumed bytes are erased once per read, not once per frame, which saves moving the rest
  // repeatedly.
  if (pos_ > 0) {
    buf_.erase(0, pos_);
    pos_ = 0;
  }
}

}  // namespace remoteframe
