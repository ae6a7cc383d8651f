// The credential, LED and template buttons of the settings dialog's device
// pages, against boards on in-process console ports and a template model's
// listing object.
#include "settings/mainsettings_frame.h"
#include "gui/settings/settingsconsolebuttons.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "settings/mainsettings.h"
#include "devices/activedevices.h"
#include "devices/consolecredentials.h"
#include "devices/plutoconsoles.h"
#include "peers/logcapture.h"
#include "peers/plutoboards.h"
#include "platform/prompt.h"
#include "gui/widgets/filedialog.h"
#include "gui/widgets/modal.h"
#include "support/testenv.h"
#include "gui/settings/settingsmodels.h"
#include "gui/forms/tfcred.h"
#include "gui/forms/tfpopmsg.h"
#include "gui/settings/tfsettings.h"

namespace {

// Fixture that wires a settings dialog to consoles on three in-process boards, with message boxes
// and modal windows answered by script. A test sets the answers, calls a button handler directly,
// then reads what reached the live settings, the boards or the boxes. The consoles work on boards,
// cipher, live and devices, so they are declared after these and destroyed before them.
struct Buttons : ::testing::Test {
  mvtest::PlutoBoards boards{3};
  CredentialCipher cipher{(mvtest::freshDir("key") / "credential.key").string()};
  MainSettings live{};
  ActiveDevices devices;
  std::unique_ptr<PlutoConsoles> consoles;
  std::unique_ptr<TfSettings> dlg;
  ScriptedPrompt boxes;
  // What the credential window showed and what the "user" types into it.
  std::vector<std::string> credCaptions;
  std::string typeUser, typePw;
  // What the credential window returns; a test sets it to Rejected to play a cancel.
  int credResult = QDialog::Accepted;

  void SetUp() override {
    // The default login, which the LED test relies on as long as device 2 has no credentials of
    // its own.
    live.frame().ConsoleUser = "root";
    live.frame().ConsolePw = "pw-board";
    live.frame().sdrdevModel = 20;
    consoles = std::make_unique<PlutoConsoles>(boards.lister, cipher, live, devices);
    consoles->tickMs = 1;
    FCred = new TFCred();
    FPopMsg = new TFPopMsg();
    dlg = std::make_unique<TfSettings>();
    dlg->attach(live, LibraryFlags{}, "/nonexistent/");
    dlg->consoleButtons->attach(consoles.get());
    // Stands in for the user, so that no modal window waits for input. The fields are read when
    // the window opens, so a test may change them between clicks. A dialog other than FCred is
    // rejected.
    modal::setAnswerer([this](QDialog& d) {
      if (&d != FCred) return int(QDialog::Rejected);
      credCaptions.push_back(d.windowTitle().toStdString());
      FCred->EUser->setText(QString::fromStdString(typeUser));
      FCred->EPw->setText(QString::fromStdString(typePw));
      return credResult;
    });
  }
  void TearDown() override {
    // The answerers go first: this one captures the fixture, and the one for file dialogs may
    // capture locals of a test body that has already ended. The dialog is then destroyed while the
    // consoles attached to its buttons still exist.
    modal::setAnswerer(nullptr);
    filedialog::setAnswerer(nullptr);
    dlg.reset();
    delete FCred;
    delete FPopMsg;
    FCred = nullptr;
    FPopMsg = nullptr;
  }
  DeviceConsoleButtons& b() { return *dlg->consoleButtons; }
  // Makes text the only entry of device n's unit list. Qt selects the first item added to an empty
  // combo box, so no index has to be set. Device 1's box has no suffix, the others end in _2 and
  // _3.
  void chooseUnit(int n, const std::string& text) {
    auto* c = dlg->findChild<QComboBox*>(QString("CBSDRDevices") + (n == 1 ? "" : n == 2 ? "_2" : "_3"));
    c->clear();
    c->addItem(QString::fromStdString(text));
  }
};

}  // namespace

