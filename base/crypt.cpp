/*
 * Enciphers and deciphers bytes by XOR with a key stream that also depends on the text already
 * processed. The public methods all end in cipherStream, which loads the key, draws one stream
 * word per byte through nextKeyWord and mixRound, and feeds each plain byte back into the key
 * buffer. The text variants add the conversion to and from hex around it. Working state lives in
 * the members, so one object cannot serve two calls at once.
 */
#include "base/crypt.h"

#include <cstdio>
#include <cstring>

namespace mv {

crypt::crypt() { clearState(); }

crypt::~crypt() { clearState(); }

void crypt::clearState() {
  // volatile so the wipe of key material is not optimised away.
  volatile uint8_t* k = keyBuf;
  for (size_t i = 0; i < sizeof keyBuf; ++i) k[i] = 0;
  volatile uint16_t* w = keyWords;
  for (int i = 0; i < 8; ++i) w[i] = 0;
  chainA = chainB = wordIndex = roundResult = streamWord = curByte = 0;
}

int crypt::hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A failure can leave keyBuf partly filled; cipherStream wipes it in that case.
bool crypt::hexToKey(const std::string& key) {
  if (key.size() != 32) return false;
  for (int i = 0; i < 16; ++i) {
    int hi = hexDigit(key[2 * i]);
    int lo = hexDigit(key[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    int b = hi * 16 + lo;
    if (b == 0) return false;  // a zero byte would end the key text early
    keyBuf[i] = static_cast<uint8_t>(b);
  }
  keyBuf[16] = 0;
  chainA = chainB = wordIndex = 0;
  return true;
}

void crypt::mixRound() {
  uint16_t k = keyWords[wordIndex];
  // All results are cut to 16 bits. For a key starting 0101, the first round has k = 257 and both
  // chains 0: chainA and chainB become 23386, the key word 33590, and roundResult their XOR,
  // 55404.
  uint16_t a = static_cast<uint16_t>(346u * k + 20021u * static_cast<uint16_t>(chainA + wordIndex) + chainB);
  chainB = static_cast<uint16_t>(346u * k);
  chainA = a;
  keyWords[wordIndex] = static_cast<uint16_t>(20021u * k + 1u);
  roundResult = keyWords[wordIndex] ^ chainA;
  ++wordIndex;
}

void crypt::nextKeyWord() {
  keyWords[0] = static_cast<uint16_t>(keyBuf[0] * 256 + keyBuf[1]);
  mixRound();
  streamWord = roundResult;
  for (int j = 1; j < 8; ++j) {
    keyWords[j] = keyWords[j - 1] ^ static_cast<uint16_t>(keyBuf[2 * j] * 256 + keyBuf[2 * j + 1]);
    mixRound();
    streamWord ^= roundResult;
  }
  // Only the index restarts; chainA and chainB carry over to the next byte, so the bytes must be
  // processed in order.
  wordIndex = 0;
}

int crypt::cipherStream(std::string& bytes, const std::string& key, int direction) {
  if (!hexToKey(key)) {
    clearState();
    return 0;
  }
  for (char& ch : bytes) {
    curByte = static_cast<uint8_t>(ch);
    nextKeyWord();
    // Folds the word's two halves into one byte: 0x12F0 gives 0x12 ^ 0xF0 = 0xE2.
    const uint16_t m = static_cast<uint16_t>((streamWord >> 8) ^ (streamWord & 255));
    // The key buffer must take in the plain byte in both directions, so encryption mixes before
    // the XOR and decryption after it. Otherwise the two key streams would part from the second
    // byte on.
    if (direction == 0) {
      for (int i = 0; i < 16; ++i) keyBuf[i] ^= static_cast<uint8_t>(curByte);
      curByte ^= m;
    } else {
      curByte ^= m;
      for (int i = 0; i < 16; ++i) keyBuf[i] ^= static_cast<uint8_t>(curByte);
    }
    ch = static_cast<char>(curByte & 0xFF);
  }
  clearState();
  return 1;
}

int crypt::cipherText(std::string& result, const std::string& input, const std::string& key, int direction) {
  std::string stream;
  if (direction == 0) {
    stream = input;
  } else {
    stream.reserve(input.size() / 2);
    // A character that is not a hex digit counts as 0, so "4G" reads as 0x40, and an odd last
    // digit is ignored.
    for (size_t i = 0; i + 1 < input.size(); i += 2) {
      int hi = hexDigit(input[i]);
      int lo = hexDigit(input[i + 1]);
      stream.push_back(static_cast<char>(((hi < 0 ? 0 : hi) * 16 + (lo < 0 ? 0 : lo)) & 0xFF));
    }
  }
  if (!cipherStream(stream, key, direction)) return 0;
  std::string out;
  if (direction == 0) {
    out.reserve(stream.size() * 2);
    char buf[3];
    for (unsigned char c : stream) {
      std::snprintf(buf, sizeof buf, "%02X", c);
      out += buf;
    }
  } else {
    for (char c : stream)
      if (c != 0) out.push_back(c);
  }
  // Assigned only at the end, so result may be the same string as input.
  result = std::move(out);
  return 1;
}

int crypt::encryptText(std::string& result, const std::string& plain, const std::string& key) {
  return cipherText(result, plain, key, 0);
}

int crypt::decryptText(std::string& result, const std::string& hex, const std::string& key) {
  return cipherText(result, hex, key, 1);
}

int crypt::encryptStream(std::string& bytes, const std::string& key) { return cipherStream(bytes, key, 0); }

int crypt::decryptStream(std::string& bytes, const std::string& key) { return cipherStream(bytes, key, 1); }

}  // namespace mv
