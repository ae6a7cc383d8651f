/*
 * Compares the hardware table of README.md with deviceRegistry() in both directions. The text is
 * read whole and cut into rows that keep their line numbers, then each name is looked up among the
 * registered models and each registered model is counted in the table. The helpers report no
 * errors themselves: a missing file or table gives an empty list of rows, which the first
 * assertion of the test catches.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "devices/deviceregistry.h"

// The README's hardware table is what a user reads to learn whether a radio
// works: it must name every model the registration table offers, each once,
// in the row of its family (one row per driver class), and nothing else.

namespace {

struct TableRow {
  // Counted from 1, for the failure messages. Names in models keep their duplicates, so that a
  // model listed twice can be found.
  int line = 0;
  std::vector<std::string> models;
};

std::string readReadme() {
  std::ifstream in(MV_SOURCE_DIR "/README.md");
  std::stringstream text;
  // When the file cannot be opened nothing is copied, and the result is an empty string.
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> cells(const std::string& line) {
  std::vector<std::string> out;
  std::string cell;
  // Skips the leading bar. A cell is stored only when its closing bar comes: "|a|b|" gives a and
  // b, "|a|b" only a.
  for (size_t i = 1; i < line.size(); ++i) {
    if (line[i] == '|') {
      out.push_back(cell);
      cell.clear();
    } else {
      cell += line[i];
    }
  }
  return out;
}

// The rows of the first table under "## Supported hardware", with the names
// in backticks of its "Models" column.
std::vector<TableRow> hardwareTable(const std::string& readme) {
  std::vector<TableRow> rows;
  std::istringstream in(readme);
  std::string line;
  bool inSection = false;
  int modelsColumn = -1, number = 0;
  const std::regex quoted("`([^`]+)`");
  while (std::getline(in, line)) {
    ++number;
    // A "### " heading does not match, so subsections still belong to the section.
    if (line.rfind("## ", 0) == 0) {
      if (inSection) break;
      inSection = line == "## Supported hardware";
      continue;
    }
    if (!inSection || line.rfind("|", 0) != 0) {
      // Before the first row, other text is passed over and the search goes on.
      if (modelsColumn >= 0 && !rows.empty()) break;  // the table has ended
      continue;
    }
    const std::vector<std::string> c = cells(line);
    if (modelsColumn < 0) {
      for (size_t i = 0; i < c.size(); ++i)
        if (c[i].find("Models") != std::string::npos) modelsColumn = static_cast<int>(i);
      continue;
    }
    // Skips the rule under the header. A row that merely contains dashes is kept as long as it has
    // a name in backticks.
    if (line.find("---") != std::string::npos && line.find('`') == std::string::npos) continue;
    TableRow row;
    row.line = number;
    // A row with too few cells is kept without models, so the test reports it instead of losing
    // it.
    if (modelsColumn < static_cast<int>(c.size())) {
      const std::string& m = c[static_cast<size_t>(modelsColumn)];
      for (auto it = std::sregex_iterator(m.begin(), m.end(), quoted); it != std::sregex_iterator(); ++it)
        row.models.push_back((*it)[1]);
    }
    rows.push_back(row);
  }
  return rows;
}

}  // namespace

TEST(ReadmeHardware, TableNamesEveryRegisteredModelOnceInItsFamilyRow) {
  const std::vector<TableRow> rows = hardwareTable(readReadme());
  ASSERT_FALSE(rows.empty()) << "no table with a Models column under \"## Supported hardware\" in README.md";

  std::map<std::string, const DeviceRegistration*> registered;
  for (const DeviceRegistration& r : deviceRegistry()) registered[r.name] = &r;

  std::map<std::string, int> seen;
  std::map<DeviceClass, int> rowOfClass;
  for (const TableRow& row : rows) {
    SCOPED_TRACE("README.md line " + std::to_string(row.line));
    EXPECT_FALSE(row.models.empty()) << "a row without models in backticks";
    std::set<DeviceClass> classes;
    for (const std::string& name : row.models) {
      // Counted before the lookup, so a repeated name adds up across all rows.
      ++seen[name];
      const auto r = registered.find(name);
      if (r == registered.end()) {
        ADD_FAILURE() << "\"" << name << "\" is not a model of the registration table";
        continue;
      }
      classes.insert(r->second->deviceClass);
    }
    EXPECT_LE(classes.size(), 1u) << "one row holds models of several driver classes";
    for (DeviceClass c : classes) {
      // emplace keeps an existing entry, so at->second is the line where the family was first
      // seen.
      const auto [at, fresh] = rowOfClass.emplace(c, row.line);
      EXPECT_TRUE(fresh) << "a family of this row has its row at line " << at->second << " already";
    }
  }
  for (const DeviceRegistration& r : deviceRegistry()) {
    const int n = seen.count(r.name) ? seen[r.name] : 0;
    EXPECT_EQ(n, 1) << "model " << r.model << " \"" << r.name << "\" is named " << n << " times in the table";
  }
}
