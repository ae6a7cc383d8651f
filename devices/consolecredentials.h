#pragma once
// The cipher of the console credentials stored in the settings. The key is
// this user's own: 128 random bits kept as 32 hex digits in a file of mode
// 0600 in the configuration folder, made on first use. A copy of the
// program (or of the settings file alone) cannot decipher what another
// user stored.
#include <string>

class CredentialCipher {
 public:
  // keyFile: where the key lives; by default "credential.key" beside the
  // settings files.
  explicit CredentialCipher(std::string keyFile = defaultKeyFile());
  static std::string defaultKeyFile();

  // The enciphered text ("" when there is no usable key).
  std::string encryptCredential(const std::string& plain);
  // The plain text ("" when there is no usable key or the text is not one
  // of ours).
  std::string decryptCredential(const std::string& stored);

  // Reads the key, making the file with a fresh key when there is none.
  // False (with the reason in *why) when no key can be had: the file is
  // not a regular file, holds no valid key, or cannot be written.
  bool ensureKey(std::string* why = nullptr);
  const std::string& keyFile() const { return file_; }

 private:
  std::string file_;
  std::string key_;
  bool reported_ = false;
};
