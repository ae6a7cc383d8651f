#pragma once
// INI files with the semantics of the Windows profile functions:
//   - section and key names compare case-insensitively (the first spelling is kept);
//   - values are trimmed; a value written with leading or trailing blanks is
//     quoted, and one pair of enclosing quotes is removed on reading;
//   - CR LF and LF line ends are both read (LF is written);
//   - keys, comments and sections the program does not know are kept;
//   - numbers are read with "." or "," as the decimal separator and written with ".";
//   - the file is written atomically (temporary file, fsync, rename);
//   - a name or value the syntax cannot carry (a line break, a key with "="
//     or a leading ";" or "[", a section name with "]", blanks around a
//     name) is refused: the write returns false and logs why;
//   - lines that are neither blank, a comment, a section nor a key are kept
//     as they are and reported in problems() (load() logs them, once per
//     file and line).
// An IniFile holds the whole file in memory; updateFile() writes it back.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class IniFile {
 public:
  IniFile() = default;
  // Loads path (a missing or unreadable file gives an empty profile).
  explicit IniFile(std::string path);

  const std::string& path() const { return path_; }
  bool load(const std::string& path);
  void loadFromText(const std::string& text);

  bool sectionExists(const std::string& section) const;
  bool valueExists(const std::string& section, const std::string& key) const;
  // Raw (trimmed, unquoted) value, false when missing.
  bool get(const std::string& section, const std::string& key, std::string& value) const;

  std::string readString(const std::string& section, const std::string& key, const std::string& def) const;
  int readInteger(const std::string& section, const std::string& key, int def) const;
  double readFloat(const std::string& section, const std::string& key, double def) const;
  bool readBool(const std::string& section, const std::string& key, bool def) const;

  // False (nothing written) for a section, key or value the file cannot carry.
  bool writeString(const std::string& section, const std::string& key, const std::string& value);
  bool writeInteger(const std::string& section, const std::string& key, int value);
  // A value that is not finite is not written (false; the key stays as it was).
  bool writeFloat(const std::string& section, const std::string& key, double value);
  bool writeBool(const std::string& section, const std::string& key, bool value);

  void deleteKey(const std::string& section, const std::string& key);
  void eraseSection(const std::string& section);

  std::vector<std::string> sections() const;
  std::vector<std::string> keys(const std::string& section) const;

  std::string text() const;
  // Writes the profile to its file; false when that failed (the old file stays).
  bool updateFile() const;
  bool modified() const { return modified_; }
  // Why the last load found a file but read nothing of it ("<path> is not a
  // regular file", "<path> is neither UTF-8 nor UTF-16 text"); empty when it
  // loaded or no file was there. A file named here must not be overwritten
  // from this profile: what it holds was never read.
  const std::string& loadError() const { return loadError_; }
  // The malformed lines of the last load: "line <n>: <why>: <line>".
  const std::vector<std::string>& problems() const { return problems_; }
  // Why the file cannot carry that section, key or value; "" when it can.
  static std::string unwritable(const std::string& section, const std::string& key, const std::string& value);

  // Shortest text that reads back as the same double, with "." as separator.
  static std::string formatDouble(double v);
  // Integer text as the profile functions accept it: decimal, "0x"/"$" hex.
  static bool parseInteger(const std::string& text, int& value);

 private:
  struct Line {
    std::string key;   // empty: a comment or blank line kept as raw
    std::string value;
    std::string raw;
  };
  // Sections and keys are found through indexes by their lower-case name,
  // so reading a file of n sections, or n lookups, costs O(n), not O(n^2).
  struct Section {
    std::string name;
    std::vector<Line> lines;
    bool headerless = false;  // lines before the first section header
    std::unordered_map<std::string, size_t> keyIndex;  // lower-case key -> position in lines
    void reindex();
  };
  const Section* findSection(const std::string& name) const;
  Section* findSection(const std::string& name);
  Section& addSection(const std::string& name, bool headerless);
  const Line* findLine(const Section& s, const std::string& key) const;
  void reindex();

  std::string path_;
  std::vector<Section> sections_;
  std::unordered_map<std::string, size_t> sectionIndex_;  // lower-case name -> position in sections_
  std::vector<std::string> problems_;
  std::string loadError_;
  mutable bool modified_ = false;
};
