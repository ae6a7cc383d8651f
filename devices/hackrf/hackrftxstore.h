#pragma once
// What the board transmits: the generator's repeating I/Q buffer or a raw
// modulation file, turned into the signed 8-bit I/Q bytes of each outgoing
// transfer. One store serves the whole class (the layer's TX callback has
// no object to reach), so one board transmits at a time. The caller thread
// loads and changes it, the layer's event thread fills transfers from it;
// every member is guarded by the store's lock.
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "devices/sdrdevice.h"

class HackrfTxStore {
 public:
  enum State : int {
    kBufferLoaded = 0,  // the next transfer starts at the buffer's first byte
    kBufferPlaying = 1,
    kFilePlaying = 2,
    kSilent = 3,    // after createTXbuf or destroyTXbuf
    kFileEnded = 4,  // the file ended or failed: zeros
  };
  // File formats of the external-modulation panel.
  enum Format : int { kPcm8 = 0, kPcm16BigEndian = 1, kPcm16LittleEndian = 2 };

  static HackrfTxStore& instance();

  ~HackrfTxStore();

  // Back to nothing loaded: no buffer, no file, state 3, output off, offsets kept.
  void reset();

  // ---- The caller's side (each takes the lock) ----
  // A buffer of 2 x samples bytes of silence; -1 when it cannot be had.
  int createBuffer(int32_t samples);
  bool hasBuffer();
  // Frees the buffer and the file's read buffer, closes the file; state 3.
  void destroyBuffer();
  // The generator's samples as bytes: the low 8 bits of each part truncated
  // toward zero; state 0. -1 (nothing changed) without a buffer or when the
  // lengths differ.
  int load(TXBuffer samples);
  void setOutput(bool on);
  void setOffsets(int32_t i, int32_t q);
  void offsets(int32_t& i, int32_t& q);
  void setFileFormat(int32_t format);
  int32_t fileFormat();
  void setDCOffset(int32_t dc);
  // Bytes per file read (kept a whole number of frames, at least one).
  void setChunkSize(int32_t bytes);
  // Opens the file for streaming (an open one is closed first): state 2 and
  // output on. -3 when it cannot be opened (nothing changed), -1 when the
  // read buffer cannot be had.
  int openFile(const std::string& name, bool loop);
  int state();

  // ---- The event thread's side ----
  // Fills length bytes of an outgoing transfer; -1 in an unknown state.
  int fill(uint8_t* out, int length);

 private:
  void closeFile();
  // No buffer, no file, state 3.
  void clearLocked();
  void fillFromBuffer(uint8_t* out, int length);
  // False when the file ended (without loop) or is gone; the part of out
  // not written is zero.
  bool fillFromFile(uint8_t* out, int length);

  std::mutex lock_;
  std::vector<uint8_t> buffer_;
  size_t readPos_ = 0;
  int state_ = kSilent;
  bool outputOn_ = false;
  int32_t iOffset_ = 0, qOffset_ = 0;
  std::FILE* file_ = nullptr;
  int32_t format_ = kPcm8;
  bool loop_ = false;
  int32_t dcOffset_ = 0;
  std::vector<uint8_t> readBuffer_;
  size_t chunkSize_ = 65536;
};
