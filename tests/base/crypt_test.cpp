/*
 * Exercises the cipher in its two forms. The text pair writes to a separate result and carries the
 * cipher text as hex, while the stream pair changes the string in place. A call returns 1 when
 * done and 0 when it refuses the key.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "base/crypt.h"

namespace {
const std::string kKey = "0123456789ABCDEF1122334455667788";
}

TEST(Crypt, RoundTripOfArbitraryBytes) {
  std::mt19937 rng(7);
  // The key's 32 hex digits make 16 bytes, so 15, 16 and 17 lie on either side of one key length,
  // and 100 and 1000 run past it many times.
  for (int len : {1, 2, 15, 16, 17, 100, 1000}) {
    std::string plain(len, '\0');
    for (char& c : plain) c = static_cast<char>(1 + rng() % 255);  // zero bytes are dropped by design
    std::string hex, back;
    mv::crypt c;
    ASSERT_EQ(c.encryptText(hex, plain, kKey), 1);
    ASSERT_EQ(hex.size(), plain.size() * 2);
    for (char h : hex) EXPECT_TRUE((h >= '0' && h <= '9') || (h >= 'A' && h <= 'F')) << hex;
    ASSERT_EQ(c.decryptText(back, hex, kKey), 1);
    EXPECT_EQ(back, plain);
  }
}

TEST(Crypt, StreamRoundTripKeepsZeroBytes) {
  // The length 5 must be given: built from the literal alone, the string would end at its first
  // zero byte and be empty.
  std::string bytes("\0\1\2\0\xff", 5), orig = bytes;
  mv::crypt c;
  ASSERT_EQ(c.encryptStream(bytes, kKey), 1);
  EXPECT_NE(bytes, orig);
  ASSERT_EQ(c.decryptStream(bytes, kKey), 1);
  EXPECT_EQ(bytes, orig);
}

TEST(Crypt, FrozenKnownAnswer) {
  // Guards the algorithm: stored credentials must keep deciphering.
  std::string hex;
  mv::crypt c;
  ASSERT_EQ(c.encryptText(hex, "miravolt console", kKey), 1);
  EXPECT_EQ(hex, "7B1F3C1D5FEA0AA825F4755BAB494AE3");
}

TEST(Crypt, LowerCaseKeyAndCipherTextAccepted) {
  std::string upper, lower, back;
  mv::crypt c;
  ASSERT_EQ(c.encryptText(upper, "secret", kKey), 1);
  std::string lk = "0123456789abcdef1122334455667788";
  ASSERT_EQ(c.encryptText(lower, "secret", lk), 1);
  EXPECT_EQ(lower, upper);  // output stays upper case
  std::string lowhex = upper;
  for (char& ch : lowhex) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  ASSERT_EQ(c.decryptText(back, lowhex, lk), 1);
  EXPECT_EQ(back, "secret");
}

TEST(Crypt, InvalidKeysRefusedAndResultUntouched) {
  const std::string bad[] = {
      "0123456789ABCDEF11223344556677",      // 30 digits
      "0123456789ABCDEF1122334455667788AA",  // 34 digits
      "0123456789ABCDEF1122330055667788",    // a "00" pair
      "0123456789ABCDEF11223344556677GG",    // not hex
      "",
  };
  for (const auto& k : bad) {
    // The result starts with known text, so a refusal that cleared or partly filled it would show.
    std::string result = "unchanged";
    mv::crypt c;
    EXPECT_EQ(c.encryptText(result, "abc", k), 0) << k;
    EXPECT_EQ(c.decryptText(result, "414243", k), 0) << k;
    EXPECT_EQ(result, "unchanged");
  }
}

TEST(Crypt, OddHexLengthIgnoresLastCharacterAndChangePropagatesForward) {
  std::string hex, back;
  mv::crypt c;
  ASSERT_EQ(c.encryptText(hex, "abcdef", kKey), 1);
  ASSERT_EQ(c.decryptText(back, hex + "7", kKey), 1);
  EXPECT_EQ(back, "abcdef");

  std::string hex2;
  ASSERT_EQ(c.encryptText(hex2, "abcXef", kKey), 1);
  // The change is in the fourth byte, hex digits 6 and 7. Digits 0 to 5 cover the three bytes
  // before it. From digit 8 on the plain text is "ef" both times, so a difference there shows that
  // a cipher byte depends on the plain text before it.
  EXPECT_EQ(hex.substr(0, 6), hex2.substr(0, 6));  // bytes before the change
  EXPECT_NE(hex.substr(8), hex2.substr(8));        // bytes after it
}
