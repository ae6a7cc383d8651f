// Calibration kits: the table, its CPVNA file and what reaches the VNA
// processor. The user's default file must never be lost to a file the load
// refused.
#include "settings/mainsettings_tsa.h"
#include "netan/calkit.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "settings/mainsettings.h"
#include "dsp/vnaproc.h"
#include "platform/prompt.h"
#include "support/commalocale.h"
#include "support/testenv.h"

namespace {

namespace fs = std::filesystem;
using cplx = std::complex<double>;

struct KitRig {
  KitRig() {
    dir = fs::temp_directory_path() / ("mv_calkit_" + std::to_string(::getpid()) + "_" + std::to_string(++serial));
    fs::create_directories(dir);
    s.CPVNATableFile = path("CPVNATable.tbl");
    kit.attachProcessor(&proc);
    kit.log = [this](const std::string& t, const std::string& d, int) { logged.push_back(t + d); };
  }
  ~KitRig() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::string path(const std::string& name) const { return (dir / name).string(); }
  std::string write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
    return path(name);
  }
  static std::string read(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // A row: label and (field, value) pairs.
  void add(const std::string& label, std::initializer_list<std::pair<int, double>> values) {
    RecordTable& t = *kit.CPVNATable;
    t.append();
    t.setValue(kitfld::Label, label);
    for (const auto& [f, v] : values) t.setValue(f, v);
    ASSERT_TRUE(t.post());
  }
  std::vector<std::string> labels() const {
    std::vector<std::string> out;
    RecordTable& c = *kit.CPVNATableClone;
    for (int i = 0; i < c.recordCount(); ++i) {
      c.moveTo(i);
      out.push_back(fieldAsText(c.value(kitfld::Label)).value_or("<null>"));
    }
    return out;
  }

  static inline int serial = 0;
  fs::path dir;
  MainSettings s;
  VNAProc proc{2, 50.0, true};
  CalKit kit{s};
  std::vector<std::string> logged;
};

// The models of the three standards agree at a few frequencies.
void expectSameModels(const VNAProc& got, const VNAProc& want) {
  for (double f : {1e6, 100e6, 1e9, 3e9}) {
    for (auto m : {&VNAProc::openModel, &VNAProc::shortModel, &VNAProc::loadModel}) {
      const cplx g = (got.*m)(f), w = (want.*m)(f);
      EXPECT_NEAR(g.real(), w.real(), 1e-12) << f;
      EXPECT_NEAR(g.imag(), w.imag(), 1e-12) << f;
    }
  }
}

const std::string kHeader = "CPVNA;16/12/2026;10:20:30;1\r\n";

TEST(CalKit, ARowReachesTheProcessorInItsOwnOrder) {
  KitRig r;
  // A different value in every field: any two swapped change a model.
  using namespace kitfld;
  r.add("kit", {{C0, 11}, {C1, 12}, {C2, 13}, {C3, 14}, {ODelay, 15}, {OLoss, 1.6e9}, {OZo, 47},
                {L0, 18}, {L1, 19}, {L2, 20}, {L3, 21}, {SDelay, 22}, {SLoss, 2.3e9}, {SZo, 52},
                {LDelay, 25}, {LC, 26}, {LL, 27}, {LR, 48}});
  VNAProc want(2, 50.0, true);
  want.setCalKit(11, 12, 13, 14, 26, 18, 19, 20, 21, 27, 15, 22, 25, 0.0, 47, 52, 1.6e9, 2.3e9, 48);
  expectSameModels(r.proc, want);
}

TEST(CalKit, NullsAndZerosGiveTheProcessorItsDefaults) {
  KitRig r;
  // A kit in use first, so that a row that changed nothing would show.
  r.add("first", {{kitfld::C0, 80}, {kitfld::LR, 75}, {kitfld::LC, 30}, {kitfld::LDelay, 40}});
  // A 15-field row: no load standard at all; all capacitance terms zero.
  const std::string file = r.write("old.tbl", kHeader + "old;0;0;0;0;3;0;0;0;0;0;0;2;0;0\r\n");
  std::string error;
  ASSERT_TRUE(r.kit.loadVNACalParams(file, error)) << error;
  ASSERT_EQ(r.labels(), std::vector<std::string>{"old"});
  EXPECT_TRUE(isNull(r.kit.CPVNATable->value(kitfld::LR)));
  EXPECT_TRUE(isNull(r.kit.CPVNATable->value(kitfld::LDelay)));
  // LR 0 -> 50 ohm: a perfect load; C0..C3 all 0 -> C0 50 fF.
  VNAProc want(2, 50.0, true);
  want.setCalKit(50, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 2, 0, 0, 0, 0, 0, 0, 50);
  expectSameModels(r.proc, want);
  EXPECT_EQ(r.proc.loadModel(1e9), cplx(0, 0));
}

TEST(CalKit, WrittenFileReadsBackTheSameRows) {
  KitRig a;
  using namespace kitfld;
  a.add("Kit A", {{C0, 49.433}, {C1, -310.13}, {C2, 23.17}, {C3, -0.1597}, {ODelay, 29.243}, {OZo, 50},
                  {L0, 2.077}, {L1, -108.5}, {SDelay, 31.785}, {LR, 50}});
  a.add("", {{LC, 0.5}, {LL, 12.25}});
  // Null everywhere but the label's place.
  RecordTable& t = *a.kit.CPVNATable;
  t.append();
  ASSERT_TRUE(t.post());
  ASSERT_TRUE(t.moveTo(0));
  std::string error;
  ASSERT_TRUE(a.kit.saveVNACalParams(a.path("out.tbl"), error)) << error;
  const std::string text = KitRig::read(a.path("out.tbl"));
  EXPECT_TRUE(std::regex_search(text, std::regex("^CPVNA;\\d\\d/\\d\\d/\\d{4};\\d\\d:\\d\\d:\\d\\d;3\r\n")));
  EXPECT_NE(text.find("\r\nKit A;49.433000;-310.130000;23.170000;-0.159700;29.243000;0.000000;50.000000;2.077000;"
                      "-108.500000;0.000000;0.000000;31.785000;0.000000;0.000000;0.000000;0.000000;0.000000;"
                      "50.000000\r\n"),
            std::string::npos)
      << text;
  // The save walked its own cursor: the kit in use is still the first row.
  EXPECT_EQ(t.recNo(), 0);

  KitRig b;
  ASSERT_TRUE(b.kit.loadVNACalParams(a.path("out.tbl"), error)) << error;
  EXPECT_EQ(b.labels(), (std::vector<std::string>{"Kit A", "", ""}));
  ASSERT_TRUE(b.kit.saveVNACalParams(b.path("again.tbl"), error));
  const auto body = [](const std::string& f) { return f.substr(f.find("\r\n")); };
  EXPECT_EQ(body(KitRig::read(b.path("again.tbl"))), body(text));
  // The same file saved by an editor that puts a byte-order mark first.
  KitRig c;
  mvtest::writeFile(c.path("bom.tbl"), "\xEF\xBB\xBF" + text);
  ASSERT_TRUE(c.kit.loadVNACalParams(c.path("bom.tbl"), error)) << error;
  EXPECT_EQ(c.labels(), b.labels());
  // Loading leaves the last row read in use and nothing to ask about on import.
  EXPECT_EQ(b.kit.CPVNATable->recNo(), 2);
  EXPECT_FALSE(b.kit.calKitModified);
  EXPECT_TRUE(b.kit.calKitAutoSave);
}

TEST(CalKit, ReadsCommaAndPointDecimalsOnAnyLocale) {
  const std::string text = kHeader +
                           "comma;1,5;0;0;0;2,25;0;0;0;0;0;0;0;0;0;0;0;0;75,5\r\n"
                           "point;1.5;0;0;0;2.25;0;0;0;0;0;0;0;0;0;0;0;0;75.5\r\n";
  auto check = [&text](const char* locale) {
    KitRig r;
    std::string error;
    ASSERT_TRUE(r.kit.loadVNACalParams(r.write("k.tbl", text), error)) << locale << error;
    RecordTable& c = *r.kit.CPVNATableClone;
    for (int i = 0; i < 2; ++i) {
      c.moveTo(i);
      EXPECT_EQ(fieldAsDouble(c.value(kitfld::C0)), 1.5) << locale;
      EXPECT_EQ(fieldAsDouble(c.value(kitfld::ODelay)), 2.25) << locale;
      EXPECT_EQ(fieldAsDouble(c.value(kitfld::LR)), 75.5) << locale;
    }
    // Written back with points whatever the locale.
    ASSERT_TRUE(r.kit.saveVNACalParams(r.path("w.tbl"), error));
    EXPECT_NE(KitRig::read(r.path("w.tbl")).find(";1.500000;"), std::string::npos) << locale;
  };
  check("C");
  mvtest::CommaLocale comma;
  if (!comma.active()) GTEST_SKIP() << "no decimal-comma locale";
  check("decimal comma");
}

TEST(CalKit, ShortLinesAreSkippedAndPartialLoadStandardsKeepTheirFields) {
  KitRig r;
  std::string error;
  const std::string text = kHeader +
                           "fourteen;1;2;3;4;5;6;7;8;9;10;11;12;13\r\n"
                           "\r\n"
                           "sixteen;1;2;3;4;5;6;7;8;9;10;11;12;13;14;15\r\n";
  ASSERT_TRUE(r.kit.loadVNACalParams(r.write("k.tbl", text), error)) << error;
  EXPECT_EQ(r.labels(), std::vector<std::string>{"sixteen"});
  const RecordTable& t = *r.kit.CPVNATable;
  EXPECT_EQ(fieldAsDouble(t.value(kitfld::SZo)), 14.0);
  EXPECT_EQ(fieldAsDouble(t.value(kitfld::LDelay)), 15.0);
  EXPECT_TRUE(isNull(t.value(kitfld::LC)));
  EXPECT_TRUE(isNull(t.value(kitfld::LR)));
  ASSERT_EQ(r.logged.size(), 1u);
}

TEST(CalKit, ARefusedFileChangesNeitherTheTableNorItsFlags) {
  struct Case {
    const char* what;
    const char* text;  // nullptr: no file at all
  } cases[] = {
      {"no file", nullptr},
      {"empty file", ""},
      {"wrong tag", "CPVNB;16/12/2026;10:20:30;1\r\nk;1;0;0;0;0;0;0;0;0;0;0;0;0;0\r\n"},
      {"header with two fields", "CPVNA;1\r\nk;1;0;0;0;0;0;0;0;0;0;0;0;0;0\r\n"},
      {"a number that does not convert in the second row",
       "CPVNA;16/12/2026;10:20:30;2\r\nk;1;0;0;0;0;0;0;0;0;0;0;0;0;0\r\nm;1;0;x;0;0;0;0;0;0;0;0;0;0;0\r\n"},
      {"an infinite number", "CPVNA;d;t;1\r\nk;1e400;0;0;0;0;0;0;0;0;0;0;0;0;0\r\n"},
      {"an empty number", "CPVNA;d;t;1\r\nk;;0;0;0;0;0;0;0;0;0;0;0;0;0\r\n"},
  };
  for (const Case& c : cases) {
    KitRig r;
    r.add("mine", {{kitfld::C0, 7}});
    r.kit.calKitModified = false;
    r.kit.calKitAutoSave = false;
    const std::string file = c.text ? r.write("bad.tbl", c.text) : r.path("none.tbl");
    std::string error;
    EXPECT_FALSE(r.kit.loadVNACalParams(file, error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
    EXPECT_EQ(r.labels(), std::vector<std::string>{"mine"}) << c.what;
    EXPECT_FALSE(r.kit.calKitAutoSave) << c.what;
    EXPECT_FALSE(r.kit.calKitModified) << c.what;
  }
}

TEST(CalKit, AFailedPowerOnLoadKeepsTheUsersFileThroughPowerOff) {
  KitRig r;
  const std::string mine = kHeader + "mine;1;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;x50\r\n";
  r.write("CPVNATable.tbl", mine);
  // Even with a save pending from the last run (its write had failed).
  r.kit.calKitAutoSave = true;
  r.kit.loadOnPowerOn();
  EXPECT_TRUE(r.kit.CPVNATable->isEmpty());
  EXPECT_FALSE(r.kit.calKitAutoSave);
  ASSERT_FALSE(r.logged.empty());
  EXPECT_EQ(r.logged[0], "Unable to load " + r.s.CPVNATableFile);
  r.kit.saveOnPowerOff();
  EXPECT_EQ(KitRig::read(r.s.CPVNATableFile), mine);
}

TEST(CalKit, PowerCyclesSaveWhatWasPostedAndSelectTheRememberedKit) {
  KitRig r;
  // No default file: the rows of the last run go, and nothing is written.
  r.add("x", {});
  r.kit.calKitAutoSave = false;
  r.kit.loadOnPowerOn();
  EXPECT_TRUE(r.kit.CPVNATable->isEmpty());
  r.kit.saveOnPowerOff();
  EXPECT_FALSE(fs::exists(r.s.CPVNATableFile));

  r.write("CPVNATable.tbl", "CPVNA;16/12/2026;10:20:30;3\r\n"
                            "Alpha;1;0;0;0;0;0;0;0;0;0;0;0;0;0\r\n"
                            "Beta;2;0;0;0;0;0;0;0;0;0;0;0;0;0\r\n"
                            "Gamma;3;0;0;0;0;0;0;0;0;0;0;0;0;0\r\n");
  r.s.tsa().NameCPVNASelected = "bETA";
  r.kit.loadOnPowerOn();
  EXPECT_EQ(r.kit.currentLabel(), "Beta");
  VNAProc beta(2, 50.0, true);
  beta.setCalKit(2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  expectSameModels(r.proc, beta);

  // The user moves to Gamma and deletes everything: power-off remembers
  // nothing new (no rows) and writes the header alone.
  r.kit.CPVNATable->moveTo(2);
  r.kit.rememberVNACalKitLabel();
  EXPECT_EQ(r.s.tsa().NameCPVNASelected, "Gamma");
  ScriptedPrompt answers({PromptAnswer::Yes});
  r.kit.deleteAllVNACalParams();
  r.kit.saveOnPowerOff();
  EXPECT_EQ(r.s.tsa().NameCPVNASelected, "Gamma");
  EXPECT_TRUE(std::regex_match(KitRig::read(r.s.CPVNATableFile), std::regex("CPVNA;[^;]+;[^;]+;0\r\n")));
  EXPECT_FALSE(r.kit.calKitAutoSave);

  // A label no row carries leaves the last row read in use.
  r.write("CPVNATable.tbl", "CPVNA;d;t;2\r\nA;1;0;0;0;0;0;0;0;0;0;0;0;0;0\r\nB;2;0;0;0;0;0;0;0;0;0;0;0;0;0\r\n");
  r.s.tsa().NameCPVNASelected = "nothing";
  r.kit.loadOnPowerOn();
  EXPECT_EQ(r.kit.currentLabel(), "B");
}

TEST(CalKit, LabelsThatWouldBreakTheFileAreMendedByTheWriter) {
  KitRig r;
  r.add("a;b\r\nc", {{kitfld::LR, 50}});
  std::string error;
  ASSERT_TRUE(r.kit.saveVNACalParams(r.path("k.tbl"), error));
  const std::string text = KitRig::read(r.path("k.tbl"));
  EXPECT_NE(text.find("\r\na,b  c;0.000000;"), std::string::npos) << text;
  KitRig b;
  ASSERT_TRUE(b.kit.loadVNACalParams(r.path("k.tbl"), error));
  EXPECT_EQ(b.labels(), std::vector<std::string>{"a,b  c"});
  EXPECT_EQ(fieldAsDouble(b.kit.CPVNATable->value(kitfld::LR)), 50.0);
}

TEST(CalKit, EditorButtonsAskBeforeTheyOverwriteOrDelete) {
  KitRig r;
  r.add("mine", {});
  const std::string existing = r.write("exists.tbl", "keep");

  {  // Overwrite refused: a warning, the file stays.
    ScriptedPrompt answers({PromptAnswer::No});
    EXPECT_FALSE(r.kit.exportVNACalParamsTo(existing));
    ASSERT_EQ(answers.asked().size(), 2u);
    EXPECT_EQ(answers.asked()[0].caption, "Save VNA parameters to a file");
    EXPECT_EQ(answers.asked()[0].text, "File " + existing + " already exists. Do you want to overwrite it?");
    EXPECT_EQ(answers.asked()[1].text, "Save VNA parameters to a file canceled");
    EXPECT_EQ(KitRig::read(existing), "keep");
    EXPECT_TRUE(r.kit.calKitModified);
  }
  {  // A row open in the editor: no export at all.
    ScriptedPrompt answers({PromptAnswer::Yes});
    r.kit.CPVNATable->edit();
    EXPECT_FALSE(r.kit.exportVNACalParamsTo(existing));
    EXPECT_TRUE(answers.asked().empty());
    r.kit.CPVNATable->cancel();
    EXPECT_TRUE(r.kit.exportVNACalParamsTo(existing));
    EXPECT_FALSE(r.kit.calKitModified);
  }
  {  // Import over unsaved rows asks; No keeps them.
    r.add("more", {});
    ScriptedPrompt answers({PromptAnswer::No});
    EXPECT_FALSE(r.kit.confirmImport());
    ASSERT_EQ(answers.asked().size(), 1u);
    EXPECT_EQ(answers.asked()[0].caption, "Load");
  }
  {  // A refused import says so and changes nothing.
    ScriptedPrompt answers;
    EXPECT_FALSE(r.kit.importVNACalParamsFrom(r.write("bad.tbl", "nonsense")));
    ASSERT_EQ(answers.asked().size(), 1u);
    EXPECT_EQ(r.labels(), (std::vector<std::string>{"mine", "more"}));
  }
  {  // Delete all: No keeps, Yes empties.
    ScriptedPrompt answers({PromptAnswer::No, PromptAnswer::Yes});
    r.kit.deleteAllVNACalParams();
    EXPECT_EQ(r.kit.CPVNATable->recordCount(), 2);
    r.kit.deleteAllVNACalParams();
    EXPECT_TRUE(r.kit.CPVNATable->isEmpty());
    EXPECT_EQ(answers.asked()[0].text, "Are you sure to delete all VNA calibration parameters?");
    EXPECT_FALSE(r.kit.calKitModified);
  }
}

}  // namespace