TEST_F(Buttons, CredentialsAreStoredEncipheredAtOnceAndTheWindowIsCleared) {
  struct Case {
    int device;
    void (DeviceConsoleButtons::*handler)();
    // Picks the radio button set before the click. Device 1 is listed twice because its caption
    // depends on it: "RX/TX" for a single device, "RX" with three.
    bool single;
    const char* caption;
  };
  const Case cases[] = {{1, &DeviceConsoleButtons::BSetCredential_1Click, true, "Set credential for RX/TX device"},
                        {1, &DeviceConsoleButtons::BSetCredential_1Click, false, "Set credential for RX device"},
                        {2, &DeviceConsoleButtons::BSetCredential_2Click, false, "Set credential for TX device"},
                        {3, &DeviceConsoleButtons::BSetCredential_3Click, false, "Set credential for RX 2 device"}};
  for (const Case& c : cases) {
    dlg->findChild<QRadioButton*>(c.single ? "RBSingleDevice" : "RBThreeDevices")->setChecked(true);
    typeUser = "user" + std::to_string(c.device);
    typePw = "secret" + std::to_string(c.device);
    // Emptied for each case, so the comparison below also proves that one click opens exactly one
    // window.
    credCaptions.clear();
    (b().*c.handler)();
    EXPECT_EQ(credCaptions, std::vector<std::string>{c.caption});
    std::string u, p;
    // Reads the pair back through the cipher; for device 2 this must give "user2" and "secret2"
    // again.
    consoles->credentialsOf(c.device, u, p);
    EXPECT_EQ(u, typeUser);
    EXPECT_EQ(p, typePw);
    // Taken from the live settings without closing or accepting the dialog, which shows that the
    // click itself stores.
    const std::string& stored = c.device == 1   ? live.frame().ConsolePwC_1
                                : c.device == 2 ? live.frame().ConsolePwC_2
                                                : live.frame().ConsolePwC_3;
    EXPECT_EQ(stored.find(typePw), std::string::npos);
    // FCred outlives the click, so text left in it would still be there at the next opening.
    EXPECT_TRUE(FCred->EUser->text().isEmpty());
    EXPECT_TRUE(FCred->EPw->text().isEmpty());
  }
  // Cancel changes nothing, and leaves nothing typed behind either.
  const MainSettings before = live;
  // Device 2 still holds "user2" and "secret2" from the loop, so a pair stored despite the cancel
  // would differ from the copy.
  typeUser = "other";
  typePw = "other-secret";
  credResult = QDialog::Rejected;
  b().BSetCredential_2Click();
  EXPECT_EQ(live.frame().ConsoleUserC_2, before.frame().ConsoleUserC_2);
  EXPECT_EQ(live.frame().ConsolePwC_2, before.frame().ConsolePwC_2);
  EXPECT_TRUE(FCred->EPw->text().isEmpty());
}

TEST_F(Buttons, LedCaptionChangesOnlyWhenTheLedWasSwitched) {
  // The button array counts from 0, devices from 1: index 1 is device 2.
  QPushButton* led = b().BLED[1];
  EXPECT_EQ(led->text(), "LED On");
  // A unit of no attached board: nothing switched, the caption stays.
  chooseUnit(2, "ADALM-PLUTO, SN=0000");
  b().BLED2Click();
  EXPECT_EQ(led->text(), "LED On");
  // Board 1's unit with the default login.
  chooseUnit(2, "ADALM-PLUTO, SN=" + mvtest::PlutoBoards::serialOf(1));
  b().BLED2Click();
  EXPECT_EQ(led->text(), "LED Off");
  // Device 2's own (wrong) credentials now: the switch fails, the caption stays.
  consoles->storeCredentials(2, "root", "wrong");
  b().BLED2Click();
  EXPECT_EQ(led->text(), "LED Off");
  consoles->storeCredentials(2, "root", "pw-board");
  b().BLED2Click();
  EXPECT_EQ(led->text(), "LED On");
  // Four clicks were made but only two may have reached the LED: the unknown unit and the wrong
  // password must leave no command here. Other commands sent to the board are filtered out.
  std::vector<std::string> leds;
  for (const std::string& c : boards.shell(1).commands())
    if (c.find("leds") != std::string::npos) leds.push_back(c);
  EXPECT_EQ(leds, (std::vector<std::string>{"echo 1 > /sys/class/leds/led0:green/invert",
                                            "echo 0 > /sys/class/leds/led0:green/invert"}));
  // A failed switch is silent: no message box, just the unchanged caption.
  EXPECT_TRUE(boxes.asked().empty());
}

