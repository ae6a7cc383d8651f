/*
 * Plays a raw I/Q file into the board's TX DMA from a worker thread. Execute opens the file and
 * creates the TX buffer, then alternates fillBuffer and bufferPush until the data ends or a stop
 * is requested, and finish releases what was acquired. The read block is shared through blockPos_
 * and blockLen_: fillBuffer consumes it sample by sample and calls readBlock when it runs out, so
 * file blocks and TX buffers need not have matching sizes. applyPending runs between two fills,
 * not in the middle of one.
 */
#include "devices/pluto/extmodthreadpluto.h"

#include <algorithm>

extmodthreadpluto::extmodthreadpluto(bool createSuspended, std::shared_ptr<IioBackend> iio, IioContext* ctx,
                                     int32_t kernelBuffers_, const std::string& fileName_, int32_t format_,
                                     bool loop_, int32_t DCOffset8_, int32_t readBlockSize_,
                                     int32_t txBufferKSamples_, int32_t DCOffset16_, int32_t DCOffsetMain_,
                                     int32_t TXIOffset, int32_t TXQOffset, sdrdevice::LogSink log)
    : extmodthreadbase(createSuspended, fileName_, format_, loop_, DCOffset8_, readBlockSize_, txBufferKSamples_,
                       DCOffset16_, DCOffsetMain_, TXIOffset, TXQOffset),
      iio_(std::move(iio)),
      kernelBuffers(kernelBuffers_),
      log_(std::move(log)) {
  // Without a backend, context or device the channel pointers stay null, and Execute gives up
  // before it opens the file. The tone channels are optional: finish tests them one by one.
  txDmaDev = iio_ && ctx ? iio_->findDevice(ctx, "cf-ad9361-dds-core-lpc") : nullptr;
  if (txDmaDev) {
    dacI = iio_->findChannel(txDmaDev, "voltage0", true);
    dacQ = iio_->findChannel(txDmaDev, "voltage1", true);
    toneI = iio_->findChannel(txDmaDev, "altvoltage0", true);
    toneQ = iio_->findChannel(txDmaDev, "altvoltage2", true);
  }
}

void extmodthreadpluto::log(const std::string& text, int level) {
  if (log_) log_(text, "", level);
}

int extmodthreadpluto::sampleBytes(int32_t format) {
  switch (format) {
    case kPCM8: return 2;
    case kPCM16BigEndian:
    case kPCM16LittleEndian: return 4;
    default: return 0;
  }
}

namespace {

// Clamps before narrowing: 40000 becomes 32767, where a plain cast would wrap to -25536 and flip
// the sign of a loud sample.
int16_t saturate(int32_t v) { return static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)); }

// A 16-bit word of the file as the signed value it carries.
int32_t word(unsigned char high, unsigned char low) { return static_cast<int16_t>((high << 8) | low); }

}  // namespace

void extmodthreadpluto::convert(int32_t format, const unsigned char* b, int32_t dc, int32_t offI, int32_t offQ,
                                int16_t& I, int16_t& Q) {
  switch (format) {
    // dc is subtracted in 12-bit units here, while the 16-bit cases add it in 16-bit units; an
    // offset step weighs 16 output counts in both. With dc 2048 and no offset, byte 128 gives
    // (2048 - 2048) * 16 = 0 and byte 255 gives (4080 - 2048) * 16 = 32512.
    case kPCM8:
      // Unsigned bytes: 128 is the middle; 12 bits in the upper bits of the word.
      I = saturate((b[0] * 16 - dc + offI) * 16);
      Q = saturate((b[1] * 16 - dc + offQ) * 16);
      break;
    case kPCM16BigEndian:
      I = saturate(word(b[0], b[1]) + dc + offI * 16);
      Q = saturate(word(b[2], b[3]) + dc + offQ * 16);
      break;
    case kPCM16LittleEndian:
      I = saturate(word(b[1], b[0]) + dc + offI * 16);
      Q = saturate(word(b[3], b[2]) + dc + offQ * 16);
      break;
    default:
      I = Q = 0;
      break;
  }
}

// Once the end-of-file flag is set no read is tried and the length becomes 0, which fillBuffer
// takes as the sign for silence.
bool extmodthreadpluto::readBlock() {
  blockPos_ = 0;
  blockLen_ = std::feof(file_) ? 0 : std::fread(block_.data(), 1, block_.size(), file_);
  return blockLen_ > 0;
}

