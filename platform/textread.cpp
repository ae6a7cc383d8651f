#include "platform/textread.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace textread {

Status readRegular(const std::string& path, uintmax_t maxBytes, std::string& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? Status::Missing : Status::Unreadable;
  struct stat st {};
  Status s = Status::Ok;
  if (::fstat(fd, &st) != 0) s = Status::Unreadable;
  else if (!S_ISREG(st.st_mode)) s = Status::NotRegular;
  else if (static_cast<uintmax_t>(st.st_size) > maxBytes) s = Status::TooLarge;
  if (s != Status::Ok) {
    ::close(fd);
    return s;
  }
  std::string out;
  out.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      s = Status::Unreadable;
      break;
    }
    if (n == 0) break;
    // A file that grows while it is read stops at the limit all the same.
    if (out.size() + static_cast<size_t>(n) > maxBytes) {
      s = Status::TooLarge;
      break;
    }
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  if (s == Status::Ok) bytes = std::move(out);
  return s;
}

std::string statusText(Status s, const std::string& path, const std::string& what) {
  switch (s) {
    case Status::Ok: return "";
    case Status::Missing: return "no such file " + path;
    case Status::NotRegular: return path + " is not a regular file";
    case Status::TooLarge: return path + " is too large for a " + what;
    case Status::Unreadable: break;
  }
  return "cannot read " + path;
}

namespace {

void appendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool fromUtf16(const std::string& in, bool bigEndian, std::string& out) {
  // The byte-order mark (two bytes) is not part of the text.
  if (in.size() % 2) return false;
  out.clear();
  out.reserve(in.size() / 2);
  auto unit = [&](size_t i) {
    const auto a = static_cast<unsigned char>(in[i]), b = static_cast<unsigned char>(in[i + 1]);
    return static_cast<uint32_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
  };
  for (size_t i = 2; i < in.size(); i += 2) {
    uint32_t c = unit(i);
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 3 >= in.size()) return false;
      const uint32_t low = unit(i + 2);
      if (low < 0xDC00 || low > 0xDFFF) return false;
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
    appendUtf8(out, c);
  }
  return true;
}

}  // namespace

bool normalize(std::string& text) {
  const auto starts = [&](const char* mark, size_t n) { return text.size() >= n && text.compare(0, n, mark, n) == 0; };
  std::string decoded;
  if (starts("\xFF\xFE", 2)) {
    if (!fromUtf16(text, false, decoded)) return false;
    text = std::move(decoded);
  } else if (starts("\xFE\xFF", 2)) {
    if (!fromUtf16(text, true, decoded)) return false;
    text = std::move(decoded);
  } else if (starts("\xEF\xBB\xBF", 3)) {
    text.erase(0, 3);
    // The first mark decides the encoding, once: marks of any kind right
    // after it go too. A UTF-16 mark kept as text would lead the next save,
    // and the load after that would read the whole file as UTF-16.
    while (starts("\xEF\xBB\xBF", 3) || starts("\xFF\xFE", 2) || starts("\xFE\xFF", 2))
      text.erase(0, text[0] == '\xEF' ? 3 : 2);
  }
  if (text.find('\r') == std::string::npos) return true;
  // CR LF ends a line; a lone CR ends one only in a file that has no LF at
  // all (CR-only line ends). Elsewhere a lone CR is part of a value, so a
  // loader that refuses control characters still sees it.
  const bool crOnly = text.find('\n') == std::string::npos;
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out += text[i];
    } else if (i + 1 < text.size() && text[i + 1] == '\n') {
      out += '\n';
      ++i;
    } else {
      out += crOnly ? '\n' : '\r';
    }
  }
  text = std::move(out);
  return true;
}

}  // namespace textread
