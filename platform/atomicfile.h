#pragma once
// Every file the program writes (settings, tables, calibration, curves) goes
// through here: the bytes go to a temporary file in the same folder, which is
// flushed to disk and then renamed over the target, so a failure at any
// point leaves the previous file whole. The folder is flushed after the
// rename, so the new entry survives a power cut too.
//
// The temporary of "<folder>/<name>" is "<folder>/.<name>.mv<pid>.XXXXXX"
// (the writer's process id, six letters or digits); a process killed
// mid-write leaves it behind.
//
// A path that is a symbolic link stays one: the file it points at (followed
// to the end) is the one written, beside itself.
#include <cstdint>
#include <functional>
#include <string>

namespace atomicfile {

// True when the whole file was written and renamed into place. The file
// keeps the permissions of the one it replaces (0644 when new), or gets
// mode when one is given (>= 0).
bool write(const std::string& path, const std::string& bytes, int mode = -1);

// Why the last write of this thread failed, in the system's words ("No
// space left on device").
std::string lastError();

// Removes the temporaries that writes of path left behind (plain files of
// this user of the pattern above, or of the older ".<name>.XXXXXX", whose
// writer no longer runs; nothing else); the number removed. Call it only
// while no other writer of path can be at work.
int removeStaleTemporaries(const std::string& path);

// The same for every file of folder: only temporaries that name their
// writer, and only when that process no longer runs, so a save of another
// session at work keeps its file.
int removeStaleTemporariesIn(const std::string& folder);

// Reads a whole regular file the program wrote, refusing one above maxBytes
// unread, and a FIFO, device or folder without waiting on it (a table file that large is no table of ours). On failure error
// says why: "cannot open <path>", "<path> is too large for a <what>" or
// "cannot read <path>".
bool readWhole(const std::string& path, uintmax_t maxBytes, const std::string& what, std::string& text,
               std::string& error);

// readWhole of a text file, which other editors may have saved: a
// byte-order mark, UTF-16 and CR line ends are read as UTF-8 with LF ends
// (see textread::normalize); UTF-16 that does not decode gives "<path> is
// neither UTF-8 nor UTF-16 text".
bool readText(const std::string& path, uintmax_t maxBytes, const std::string& what, std::string& text,
              std::string& error);

// Test hook: when it returns true for a target path, the write of that file
// stops half-way, as a full disk would leave it, and write() returns false
// with lastError() "No space left on device". nullptr removes the hook.
void setFailureInjection(std::function<bool(const std::string& path)> fail);

}  // namespace atomicfile
