/*
 * Produces the bytes of each outgoing transfer from a repeating buffer or a raw file, with state_
 * deciding which source fill uses. For a buffer, createBuffer must come before load; the next fill
 * then starts at the first byte and later ones continue where the last stopped. Opening a file
 * switches the source at once, and its end turns the output to zeros without stopping the stream.
 * The public operations take a non-recursive lock, so they must not call one another; the private
 * helpers expect it to be held already.
 */
#include "devices/hackrf/hackrftxstore.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// The low 8 bits of a value truncated toward zero, for any double.
uint8_t lowByte(double v) {
  // Infinities and NaN have no integer value, and converting them would be undefined.
  if (!std::isfinite(v)) return 0;
  // Wrapping before the cast keeps huge values inside the int range. For example, 300.9 becomes
  // 300 and then 44, while -3.7 becomes -3 and then 253, the byte that reads as -3 when signed.
  const double wrapped = std::fmod(std::trunc(v), 256.0);  // -255 .. 255
  return static_cast<uint8_t>(static_cast<int>(wrapped) & 0xff);
}

int frameBytes(int32_t format) { return format == HackrfTxStore::kPcm8 ? 2 : 4; }

}  // namespace

HackrfTxStore& HackrfTxStore::instance() {
  static HackrfTxStore store;
  return store;
}

HackrfTxStore::~HackrfTxStore() { closeFile(); }

// The chunk size survives as well as the offsets, so a later openFile still uses the configured
// size.
void HackrfTxStore::reset() {
  std::lock_guard<std::mutex> lock(lock_);
  clearLocked();
  outputOn_ = false;
  format_ = kPcm8;
  loop_ = false;
  dcOffset_ = 0;
}

void HackrfTxStore::clearLocked() {
  buffer_.clear();
  // Clearing alone keeps the capacity; this asks for the memory itself to be given back.
  buffer_.shrink_to_fit();
  readBuffer_.clear();
  readBuffer_.shrink_to_fit();
  closeFile();
  readPos_ = 0;
  state_ = kSilent;
}

void HackrfTxStore::closeFile() {
  if (file_) std::fclose(file_);
  // Resetting the pointer makes a second call harmless, so the error paths and the destructor can
  // call this freely.
  file_ = nullptr;
}

int HackrfTxStore::createBuffer(int32_t samples) {
  std::lock_guard<std::mutex> lock(lock_);
  // The old buffer goes first, so after any failure hasBuffer is false and a transfer in a buffer
  // state is filled with zeros.
  buffer_.clear();
  if (samples <= 0) return -1;
  try {
    // The cast comes before the doubling result is formed, so a large sample count does not
    // overflow a 32-bit int.
    buffer_.assign(2 * static_cast<size_t>(samples), 0);
  } catch (const std::bad_alloc&) {
    buffer_.clear();
    return -1;
  }
  // The old position could lie beyond the end of a shorter new buffer.
  readPos_ = 0;
  state_ = kSilent;
  return 0;
}

bool HackrfTxStore::hasBuffer() {
  std::lock_guard<std::mutex> lock(lock_);
  return !buffer_.empty();
}

void HackrfTxStore::destroyBuffer() {
  std::lock_guard<std::mutex> lock(lock_);
  clearLocked();
}

int HackrfTxStore::load(TXBuffer samples) {
  std::lock_guard<std::mutex> lock(lock_);
  // Each sample takes two bytes, so 1000 samples need a buffer of exactly 2000; this also keeps
  // the loop inside the buffer.
  if (buffer_.empty() || buffer_.size() != 2 * samples.size()) return -1;
  for (size_t k = 0; k < samples.size(); ++k) {
    buffer_[2 * k] = lowByte(samples[k].real());
    buffer_[2 * k + 1] = lowByte(samples[k].imag());
  }
  state_ = kBufferLoaded;
  return 0;
}

void HackrfTxStore::setOutput(bool on) {
  std::lock_guard<std::mutex> lock(lock_);
  // While output is off, neither the buffer position nor the file position moves, so switching it
  // on again resumes at the same place.
  outputOn_ = on;
}

void HackrfTxStore::setOffsets(int32_t i, int32_t q) {
  std::lock_guard<std::mutex> lock(lock_);
  iOffset_ = i;
  qOffset_ = q;
}

void HackrfTxStore::offsets(int32_t& i, int32_t& q) {
  std::lock_guard<std::mutex> lock(lock_);
  i = iOffset_;
  q = qOffset_;
}

void HackrfTxStore::setFileFormat(int32_t format) {
  std::lock_guard<std::mutex> lock(lock_);
  format_ = format;
}

int32_t HackrfTxStore::fileFormat() {
  std::lock_guard<std::mutex> lock(lock_);
  return format_;
}

void HackrfTxStore::setDCOffset(int32_t dc) {
  std::lock_guard<std::mutex> lock(lock_);
  dcOffset_ = dc;
}

void HackrfTxStore::setChunkSize(int32_t bytes) {
  std::lock_guard<std::mutex> lock(lock_);
  // Whole 16-bit frames, so that no read splits one.
  chunkSize_ = static_cast<size_t>(std::max(bytes, 4) / 4 * 4);
}

