#pragma once
// Streams a raw PCM I/Q file to the AD936x's TX DMA: reads the file block by
// block, converts each sample to the DAC's words with the DC and TX offset
// corrections, and pushes full buffers until the file ends (once or in a
// loop) or a stop is asked for. It always streams through the first
// channel's DMA channels and works on a buffer of its own, so the device
// object is not touched while it runs.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "devices/extmodthreadbase.h"
#include "devices/pluto/iiobackend.h"
#include "devices/sdrdevice.h"

class extmodthreadpluto : public extmodthreadbase {
 public:
  extmodthreadpluto(bool createSuspended, std::shared_ptr<IioBackend> iio, IioContext* ctx, int32_t kernelBuffers,
                    const std::string& fileName, int32_t format, bool loop, int32_t DCOffset8, int32_t readBlockSize,
                    int32_t txBufferKSamples, int32_t DCOffset16, int32_t DCOffsetMain, int32_t TXIOffset,
                    int32_t TXQOffset, sdrdevice::LogSink log);

  // One sample of the file to the two DAC words: `b` holds the sample's
  // bytes in file order (2 for 8-bit, 4 for 16-bit). Saturates at full scale.
  static void convert(int32_t format, const unsigned char* b, int32_t dc, int32_t offI, int32_t offQ, int16_t& I,
                      int16_t& Q);
  // Bytes of one sample in a format (0 for an unknown one).
  static int sampleBytes(int32_t format);

 protected:
  void Execute() override;

 private:
  // Refills the read block; false at the end of the file.
  bool readBlock();
  void fillBuffer();
  void finish(bool tonesOff);
  void log(const std::string& text, int level);

  std::shared_ptr<IioBackend> iio_;
  IioDevice* txDmaDev = nullptr;
  IioChannel *dacI = nullptr, *dacQ = nullptr, *toneI = nullptr, *toneQ = nullptr;
  IioBuffer* txBuffer = nullptr;
  int32_t kernelBuffers;
  sdrdevice::LogSink log_;

  std::FILE* file_ = nullptr;
  std::vector<unsigned char> block_;
  size_t blockLen_ = 0, blockPos_ = 0;
  int16_t lastI_ = 0, lastQ_ = 0;
};
