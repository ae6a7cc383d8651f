// The cipher of stored credentials: any key text is accepted or refused
// whole; with an accepted key, a text encrypted decrypts to itself (zero
// bytes dropped) and a byte stream to its very bytes; any hex decrypts.
#include "base/crypt.h"
#include "fuzz/fuzztarget.h"

using mvfuzz::check;

MV_FUZZ_TARGET(crypt) {
  if (size < 32) return;
  const std::string key(reinterpret_cast<const char*>(data), 32);
  const std::string plain(reinterpret_cast<const char*>(data) + 32, size - 32);
  mv::crypt c;

  std::string hex = "untouched";
  const int ok = c.encryptText(hex, plain, key);
  bool valid = true;
  for (size_t i = 0; i < 32; i += 2)
    valid = valid && mv::crypt::hexDigit(key[i]) >= 0 && mv::crypt::hexDigit(key[i + 1]) >= 0 &&
            (key[i] != '0' || key[i + 1] != '0');
  check(ok == (valid ? 1 : 0), "key accepted or refused wrongly");
  if (!ok) {
    check(hex == "untouched", "a refused key changed the result");
    return;
  }
  check(hex.size() == 2 * plain.size(), "cipher text is not two hex digits per byte");
  std::string back;
  check(c.decryptText(back, hex, key) == 1, "decryption refused a key encryption took");
  std::string expected;
  for (char ch : plain)
    if (ch != 0) expected += ch;
  check(back == expected, "text changed through the cipher");

  std::string stream = plain;
  check(c.encryptStream(stream, key) == 1 && c.decryptStream(stream, key) == 1 && stream == plain,
        "bytes changed through the cipher");
  std::string any;
  check(c.decryptText(any, plain, key) == 1, "decrypting arbitrary text failed");
}