void extmodthreadpluto::fillBuffer() {
  const ptrdiff_t step = iio_->bufferStep(txBuffer);
  auto* end = static_cast<char*>(iio_->bufferEnd(txBuffer));
  const size_t bytes = static_cast<size_t>(sampleBytes(format));
  for (auto* p = static_cast<char*>(iio_->bufferFirst(txBuffer, dacI)); p < end; p += step) {
    if (blockPos_ >= blockLen_) readBlock();
    int16_t I = 0, Q = 0;
    if (blockLen_ == 0 || bytes == 0) {
      // The file has ended: the rest of the buffer is silence.
    } else if (blockLen_ - blockPos_ < bytes) {
      // A piece of a sample at the end: the previous one is held instead.
      I = lastI_;
      Q = lastQ_;
      // Drops the fragment, so the next turn asks for a new block instead of meeting the same
      // bytes again.
      blockPos_ = blockLen_;
    } else {
      convert(format, block_.data() + blockPos_, activeDCOffset, activeTXIOffset, activeTXQOffset, I, Q);
      blockPos_ += bytes;
    }
    // Kept in members, not locals, so the held value survives from one TX buffer to the next.
    lastI_ = I;
    lastQ_ = Q;
    auto* w = reinterpret_cast<int16_t*>(p);
    w[0] = I;
    w[1] = Q;
  }
}

// The null tests let this run after a failed buffer creation or when Execute has already closed
// the file. The finished flag is set last, after the file, buffer and block are released.
void extmodthreadpluto::finish(bool tonesOff) {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  iio_->channelDisable(dacI);
  iio_->channelDisable(dacQ);
  if (txBuffer) iio_->destroyBuffer(txBuffer);
  txBuffer = nullptr;
  if (tonesOff) {
    if (toneI) iio_->channelAttrWriteBool(toneI, "raw", false);
    if (toneQ) iio_->channelAttrWriteBool(toneQ, "raw", false);
  }
  block_.clear();
  block_.shrink_to_fit();
  setFinished(true);
}

void extmodthreadpluto::Execute() {
  if (!txDmaDev || !dacI || !dacQ) {
    log("External modulation: the board's TX DMA channels are missing", -1);
    return;
  }
  file_ = std::fopen(fileName.c_str(), "rb");
  if (!file_) {
    log("External modulation: cannot read " + fileName, -1);
    return;
  }
  setFinished(false);
  // libiio fixes the sample layout from the channels enabled when the buffer is created, so both
  // must be enabled first.
  iio_->channelEnable(dacI);
  iio_->channelEnable(dacQ);
  int error = 0;
  // The size is in units of 1024 samples, at least one unit: 64 gives 65536 samples. The buffer is
  // not cyclic, so every fill needs its own push.
  txBuffer = iio_->createBuffer(txDmaDev, static_cast<size_t>(std::max(txBufferKSamples, 1)) * 1024, false, error);
  if (!txBuffer) {
    log("External modulation: TX buffer allocation error " + std::to_string(error), -1);
    finish(false);
    return;
  }
  block_.assign(static_cast<size_t>(std::max(readBlockSize, 1)), 0);
  bool pushed = false;
  // One turn per pass over the file. The first block is read before the inner loop so that an
  // empty file leaves at once instead of spinning when loop is set.
  do {
    std::rewind(file_);
    std::clearerr(file_);
    if (!readBlock()) {
      // An empty file (or one emptied meanwhile) has nothing to loop over.
      log("External modulation: " + fileName + " is empty, the stream ends", -1);
      break;
    }
    // End of file is flagged by a read that comes up short. A file that ends exactly on a block
    // boundary is therefore noticed one read later.
    while ((blockPos_ < blockLen_ || !std::feof(file_)) && !terminateRequested()) {
      applyPending();
      fillBuffer();
      const long r = iio_->bufferPush(txBuffer);
      if (r < 0) {
        log("External modulation: TX buffer push error " + std::to_string(r), -1);
        finish(false);
        return;
      }
      // Guards the drain below: a buffer that was not filled and pushed is not sent again.
      pushed = true;
    }
  } while (loop && !terminateRequested());
  // The drain needs no file, and finish skips the null pointer. With 4 kernel buffers three extra
  // pushes follow; after a stop request there are none, and the buffer is destroyed directly.
  if (file_) std::fclose(file_);
  file_ = nullptr;
  // The kernel plays out its queue: the last buffer goes in again until the
  // queue holds nothing else.
  if (pushed && !terminateRequested())
    for (int32_t i = 0; i < kernelBuffers - 1; ++i)
      if (iio_->bufferPush(txBuffer) < 0) break;
  finish(true);
}
