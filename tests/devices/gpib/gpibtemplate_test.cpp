/*
 * Follows custom GPIB templates from validation through import and export to the device that uses
 * them, then checks the fixed data each model reports. Validation works on plain GPIBTemplate
 * values that start out valid and receive one change per row. Import and export run on a GpibRig,
 * where the device's fields show what an import did and a rebuilt device shows what was stored.
 * The last test builds devices straight from a DeviceContext and never connects them. Rig and last
 * test use the same configuration number, and both set up a BoardConfiguration before the first
 * device is built.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "devices/gpib/gpibrig.h"

using mvtest::Keys;

namespace {

// Starting point for the model 46 rows. Fields not set here keep their constructor defaults, which
// the "valid synthesizer" row shows to be acceptable, so a refusal in another row comes from that
// row's change.
GPIBTemplate validSynthesizer() {
  GPIBTemplate t;
  t.DeviceAddr = 12;
  t.MINFREQTX = 1'000'000;
  t.MAXFREQTX = 2'000'000'000;
  t.XO_FREQUENCY = 10'000'000;
  t.MINTXATT = -100;
  t.MAXTXATT = 0;
  t.CmdDefSetPwrOut = "POW %PWRDBMDEC%";
  t.CmdDefSetVFO = "FREQ %FREQHZ%";
  return t;
}

// Counterpart for model 45: it needs receive limits and a read command, but no reference clock,
// level limits or level and frequency commands.
GPIBTemplate validPowerMeter() {
  GPIBTemplate t;
  t.DeviceAddr = 13;
  t.MINFREQRX = 1'000'000;
  t.MAXFREQRX = 18'000'000'000.0;
  t.CmdReadPwr = "MEAS?";
  return t;
}

// Copies the stream buffer whole, so line ends survive for the searches that look for "\n" before
// a key. A file that cannot be opened gives an empty string.
std::string fileText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

// A code has a meaning only together with the model: -5 is the reading count for the power meter
// but the TX limits for the synthesizer, and -6 is the RX limits or the reference. The "never
// imported" row has several unusable fields at once and shows that the address is judged first.
TEST(GpibTemplate, ValidationRefusesInTheSpecifiedOrder) {
  struct Case {
    const char* what;
    int model;
    std::function<void(GPIBTemplate&)> change;
    int code;
    // Null means that the wording is not compared; a refusal must still give some text.
    const char* message;
  };
  // Status masks must fit in one byte, so -1, 256 and 300 are refused. The NUL row passes the
  // length 6 explicitly, because a string built from the bare literal would end before the NUL and
  // the row would test nothing.
  const Case cases[] = {
      {"valid synthesizer", 46, [](GPIBTemplate&) {}, 0, ""},
      {"valid power meter", 45, [](GPIBTemplate&) {}, 0, ""},
      {"never imported", 46, [](GPIBTemplate& t) { t = GPIBTemplate(); }, -3, "Invalid DeviceAddr -2 specified"},
      {"address 30", 45, [](GPIBTemplate& t) { t.DeviceAddr = 30; }, -3, "Invalid DeviceAddr 30 specified"},
      {"ready mask", 46, [](GPIBTemplate& t) { t.DeviceReadyStatusMask = 256; }, -4,
       "Invalid DeviceReadyStatusMask 256 specified"},
      {"oven mask", 45, [](GPIBTemplate& t) { t.OvenStatusMask = -1; }, -8, "Invalid OvenStatusMask -1 specified"},
      {"readings per point", 45, [](GPIBTemplate& t) { t.nreadsmeanTSA = 0; }, -5, "Invalid nreadsmean 0 specified"},
      {"RX limits", 45, [](GPIBTemplate& t) { t.MINFREQRX = 0; }, -6,
       "Wrong MINFREQRX/MAXFREQRX (0/18000000000) specified"},
      {"TX limits 1000 apart", 46,
       [](GPIBTemplate& t) {
         // The limits must lie more than 1000 Hz apart: a difference of exactly 1000 is refused,
         // and the next row passes with 1001.
         t.MINFREQTX = 1'000'000;
         t.MAXFREQTX = 1'001'000;
       },
       -5, "Wrong MINFREQTX/MAXFREQTX (1000000/1001000) specified"},
      {"TX limits 1001 apart", 46,
       [](GPIBTemplate& t) {
         t.MINFREQTX = 1'000'000;
         t.MAXFREQTX = 1'001'001;
       },
       0, ""},
      {"reference", 46, [](GPIBTemplate& t) { t.XO_FREQUENCY = 0; }, -6, "Invalid XO_FREQUENCY 0 specified"},
      {"level limits", 46, [](GPIBTemplate& t) { t.MINTXATT = 0; }, -7,
       "Wrong MINTXATT/MAXTXATT (0.000000/0.000000) specified"},
      {"lock mask", 46, [](GPIBTemplate& t) { t.PhaseLockedStatusMask = 300; }, -9,
       "Invalid PhaseLockedStatusMask 300 specified"},
      {"no level command", 46, [](GPIBTemplate& t) { t.CmdDefSetPwrOut.clear(); }, -10,
       "The CmdDefSetPwrOut must be specified"},
      {"no frequency command", 46, [](GPIBTemplate& t) { t.CmdDefSetVFO.clear(); }, -11,
       "The CmdDefSetVFO must be specified"},
      // What the controller would take as its own command or as two lines.
      {"controller command", 46, [](GPIBTemplate& t) { t.CmdCWON = "++savecfg 1"; }, -12,
       "Invalid CmdCWON specified: a command may not hold CR, LF, NUL or ESC nor begin with \"++\""},
      {"controller command after blanks", 45, [](GPIBTemplate& t) { t.CmdInit = "  ++addr 3"; }, -12, nullptr},
      {"embedded CR", 46, [](GPIBTemplate& t) { t.CmdDefSetVFO = "FREQ %FREQHZ%\r++savecfg"; }, -12, nullptr},
      {"embedded LF", 45, [](GPIBTemplate& t) { t.CmdReadPwr = "MEAS?\nRST"; }, -12, nullptr},
      {"embedded NUL", 45, [](GPIBTemplate& t) { t.CmdGetError = std::string("ERR?\0X", 6); }, -12, nullptr},
      {"escape", 46, [](GPIBTemplate& t) { t.CmdEndConn = "LOCAL\x1b"; }, -12, nullptr},
      {"a plus inside is fine", 46, [](GPIBTemplate& t) { t.CmdCWON = "OUTP ON;A++"; }, 0, ""},
      {"invalid expression", 45, [](GPIBTemplate& t) { t.RegEx2DecodeMessageReadPwr = "(-?[0-9"; }, -13, nullptr},
      {"catastrophic expression", 46, [](GPIBTemplate& t) { t.RegEx2MatchMessagePhaseLocked = "(a+)+$"; }, -13,
       "Invalid regular expression RegEx2MatchMessagePhaseLocked specified: it backtracks without bound"},
      {"usable expression", 45, [](GPIBTemplate& t) { t.RegEx2DecodeMessageReadPwr = "(?<=PWR )-?[0-9.]+"; }, 0, ""},
      {"wait too long", 46, [](GPIBTemplate& t) { t.timeoutPhaseLock = 60'001; }, -14,
       "Invalid timeoutPhaseLock 60001 specified (0..60000 ms)"},
      {"negative wait", 45, [](GPIBTemplate& t) { t.timeoutDeviceBusy = -1; }, -14, nullptr},
      {"busy-wait cycle", 46, [](GPIBTemplate& t) { t.usSleepDeviceBusyWaitCycle = 1'000'001; }, -14,
       "Invalid usSleepDeviceBusyWaitCycle 1000001 specified (0..1000000 us)"},
      {"longest waits", 46,
       [](GPIBTemplate& t) {
         // Both upper bounds are inclusive: 60000 ms and 1000000 us pass here, while one more is
         // refused in the rows above.
         t.msSleepAfterSetVFO = 60'000;
         t.usSleepPhaseLockWaitCycle = 1'000'000;
       },
       0, ""},
  };
  for (const Case& c : cases) {
    // Built anew for each row, so a change cannot leak into the next one.
    GPIBTemplate t = c.model == 46 ? validSynthesizer() : validPowerMeter();
    c.change(t);
    std::string message;
    EXPECT_EQ(gpibtemplate::validateTemplate(t, c.model, message), c.code) << c.what;
    if (c.message) {
      EXPECT_EQ(message, c.message) << c.what;
    }
    if (c.code != 0) {
      EXPECT_FALSE(message.empty()) << c.what;
    }
  }
}

// A template lives in the file, the device's section and the object's
// fields: an import that is refused changes none of them.
TEST(GpibTemplate, ImportCommitsOnlyWhatPassesValidation) {
  mvtest::GpibRig rig(46);
  Keys good = mvtest::synthesizerTemplate();
  const std::string goodFile = mvtest::writeTemplateFile("good.ini", "CUSTOMGPIBPLL", good);
  std::string message;
  // A fatal check, since the rest of the test compares against this accepted template.
  ASSERT_EQ(rig.dev->importCustomTemplate(goodFile, message), 0) << message;
  EXPECT_EQ(rig.dev->tpl.DeviceAddr, 12);
  EXPECT_EQ(rig.dev->tpl.CmdDefSetVFO, "FREQ %FREQMHZDEC% MHZ");

  Keys bad = good;
  // The address and CmdCWON below are acceptable values that differ from the good file. Only the
  // mask is wrong, so an import that stored keys before validating would show up as address 7 or
  // "OUTPUT ON".
  bad["DeviceAddr"] = "7";
  bad["DeviceReadyStatusMask"] = "256";
  bad["CmdCWON"] = "OUTPUT ON";
  const std::string badFile = mvtest::writeTemplateFile("bad.ini", "CUSTOMGPIBPLL", bad);
  EXPECT_EQ(rig.dev->importCustomTemplate(badFile, message), -4);
  EXPECT_EQ(message, "Invalid DeviceReadyStatusMask 256 specified");
  EXPECT_EQ(rig.dev->tpl.DeviceAddr, 12);
  EXPECT_EQ(rig.dev->tpl.CmdCWON, "RF ON");
  EXPECT_EQ(rig.dev->tpl.DeviceReadyStatusMask, 0);

  // The next object of the model finds the accepted template.
  rig.build("COMPort=5");
  // The rebuilt object knows nothing of the earlier one's fields, so these values come from what
  // the import stored. They would be 7 and "OUTPUT ON" if the refused file had reached the
  // section.
  EXPECT_EQ(rig.dev->tpl.DeviceAddr, 12);
  EXPECT_EQ(rig.dev->tpl.CmdCWON, "RF ON");
  // The template's MINFREQTX, MAXFREQTX and TXATTNSTEP become the device's own limits and step
  // when it is built.
  EXPECT_EQ(rig.dev->fminTX, 1'000'000);
  EXPECT_EQ(rig.dev->fmaxTX, 2'000'000'000);
  EXPECT_DOUBLE_EQ(rig.dev->TXAttStep, 0.5);
  EXPECT_EQ(rig.dev->validateTemplate(message), 0);

  EXPECT_EQ(rig.dev->importCustomTemplate("/nonexistent/t.ini", message), -1);
  EXPECT_EQ(message, "File /nonexistent/t.ini not exist");
  // Model 38 has built-in data and takes no template, so even the valid file gives -2.
  // Constructing this second rig points the shared COM port at its own simulator; the first rig is
  // only asked a plain question after that.
  mvtest::GpibRig generator(38);
  EXPECT_EQ(generator.dev->importCustomTemplate(goodFile, message), -2);
  EXPECT_EQ(generator.dev->exportCustomTemplate(goodFile), -2);
  EXPECT_FALSE(generator.dev->hasCustomTemplate());
  EXPECT_TRUE(rig.dev->hasCustomTemplate());
}

TEST(GpibTemplate, ExportWritesBackTheImportedKeySet) {
  struct Case {
    int model;
    const char* section;
    Keys keys;
    size_t keyCount;
  };
  Keys pll = mvtest::synthesizerTemplate();
  pll["TXATTNSTEP"] = "0.25";
  pll["HarmonicTXCapable"] = "1";
  Keys pm = mvtest::powerMeterTemplate();
  pm["WattRange"] = "1";
  // The counts are 59 and 36 lines, far more than the keys handed in: the synthesizer file has 13.
  // Export therefore also writes keys that the import left out, and a key added to the export has
  // to be added to these sums.
  const Case cases[] = {{46, "CUSTOMGPIBPLL", pll, 23 + 36}, {45, "CUSTOMGPIBPM", pm, 23 + 13}};
  for (const Case& c : cases) {
    mvtest::GpibRig rig(c.model);
    std::string message;
    const std::string in = mvtest::writeTemplateFile("in.ini", c.section, c.keys);
    ASSERT_EQ(rig.dev->importCustomTemplate(in, message), 0) << message;
    const std::string out = folders::personal() + "/out.ini";
    // Both models export to the same path, so the old file must go first; otherwise a failed write
    // could pass on the text of the previous round.
    std::filesystem::remove(out);
    ASSERT_EQ(rig.dev->exportCustomTemplate(out), 0);
    const std::string text = fileText(out);
    // Searching backwards from position 0 can match only at the start, so this demands that the
    // section header opens the file.
    EXPECT_EQ(text.rfind(std::string("[") + c.section + "]", 0), 0u) << text;
    size_t keys = 0;
    std::istringstream lines(text);
    // The comparison adds 1 for a line that holds '=' and 0 for the section header or a blank
    // line.
    for (std::string line; std::getline(lines, line);) keys += line.find('=') != std::string::npos;
    EXPECT_EQ(keys, c.keyCount) << text;
    // The leading line end ties the key to the start of a line, so a longer key that merely ends
    // in the same letters does not count. Values are not compared here.
    for (const auto& [k, v] : c.keys) EXPECT_NE(text.find("\n" + k + "="), std::string::npos) << k;
    // The two truth values must differ: for model 46 the line has to be present, and for model 45
    // it has to be absent.
    EXPECT_NE(text.find("\nCmdDefSetVFO=FREQ %FREQMHZDEC% MHZ") == std::string::npos, c.model == 46);

    // Imported again, the export gives the same object.
    const GPIBTemplate first = rig.dev->tpl;
    ASSERT_EQ(rig.dev->importCustomTemplate(out, message), 0) << message;
    ASSERT_EQ(rig.dev->exportCustomTemplate(out), 0);
    // Equal text after a second import and export shows that no value changes on the way through
    // the file, for instance by rounding of the 0.25 step.
    EXPECT_EQ(fileText(out), text);
    EXPECT_EQ(rig.dev->tpl.CmdReadPwr, first.CmdReadPwr);
  }
}

TEST(GpibDevice, ModelsAnswerWithTheirLimitsAndRoles) {
  struct Case {
    int model;
    const char* name;
    int category;
    bool rx, tx;
    int64_t fmin, fmax;  // TX limits of a generator, RX limits of a power meter
    double attMin, attStep;
  };
  // Limits of 0 mark rows whose limits are not checked: the two custom models, which take theirs
  // from a template, and the unknown model 20. The unknown model still yields an object, with
  // category -1 and neither role.
  const Case cases[] = {
      {38, "HP 8671B", 3, false, true, 2'000'000'000, 18'000'000'000, -123.0, 1.0},
      {39, "Marconi 2019A", 3, false, true, 80'000, 1'040'000'000, -140.0, 0.1},
      {40, "HP 3325B", 3, false, true, 1000, 20'999'999, -80.0, 0.1},
      {42, "HP 3708A Power Meter", 2, true, false, 1'000'000, 200'000'000, 0, 0},
      {45, "Custom Power Meter", 2, true, false, 0, 0, 0, 0},
      {46, "Custom PLL Synthesizer", 3, false, true, 0, 0, 0, 0},
      {20, "GPIB device unknown", -1, false, false, 0, 0, 0, 0},
  };
  mvtest::BoardConfiguration conf(mvtest::kGpibConfig);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceContext ctx;
    ctx.model = c.model;
    ctx.configNumber = mvtest::kGpibConfig;
    ctx.txConverter = 0;
    GPIBdevice dev(ctx);
    EXPECT_EQ(dev.getModelName(), c.name);
    EXPECT_EQ(dev.getDeviceCategory(), c.category);
    EXPECT_EQ(dev.getDeviceTypeId(), 9);
    EXPECT_EQ(dev.canRX(), c.rx);
    EXPECT_EQ(dev.canTX(), c.tx);
    EXPECT_EQ(dev.getRXPort(), c.rx ? 1 : -1);
    EXPECT_EQ(dev.getTXPort(), c.tx ? 1 : -1);
    EXPECT_EQ(dev.hasTXAtt(), c.tx);
    EXPECT_EQ(dev.connStringLabel, "COMPort, Address override");
    EXPECT_EQ(dev.maxConnStringLength, 32);
    // A nonzero fmax selects the models with built-in limits; the role then decides whether the TX
    // or the RX fields are compared.
    if (c.fmax != 0 && c.tx) {
      EXPECT_EQ(dev.fminTX, c.fmin);
      EXPECT_EQ(dev.fmaxTX, c.fmax);
      EXPECT_EQ(dev.TXAttMin, c.attMin);
      EXPECT_EQ(dev.TXAttMax, 0.0);
      EXPECT_EQ(dev.TXAttStep, c.attStep);
      EXPECT_EQ(dev.getRefClock(), 10'000'000);
    }
    if (c.fmax != 0 && c.rx) {
      EXPECT_EQ(dev.fminRX, c.fmin);
      EXPECT_EQ(dev.fmaxRX, c.fmax);
      EXPECT_EQ(dev.detectorMaxLevel, 6.0);
      EXPECT_EQ(dev.detectorDynamicRange, 106.0);
    }
    // Nothing reaches a unit that is not connected.
    EXPECT_EQ(dev.donoffCW(true), -1);
    double level = 0, second = 0;
    EXPECT_EQ(dev.readInputs(level, second), -1);
  }
  // The per-model keys replace the defaults; the defaults file wins over them.
  {
    cfg st(HKEY_CURRENT_USER, "\\Software\\kordex\\miravolt_" + std::to_string(mvtest::kGpibConfig));
    // Keys have to be in the section before the device is constructed, because the constructor is
    // what reads them.
    st.writeString("settings\\device_39", "REFTXPWR", "7.5");
    st.writeInteger("settings\\device_39", "DeviceAddr", 4);
    // An output stream creates a file but not its folders, so the folder is made before the
    // defaults file is written below.
    std::filesystem::create_directories(folders::personal() + "/miravolt/settings");
    DeviceContext ctx;
    ctx.model = 39;
    ctx.configNumber = mvtest::kGpibConfig;
    GPIBdevice dev(ctx);
    EXPECT_EQ(dev.tpl.REFTXPWR, 7.5);
    EXPECT_EQ(dev.tpl.DeviceAddr, 4);
    EXPECT_EQ(dev.link().serial().settings.COMSPEED, 115200);
    EXPECT_EQ(dev.link().serial().settings.timeoutCharSer, 1500);
    EXPECT_EQ(dev.link().timings.msSleepAfterConnection, 2000);
    // Ten bits at 115200 baud take 86.8 us, cut to whole microseconds.
    EXPECT_EQ(dev.link().serial().charTimeUs(), 86);

    // The stream is a temporary that closes at the end of this statement, so the text is on file
    // before the next device reads it.
    std::ofstream(dev.altDefaultsFile) << "[settings\\device_39]\nDeviceAddr=6\nCOMSPEED=9600\n";
    GPIBdevice withDefaults(ctx);
    EXPECT_EQ(withDefaults.tpl.DeviceAddr, 6);
    EXPECT_EQ(withDefaults.link().serial().settings.COMSPEED, 9600);
    // The section still holds 7.5, yet 13.0 is expected: the defaults file does not name this key,
    // and the stored value is not used in its place. The file thus replaces the stored keys as a
    // whole instead of being merged with them one by one.
    EXPECT_EQ(withDefaults.tpl.REFTXPWR, 13.0);
  }
}