TEST_F(Buttons, TemplateImportAndExportOfATemplateModel) {
  auto* model = dlg->findChild<QComboBox*>("CBSDRModel_2");
  model->addItem(QString::fromStdString(modelNameOfIndex(46)));
  model->setCurrentIndex(model->count() - 1);
  // Creates the listing object for the model just selected; the template buttons work on it.
  dlg->queryDevice(2);
  ASSERT_NE(dlg->listingObject(2), nullptr);
  // isHidden is asked instead of isVisible, since children of a dialog that was never shown are
  // not visible in any case.
  EXPECT_FALSE(b().BLoadCustomTemplate[1]->isHidden());
  EXPECT_FALSE(b().BSetCredential[1]->isEnabled());
  EXPECT_TRUE(b().BLoadCustomTemplate[0]->isHidden());  // device 1 has no template model

  const auto dir = mvtest::freshDir("tpl");
  // One entry is used up per file dialog, and nullopt means cancelled. front() needs an entry, so
  // each click that opens a dialog must have its answer queued beforehand.
  std::vector<std::optional<std::string>> answers;
  filedialog::setAnswerer([&](bool, const QString&) {
    auto a = answers.front();
    answers.erase(answers.begin());
    return a;
  });
  mvtest::LogCapture log(100);
  // A file that does not exist: the device's reason, logged and shown.
  const std::string missing = (dir / "missing.ini").string();
  answers = {missing};
  b().BLoadCustomTemplate_2Click();
  const std::string error = "File " + missing + " not exist, loading " + missing + " (Error -1)";
  ASSERT_EQ(boxes.asked().size(), 1u);
  EXPECT_EQ(boxes.asked()[0].caption, "Error");
  EXPECT_EQ(boxes.asked()[0].text, error);
  EXPECT_TRUE(log.has(">>>> " + error + "(Load custom template error)"));

  // A valid template.
  const std::string good = (dir / "pll.ini").string();
  mvtest::writeFile(good,
                    "[CUSTOMGPIBPLL]\nDeviceAddr=12\nMINFREQTX=1000000\nMAXFREQTX=2000000000\nXO_FREQUENCY=10000000\n"
                    "MINTXATT=-100\nMAXTXATT=0\nTXATTNSTEP=0.5\nREFTXPWR=10\nCmdCWON=RF ON\nCmdCWOFF=RF OFF\n"
                    "CmdDefSetPwrOut=POW %PWRDBMDEC% DBM\nCmdDefSetVFO=FREQ %FREQMHZDEC% MHZ\n");
  answers = {good};
  b().BLoadCustomTemplate_2Click();
  // The list of boxes grows through the whole test, so indices continue: 0 is the load error, 1
  // this success, 2 and 3 the declined export, 4 the accepted overwrite, 5 the failed write.
  ASSERT_EQ(boxes.asked().size(), 2u);
  EXPECT_EQ(boxes.asked()[1].caption, "Load template");
  EXPECT_EQ(boxes.asked()[1].text, "The template " + good + " was succesfully loaded");

  // Export over an existing file answered No: nothing is written.
  const std::string existing = (dir / "out.ini").string();
  mvtest::writeFile(existing, "keep");
  // Queued before the click, because the handler asks while it runs.
  boxes.push(PromptAnswer::No);
  answers = {existing};
  b().BExportCustomTemplate_2Click();
  ASSERT_EQ(boxes.asked().size(), 4u);
  EXPECT_EQ(boxes.asked()[2].text, "File " + existing + " already exists. Do you want to overwrite it?");
  EXPECT_EQ(boxes.asked()[3].caption, "Warning");
  EXPECT_EQ(boxes.asked()[3].text, "Export to a file canceled");
  EXPECT_EQ(mvtest::readFile(existing), "keep");
  // Yes: the template is written.
  boxes.push(PromptAnswer::Yes);
  answers = {existing};
  b().BExportCustomTemplate_2Click();
  // Only the overwrite question was added; a successful export shows no box of its own.
  EXPECT_EQ(boxes.asked().size(), 5u);
  // This command comes from the template loaded above, so finding it proves that "keep" was
  // replaced by the loaded data.
  EXPECT_NE(mvtest::readFile(existing).find("FREQ %FREQMHZDEC% MHZ"), std::string::npos);
  // A file that cannot be written (its folder is a file).
  const std::string blocked = (dir / "pll.ini" / "out.ini").string();
  answers = {blocked};
  b().BExportCustomTemplate_2Click();
  // One box only: the target does not exist, so no overwrite question precedes the error.
  ASSERT_EQ(boxes.asked().size(), 6u);
  EXPECT_EQ(boxes.asked()[5].text, "Error -3 exporting " + blocked);
  // Cancelled file dialogs do nothing.
  answers = {std::nullopt, std::nullopt};
  b().BLoadCustomTemplate_2Click();
  b().BExportCustomTemplate_2Click();
  EXPECT_EQ(boxes.asked().size(), 6u);
}