int HackrfTxStore::openFile(const std::string& name, bool loop) {
  std::lock_guard<std::mutex> lock(lock_);
  loop_ = loop;
  // The new file is opened before the old one is closed, so a wrong name does not interrupt a file
  // that is playing.
  std::FILE* f = std::fopen(name.c_str(), "rb");
  if (!f) return -3;
  // A file still open from an earlier start is not left behind.
  closeFile();
  file_ = f;
  try {
    readBuffer_.assign(chunkSize_, 0);
  } catch (const std::bad_alloc&) {
    closeFile();
    readBuffer_.clear();
    return -1;
  }
  state_ = kFilePlaying;
  outputOn_ = true;
  return 0;
}

int HackrfTxStore::state() {
  std::lock_guard<std::mutex> lock(lock_);
  return state_;
}

// ---------------------------------------------------------------- filling

int HackrfTxStore::fill(uint8_t* out, int length) {
  std::lock_guard<std::mutex> lock(lock_);
  // Nothing can be written here, so only the validity of the state is reported. The range test
  // relies on the State values being contiguous. Past this line the length is positive and its
  // casts to size_t cannot wrap.
  if (length <= 0) return state_ >= kBufferLoaded && state_ <= kFileEnded ? 0 : -1;
  switch (state_) {
    case kBufferLoaded:
      readPos_ = 0;
      state_ = kBufferPlaying;
      fillFromBuffer(out, length);
      return 0;
    case kBufferPlaying:
      fillFromBuffer(out, length);
      return 0;
    case kFilePlaying:
      // The part of this transfer already read is still sent; the zeros of the ended state begin
      // with the next one.
      if (!fillFromFile(out, length)) state_ = kFileEnded;
      return 0;
    case kSilent:
    case kFileEnded:
      std::memset(out, 0, static_cast<size_t>(length));
      return 0;
    default:
      return -1;
  }
}

void HackrfTxStore::fillFromBuffer(uint8_t* out, int length) {
  if (buffer_.empty() || !outputOn_) {
    std::memset(out, 0, static_cast<size_t>(length));
    return;
  }
  const size_t size = buffer_.size();
  // Reducing an offset to its low byte works for negative values too: -5 becomes 251, and 10 + 251
  // = 261 wraps to 5. Sums wrap and are not limited to the 8-bit range.
  const auto iOff = static_cast<uint8_t>(iOffset_), qOff = static_cast<uint8_t>(qOffset_);
  for (int k = 0; k < length; ++k) {
    // Even positions of the buffer hold I, odd ones Q.
    out[k] = static_cast<uint8_t>(buffer_[readPos_] + ((readPos_ & 1) ? qOff : iOff));
    if (++readPos_ == size) readPos_ = 0;
  }
}

bool HackrfTxStore::fillFromFile(uint8_t* out, int length) {
  const size_t total = static_cast<size_t>(length);
  // Whole I/Q pairs are written; an odd last byte stays zero.
  const size_t pairs = total / 2;
  size_t written = 0;  // pairs
  bool ok = true;
  // With output off or no read buffer, nothing is read and the result stays true, so the transfer
  // is silent but the file does not count as ended.
  if (outputOn_ && !readBuffer_.empty()) {
    if (!file_) {
      ok = false;
    } else {
      const size_t frame = static_cast<size_t>(frameBytes(format_));
      // Only the high byte of a 16-bit value is sent. It sits at offsets 1 and 3 in little-endian
      // frames and at 0 and 2 in big-endian ones.
      const size_t iPos = format_ == kPcm16LittleEndian ? 1 : 0;
      const size_t qPos = format_ == kPcm8 ? 1 : format_ == kPcm16LittleEndian ? 3 : 2;
      // Unsigned 8-bit samples centre on 128; flipping the top bit makes them signed, so 128
      // becomes 0, 255 becomes 127 and 0 becomes -128.
      const uint8_t flip = format_ == kPcm8 ? 0x80 : 0x00;
      const auto dc = static_cast<uint8_t>(dcOffset_);
      const auto iAdd = static_cast<uint8_t>(dc + static_cast<uint8_t>(iOffset_));
      const auto qAdd = static_cast<uint8_t>(dc + static_cast<uint8_t>(qOffset_));
      const size_t chunk = readBuffer_.size() / frame * frame;
      // A value that written cannot reach, so the first rewind is always allowed.
      size_t atRewind = pairs + 1;
      while (written < pairs) {
        // No more is requested than this transfer can hold, so the next one continues at the right
        // file position.
        const size_t want = std::min((pairs - written) * frame, chunk);
        size_t got = std::fread(readBuffer_.data(), 1, want, file_);
        // A loop rewinds, unless a whole pass gave no frame (a file shorter
        // than one frame would otherwise spin here).
        if (got == 0 && loop_ && std::feof(file_) && atRewind != written) {
          // Remembers the progress at this rewind. A 3-byte file of 4-byte frames yields no pair,
          // returns here with the same count and is then treated as ended.
          atRewind = written;
          std::rewind(file_);
          got = std::fread(readBuffer_.data(), 1, want, file_);
        }
        if (got == 0) {
          // The end without loop, an empty file or a read error.
          ok = false;
          break;
        }
        // An incomplete frame at the end of the file is dropped.
        for (size_t f = 0; f + frame <= got; f += frame, ++written) {
          out[2 * written] = static_cast<uint8_t>((readBuffer_[f + iPos] ^ flip) + iAdd);
          out[2 * written + 1] = static_cast<uint8_t>((readBuffer_[f + qPos] ^ flip) + qAdd);
        }
      }
    }
  }
  if (!ok) closeFile();
  // What no frame filled is silence, not the bytes the transfer held before.
  std::memset(out + 2 * written, 0, total - 2 * written);
  return ok;
}
