#pragma once
// Reading the files a user hands the program (settings, tables, curves,
// session files): only regular files, up to a size the caller states, and
// text as other editors save it.
//
// A FIFO, a device such as /dev/zero or a folder is refused at once: the file
// is opened without blocking and checked before a byte is read, so neither
// a writer that never comes nor an endless device can hold a load up.
#include <cstdint>
#include <string>

namespace textread {

enum class Status { Ok, Missing, NotRegular, TooLarge, Unreadable };

// The whole of a regular file of at most maxBytes into bytes.
Status readRegular(const std::string& path, uintmax_t maxBytes, std::string& bytes);

// Why a read failed, naming the file: "no such file <path>", "<path> is not
// a regular file", "<path> is too large for a <what>", "cannot read <path>".
std::string statusText(Status s, const std::string& path, const std::string& what);

// Text saved by another editor as this program writes it: a UTF-8
// byte-order mark goes (with any marks right after it: the encoding is read
// once), UTF-16 (little or big endian, with its byte-order
// mark) becomes UTF-8, and CR LF or CR-only line ends become LF. False,
// with text unchanged, for UTF-16 that does not decode (an odd length, a
// lone surrogate).
bool normalize(std::string& text);

}  // namespace textread
