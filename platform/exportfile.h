#pragma once
// Text files the user exports (traces, folding sums): the disk-space rule,
// the decimal separator the user chose, time stamps, and a whole-file write
// through a temporary and a rename, so a failed export never leaves half a
// file behind. The free-space query is injectable, so a nearly full disk can
// be shown without filling one.
#include <cstdint>
#include <functional>
#include <string>

namespace exportfile {

// Result codes of an export.
inline constexpr int kWritten = 0;
inline constexpr int kNoData = 1;
inline constexpr int kNoDiskSpace = 2;
inline constexpr int kNotCreated = 3;

// Setting 0: every "." of the text becomes ","; 1: "." stays; 2 (or any
// other value): the locale's decimal separator. The text is formatted with
// "." (C locale), so "the locale's" is localeDecimal put in its place.
std::string applyExportDecimalSeparator(const std::string& text, int setting, char localeDecimal = '.');

// "dd/mm/yyyy;hh:nn:ss" and "yyyymmddhhnnss" of the present local time.
std::string exportDateTime();
std::string exportTimeStamp();

// Free bytes for the user and total bytes of the disk holding folder; false
// when the query fails.
using FreeSpaceQuery = std::function<bool(const std::string& folder, uint64_t& freeBytes, uint64_t& totalBytes)>;
// statvfs of the folder (or of its nearest existing parent).
bool statFreeSpace(const std::string& folder, uint64_t& freeBytes, uint64_t& totalBytes);
// Free space at least percent of the disk size; false when the query fails.
bool hasEnoughDiskSpace(const std::string& folder, int percent, const FreeSpaceQuery& query = statFreeSpace);

// The folder a file name lies in ("." for a bare name).
std::string folderOf(const std::string& path);

// Checks the disk, then writes the text whole (temporary and rename):
// kWritten, kNoDiskSpace or kNotCreated.
int writeExportFile(const std::string& path, const std::string& text, int minFreeDiskPercent,
                    const FreeSpaceQuery& query = statFreeSpace);

// "<folder><name><ext>_partial<ext>": the partial copy of a slow sweep.
std::string partialName(const std::string& path);

// A name part built into a file name: '/' and NUL removed.
std::string plainNamePart(const std::string& s);

}  // namespace exportfile
