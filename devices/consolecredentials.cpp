/*
 * Enciphers and deciphers credential texts with a key held in a file. Both directions first go
 * through ensureKey(), which reads the key file, creates it only when it is missing, and then
 * keeps the key in memory for the life of the object. Creation prepares a complete temporary file
 * and links it to the final name, so that processes starting together end up with the same key.
 */
#include "devices/consolecredentials.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "base/crypt.h"
#include "base/levellog.h"
#include "platform/folders.h"

namespace {

constexpr size_t kKeyBytes = 16;

// Accepts exactly 32 hex digits whose pairs are all non-zero: "0A" gives 10 and passes, "00" gives
// 0 and fails, as does a character that is no hex digit.
bool validKey(const std::string& k) {
  if (k.size() != 2 * kKeyBytes) return false;
  for (size_t i = 0; i < k.size(); i += 2) {
    const int hi = mv::crypt::hexDigit(k[i]), lo = mv::crypt::hexDigit(k[i + 1]);
    if (hi < 0 || lo < 0 || hi * 16 + lo == 0) return false;
  }
  return true;
}

// 16 random bytes, none zero (the cipher refuses a zero key byte).
bool randomKey(std::string& out) {
  static const char* const hex = "0123456789ABCDEF";
  out.clear();
  while (out.size() < 2 * kKeyBytes) {
    unsigned char b[kKeyBytes];
    // May deliver fewer bytes than asked for, and zero bytes are dropped below, so the loop
    // repeats until 32 digits are there. An interrupted call is simply repeated.
    const ssize_t n = ::getrandom(b, sizeof b, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    for (ssize_t i = 0; i < n && out.size() < 2 * kKeyBytes; ++i) {
      if (b[i] == 0) continue;
      // High half first: 0x3C becomes "3" and then "C", the order validKey() expects.
      out += hex[b[i] >> 4];
      out += hex[b[i] & 15];
    }
  }
  return true;
}

// Missing is kept apart from Bad because only a missing file may be created; an unreadable or
// invalid one is reported and left in place.
enum class Read { Ok, Missing, Bad };

// The key in the file; a file that others may read is closed to them first.
Read readKey(const std::string& path, std::string& key, std::string& why) {
  // O_NOFOLLOW refuses a symbolic link as the last path component, and O_NONBLOCK keeps the open
  // from hanging on a FIFO before the type check below can reject it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) return Read::Missing;
    why = path + ": " + std::strerror(errno);
    return Read::Bad;
  }
  struct stat st {};
  // Examines the open descriptor rather than the path, so the check applies to the very file that
  // is read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    why = path + " is not a regular file";
    return Read::Bad;
  }
  // Mode 0644 & 077 leaves 044, so the mode is set to 0600.
  if ((st.st_mode & 077) != 0) ::fchmod(fd, 0600);
  char buf[128];
  const ssize_t n = ::read(fd, buf, sizeof buf);
  ::close(fd);
  // A failed read gives an empty text, which validKey() refuses.
  std::string text(buf, n > 0 ? static_cast<size_t>(n) : 0);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  if (!validKey(text)) {
    why = path + " holds no valid key";
    return Read::Bad;
  }
  key = text;
  return Read::Ok;
}

// Writes a new key file of mode 0600. Another process that made one first
// wins: its key is read instead.
Read createKey(const std::string& path, std::string& key, std::string& why) {
  namespace fs = std::filesystem;
  const fs::path target(path);
  if (!folders::makeFolder(target.parent_path().string(), &why)) return Read::Bad;
  std::string fresh;
  if (!randomKey(fresh)) {
    why = std::string("no random bytes: ") + std::strerror(errno);
    return Read::Bad;
  }
  // The temporary file lies in the target's folder because a hard link cannot cross file systems.
  std::string tmp = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(tmp.data());  // mode 0600
  if (fd < 0) {
    why = path + ": " + std::strerror(errno);
    return Read::Bad;
  }
  const std::string text = fresh + "\n";
  // Content is written in full and synced before the file gets its final name, so no reader finds
  // a partial key there.
  bool ok = ::fchmod(fd, 0600) == 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
            ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  int err = ok ? 0 : errno;
  // link() never replaces: of two processes making the key, one wins.
  if (ok && ::link(tmp.c_str(), path.c_str()) != 0) {
    // Saved at once, because the unlink below can overwrite errno.
    err = errno;
    ok = false;
  }
  ::unlink(tmp.c_str());
  if (!ok) {
    // Another process linked its key first; using that one keeps both able to decipher each
    // other's texts.
    if (err == EEXIST) return readKey(path, key, why);
    why = path + ": " + std::strerror(err);
    return Read::Bad;
  }
  key = fresh;
  return Read::Ok;
}

}  // namespace

CredentialCipher::CredentialCipher(std::string keyFile) : file_(std::move(keyFile)) {}

std::string CredentialCipher::defaultKeyFile() {
  return (std::filesystem::path(folders::config()) / "kordex" / "credential.key").string();
}

// After the first success no file is touched. After a failure key_ is left empty, so the next call
// tries again.
bool CredentialCipher::ensureKey(std::string* why) {
  if (!key_.empty()) return true;
  std::string reason;
  Read r = readKey(file_, key_, reason);
  if (r == Read::Missing) r = createKey(file_, key_, reason);
  if (r != Read::Ok) {
    key_.clear();
    if (why) *why = reason;
    return false;
  }
  return true;
}

std::string CredentialCipher::encryptCredential(const std::string& plain) {
  std::string why;
  if (!ensureKey(&why)) {
    // Once: the reason, never the text.
    if (!reported_) mainLevelLog().traceLog("Credential key unavailable", why, -1);
    // Later failures of this object stay silent, though each still returns an empty text.
    reported_ = true;
    return {};
  }
  std::string out;
  mv::crypt c;
  c.encryptText(out, plain, key_);
  return out;
}

std::string CredentialCipher::decryptCredential(const std::string& stored) {
  // An empty text returns before ensureKey(), so reading an unset credential does not create a key
  // file.
  if (stored.empty() || !ensureKey()) return {};
  std::string out;
  mv::crypt c;
  c.decryptText(out, stored, key_);
  return out;
}
