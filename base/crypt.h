#pragma once
#include <cstdint>
#include <string>

// The class lives in namespace mv because the C library already declares a
// function named crypt (unistd.h) that would hide a global class of that name.
//
// PC1 stream cipher, 128-bit key variant, for short texts stored in the
// settings (console credentials). Texts are offered as upper-case hex.
// A key is a text of exactly 32 hex digits (either case) with no "00" pair.
namespace mv {

class crypt {
 public:
  crypt();
  ~crypt();
  crypt(const crypt&) = delete;
  crypt& operator=(const crypt&) = delete;

  // 1 and result = cipher bytes as "%02X" each; 0 and result untouched on a bad key.
  int encryptText(std::string& result, const std::string& plain, const std::string& key);
  // 1 and result = the plain text (zero bytes dropped); 0 and result untouched on a bad key.
  int decryptText(std::string& result, const std::string& hex, const std::string& key);
  // In-place over a byte buffer; 1 when processed, 0 on a bad key.
  int encryptStream(std::string& bytes, const std::string& key);
  int decryptStream(std::string& bytes, const std::string& key);

  // Value of one hex digit, -1 when the character is not one.
  static int hexDigit(char c);

 private:
  int cipherText(std::string& result, const std::string& input, const std::string& key, int direction);
  int cipherStream(std::string& bytes, const std::string& key, int direction);
  bool hexToKey(const std::string& key);
  void nextKeyWord();
  void mixRound();
  void clearState();

  uint8_t keyBuf[17];
  uint16_t keyWords[8];
  uint16_t chainA, chainB, wordIndex, roundResult, streamWord, curByte;
};

}  // namespace mv
