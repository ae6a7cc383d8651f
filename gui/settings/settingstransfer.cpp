/*
 * Holds the table that ties each control of the settings dialog to a stored key. The first call of
 * rows() runs build(), which assembles the rows page by page with the maker functions; the table
 * then stays as it is. A row's show moves the value from the settings to its control, ok moves it
 * back, and sample puts a random value into the settings. Some rows leave these unset, for
 * instance the further buttons of a radio group, whose first row does the work for all. Controls
 * are looked up by object name at each transfer, so names must match those the pages create.
 */
#include "gui/settings/settingstransfer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <cmath>
#include <algorithm>
#include <cstdio>
#include <memory>

#include "settings/settingskeys.h"
#include "gui/widgets/numedit.h"
#include "gui/settings/settingsmodels.h"
#include "gui/settings/settingspages.h"
#include "gui/settings/tfsettings.h"

namespace settingsxfer {
namespace {

using mvkey::KeyType;
using mvkey::KeyValue;

// num() looks its key up while the table is being built, so a misspelt key there aborts on the
// first call of rows(). The other makers look it up when a row is shown, read or sampled, and a
// wrong name shows up that late.
const mvkey::KeyDef& key(const char* name) {
  const mvkey::KeyDef* k = mvkey::findKey(name);
  if (k == nullptr) std::abort();  // the table names a key the store does not have
  return *k;
}

double getNum(const MainSettings& s, const char* name) {
  return std::visit(
      [](const auto& v) -> double {
        using T = std::decay_t<decltype(v)>;
        // Strings have no numeric reading here and count as 0, which also makes getBool false for
        // them.
        if constexpr (std::is_same_v<T, std::string>)
          return 0.0;
        else
          return static_cast<double>(v);
      },
      mvkey::getField(key(name), s));
}

// A double is cut toward zero, so -1.7 gives -1. An int64_t is returned directly, because the way
// through getNum's double would lose digits above 2^53; the remaining types take that way.
long long getInt(const MainSettings& s, const char* name) {
  const KeyValue v = mvkey::getField(key(name), s);
  if (const auto* d = std::get_if<double>(&v)) return static_cast<long long>(std::trunc(*d));
  if (const auto* i = std::get_if<int64_t>(&v)) return *i;
  return static_cast<long long>(getNum(s, name));
}

// A number into a field of any numeric type: integers are truncated toward zero.
void setNum(MainSettings& s, const char* name, double v) {
  const mvkey::KeyDef& k = key(name);
  switch (k.type) {
    case KeyType::Double: mvkey::setField(k, s, v); break;
    // Anything but zero is true, so 0.5 sets the flag although it would truncate to 0 in an
    // integer field.
    case KeyType::Bool: mvkey::setField(k, s, v != 0.0); break;
    case KeyType::Int64: mvkey::setField(k, s, mvkey::doubleToInt64(v, 0)); break;
    case KeyType::Int:
      mvkey::setField(k, s, mvkey::clampToField<int>(mvkey::doubleToInt64(v, 0)));
      break;
    // These fields are written as uint16_t, so their range is that of an unsigned 16-bit number,
    // not -32768 to 32767.
    case KeyType::Int16:
      mvkey::setField(k, s, mvkey::clampToField<uint16_t>(mvkey::doubleToInt64(v, 0)));
      break;
    // A number leaves a string field untouched.
    case KeyType::String: break;
  }
}

// Integer fields are written without passing through double, which keeps large frequencies exact
// to the last digit. Double, Bool and String keys are handed to setNum and follow its rules.
void setInt(MainSettings& s, const char* name, long long v) {
  const mvkey::KeyDef& k = key(name);
  switch (k.type) {
    case KeyType::Int64: mvkey::setField(k, s, static_cast<int64_t>(v)); break;
    case KeyType::Int: mvkey::setField(k, s, mvkey::clampToField<int>(v)); break;
    case KeyType::Int16: mvkey::setField(k, s, mvkey::clampToField<uint16_t>(v)); break;
    default: setNum(s, name, static_cast<double>(v)); break;
  }
}

// A key that does not hold a string yields an empty text instead of a converted number.
std::string getStr(const MainSettings& s, const char* name) {
  const KeyValue v = mvkey::getField(key(name), s);
  if (const auto* t = std::get_if<std::string>(&v)) return *t;
  return {};
}

void setStr(MainSettings& s, const char* name, const std::string& v) { mvkey::setField(key(name), s, v); }

bool getBool(const MainSettings& s, const char* name) { return getNum(s, name) != 0.0; }

// The decimal integer of a text, or def when it is none.
long long intOfText(const QString& t, long long def) {
  bool ok = false;
  // Spaces around the number are accepted. An empty text, "12.5" or a number too large for long
  // long fails the conversion and gives def.
  const long long v = t.trimmed().toLongLong(&ok);
  return ok ? v : def;
}

// Finds a control of the dialog by type and object name, at any depth. The result is null when
// either does not match, and nearly all callers use it unchecked, so a row's control must exist
// with exactly this type before show or ok runs.
template <class W>
W* w(TfSettings& d, const char* name) {
  return d.findChild<W*>(QString::fromLatin1(name));
}

// Random values of the kinds.
long long randInt(std::mt19937& g, long long lo, long long hi) {
  // Both ends can be drawn, and lo must not exceed hi.
  return std::uniform_int_distribution<long long>(lo, hi)(g);
}
// A value with at most `decimals` decimals, as a field of that many shows it.
double randStep(std::mt19937& g, double lo, double hi, int decimals) {
  // Draws an integer on the scaled range and divides it back. With limits -90 and 90 and one
  // decimal it draws from -900 to 900, and 123 becomes 12.3. Rounding the low end up and the high
  // end down keeps the result inside limits that are not whole steps themselves.
  const double scale = std::pow(10.0, decimals);
  return static_cast<double>(randInt(g, std::llround(std::ceil(lo * scale)), std::llround(std::floor(hi * scale)))) /
         scale;
}
std::string randText(std::mt19937& g, size_t maxLen) {
  static const char chars[] = "abcdefghijklmnopqrstuvwxyz0123456789/_.:";
  std::string t(static_cast<size_t>(randInt(g, 0, static_cast<long long>(maxLen))), 'a');
  // sizeof counts the closing zero too, so the last usable index is sizeof chars - 2; that is 39
  // for the 40 characters.
  for (char& c : t) c = chars[randInt(g, 0, sizeof chars - 2)];
  return t;
}

// ---- row makers

Row check(const char* page, const char* ctl, const char* k, const char* caption) {
  // The lambdas here and in the other makers capture the bare name pointers. The names must
  // therefore live as long as the table: string literals do, and texts composed at run time have
  // to go through keep().
  Row r{page, ctl, k, Kind::Check, caption};
  r.show = [ctl, k](TfSettings& d, const MainSettings& s) { w<QCheckBox>(d, ctl)->setChecked(getBool(s, k)); };
  r.ok = [ctl, k](TfSettings& d, MainSettings& s) { setNum(s, k, w<QCheckBox>(d, ctl)->isChecked() ? 1 : 0); };
  r.sample = [k](MainSettings& s, std::mt19937& g) { setNum(s, k, static_cast<double>(randInt(g, 0, 1))); };
  return r;
}

// A numeric field: a double as is, an integer truncated toward zero.
Row num(const char* page, const char* ctl, const char* k, const char* caption, double lo, double hi,
        int decimals) {
  Row r{page, ctl, k, Kind::Num, caption};
  r.lo = lo;
  r.hi = hi;
  r.decimals = decimals;
  r.show = [ctl, k](TfSettings& d, const MainSettings& s) { w<NumEdit>(d, ctl)->setValue(getNum(s, k)); };
  r.ok = [ctl, k](TfSettings& d, MainSettings& s) { setNum(s, k, w<NumEdit>(d, ctl)->value()); };
  // An integer key is sampled without decimals, since setNum would cut them off and the sample
  // would differ from what was drawn.
  const bool integral = key(k).type != KeyType::Double;
  // Samples within the field's limits, else within the key's own.
  double sLo = lo, sHi = hi;
  // Equal limits mean the field has none of its own. Samples then come from the key's limits,
  // narrowed to at most 1e9 either way, or from -1e6 to 1e6 for a key without limits. The
  // reference frequency rows, made with 0 and 0, go this way.
  if (!(lo < hi)) {
    const mvkey::KeyLimit* l = mvkey::keyLimit(key(k));
    sLo = l ? std::max(l->lo, -1e9) : -1e6;
    sHi = l ? std::min(l->hi, 1e9) : 1e6;
  }
  r.sample = [k, sLo, sHi, decimals, integral](MainSettings& s, std::mt19937& g) {
    setNum(s, k, randStep(g, sLo, sHi, integral ? 0 : decimals));
  };
  return r;
}

Row text(const char* page, const char* ctl, const char* k, const char* caption, size_t maxLen = 0) {
  Row r{page, ctl, k, Kind::Edit, caption};
  r.show = [ctl, k](TfSettings& d, const MainSettings& s) {
    w<QLineEdit>(d, ctl)->setText(QString::fromStdString(getStr(s, k)));
  };
  r.ok = [ctl, k](TfSettings& d, MainSettings& s) { setStr(s, k, w<QLineEdit>(d, ctl)->text().toStdString()); };
  // maxLen bounds the random texts; 0 stands for 40.
  r.sample = [k, maxLen](MainSettings& s, std::mt19937& g) { setStr(s, k, randText(g, maxLen ? maxLen : 40)); };
  return r;
}

// A text edit holding an integer; a text that is none reads as def.
Row intText(const char* page, const char* ctl, const char* k, const char* caption, long long def, long long lo,
            long long hi) {
  Row r{page, ctl, k, Kind::Edit, caption};
  r.show = [ctl, k](TfSettings& d, const MainSettings& s) {
    w<QLineEdit>(d, ctl)->setText(QString::number(getInt(s, k)));
  };
  // A text that is no integer is stored as def: 1 for the COM number row, -1 for the server port
  // row. The limits lo and hi apply to the samples.
  r.ok = [ctl, k, def](TfSettings& d, MainSettings& s) { setInt(s, k, intOfText(w<QLineEdit>(d, ctl)->text(), def)); };
  r.sample = [k, lo, hi](MainSettings& s, std::mt19937& g) { setInt(s, k, randInt(g, lo, hi)); };
  return r;
}

// A combo of fixed items: item i stands for values[i] (the index itself
// when values is empty). A value without an item shows no selection, and
// OK keeps the field when nothing is selected.
Row transferCombo(const char* page, const char* ctl, const char* k, const char* caption, std::vector<const char*> items,
          std::vector<int> values = {}) {
  Row r{page, ctl, k, Kind::Combo, caption, std::move(items)};
  // Without explicit values the row number itself is stored, so the order of the items is part of
  // the settings format. Inserting an item anywhere but at the end would change the meaning of
  // stored settings.
  if (values.empty())
    for (size_t i = 0; i < r.items.size(); ++i) values.push_back(static_cast<int>(i));
  r.show = [ctl, k, values](TfSettings& d, const MainSettings& s) {
    int row = -1;
    // With the values 0, 2, 1 of "Direct sampling" a stored 2 selects row 1, "Q Branch". A value
    // that is not listed leaves row at -1, which clears the selection.
    for (size_t i = 0; i < values.size(); ++i)
      if (values[i] == getInt(s, k)) row = static_cast<int>(i);
    w<QComboBox>(d, ctl)->setCurrentIndex(row);
  };
  r.ok = [ctl, k, values](TfSettings& d, MainSettings& s) {
    const int i = w<QComboBox>(d, ctl)->currentIndex();
    // Row -1 means nothing is selected, and the field then keeps an old value the combo cannot
    // show. The upper bound covers a combo holding more rows than there are values.
    if (i >= 0 && i < static_cast<int>(values.size())) setInt(s, k, values[static_cast<size_t>(i)]);
  };
  r.sample = [k, values](MainSettings& s, std::mt19937& g) {
    // Needs at least one value: with an empty list the range handed to randInt would run from 0 to
    // -1.
    setInt(s, k, values[static_cast<size_t>(randInt(g, 0, static_cast<long long>(values.size()) - 1))]);
  };
  return r;
}

// A combo whose items are numbers: shown on the item equal to the value,
// read back as the number of the selected item. Without a selection (the
// stored value is not an item) OK keeps the stored value.
Row numCombo(const char* page, const char* ctl, const char* k, const char* caption, std::vector<const char*> items) {
  Row r{page, ctl, k, Kind::Combo, caption, items};
  r.show = [ctl, k](TfSettings& d, const MainSettings& s) {
    auto* c = w<QComboBox>(d, ctl);
    // findText returns -1 for a number that is not among the items, and setCurrentIndex(-1) clears
    // the selection.
    c->setCurrentIndex(c->findText(QString::number(getInt(s, k))));
  };
  r.ok = [ctl, k](TfSettings& d, MainSettings& s) {
    auto* c = w<QComboBox>(d, ctl);
    bool ok = false;
    const long long v = c->currentText().toLongLong(&ok);
    if (c->currentIndex() >= 0 && ok) setInt(s, k, v);
  };
  // Draws from the items given to the maker, so a row made with an empty list has to replace this
  // function, as the FFT size row does.
  r.sample = [k, items](MainSettings& s, std::mt19937& g) {
    setInt(s, k, std::atoll(items[static_cast<size_t>(randInt(g, 0, static_cast<long long>(items.size()) - 1))]));
  };
  return r;
}

Row transferColour(const char* page, const char* ctl, const char* k) {
  Row r{page, ctl, k, Kind::Colour, ""};
  r.show = [ctl, k](TfSettings& d, const MainSettings& s) {
    // A stored negative number turns back into the unsigned value with its top bit set, which is
    // the form of a system colour.
    w<ColourBox>(d, ctl)->setColour(static_cast<uint32_t>(getInt(s, k)));
  };
  r.ok = [ctl, k](TfSettings& d, MainSettings& s) {
    // The way through int32_t makes 0x80000005 negative, -2147483643. That fits a signed 32-bit
    // field and returns to the same bits when shown.
    setInt(s, k, static_cast<int32_t>(w<ColourBox>(d, ctl)->colour()));
  };
  // Samples are plain RGB values; system colours are not among them.
  r.sample = [k](MainSettings& s, std::mt19937& g) { setInt(s, k, randInt(g, 0, 0xFFFFFF)); };
  return r;
}

// Takes the row by value, marks it and hands it back, so that a maker's result can be marked
// inside the push_back call.
Row pageOnly(Row r) {
  r.onlyWhilePageShown = true;
  return r;
}

// Item texts made at run time live as long as the table (built once).
const char* keep(const std::string& text) {
  // Each text sits in its own heap object, because the vector moves its elements when it grows.
  // Short strings keep their characters inside the string object, and moving them would leave
  // earlier c_str() pointers dangling.
  static std::vector<std::unique_ptr<std::string>> store;
  store.push_back(std::make_unique<std::string>(text));
  return store.back()->c_str();
}

std::vector<const char*> numberItems(int from, int to, bool powersOfTwo) {
  std::vector<const char*> out;
  // Both ends are included: 64 to 4096 in powers of two gives 64, 128, 256, 512, 1024, 2048, 4096.
  // Doubling needs a start above 0, since 0 would stay 0 and the loop would not end.
  for (int v = from; v <= to; v = powersOfTwo ? v * 2 : v + 1) out.push_back(keep(std::to_string(v)));
  return out;
}

// ---- the Devices pages

const char* const kDevPage[4] = {"", "TSDevices", "TSRXTX_2", "TSRX_2"};
// Indexed by device number, which counts from 1; element 0 just fills the place.
const char* const kModelKey[4] = {"", "sdrdevModel", "sdrdevModel_2", "sdrdevModel_3"};

// The first device has the bare name and the others a number: "CBSDRModel", "CBSDRModel_2",
// "CBSDRModel_3". Control names and keys follow the same pattern.
std::string suffixed(const char* base, int dev) { return dev == 1 ? base : std::string(base) + "_" + std::to_string(dev); }

// The model a device's combo chooses: its text's model, or the stored one
// when the combo has no selection (a model whose runtime is missing).
int chosenModel(TfSettings& d, int dev, const MainSettings& stored) {
  auto* c = w<QComboBox>(d, suffixed("CBSDRModel", dev).c_str());
  // Also covers a combo that was not found. The model comes back as stored, without a range check,
  // so callers that index an array with it apply clampModel first.
  if (c == nullptr || c->currentIndex() < 0) return static_cast<int>(getInt(stored, kModelKey[dev]));
  return modelIndexOfName(c->currentText().toStdString());
}

// Makes a model number usable as an index into the per-model arrays; anything outside them falls
// to slot 0.
int clampModel(long long m) { return m < 0 || m >= kSettingsModelCount ? 0 : static_cast<int>(m); }

// Adds the rows of one device, 1 to 3, to its page. The model row comes first because the samples
// of the per-model rows read the model it puts into the settings.
void deviceRows(std::vector<Row>& t, int dev) {
  const char* page = kDevPage[dev];
  const char* mk = kModelKey[dev];
  // The suffixed names are temporaries while a row stores bare pointers, so each one has to be
  // kept.
  auto name = [](const std::string& n) { return keep(n); };
  // Model combo: model index <-> text.
  {
    Row r{page, name(suffixed("CBSDRModel", dev)), mk, Kind::Combo, "Model"};
    const char* ctl = r.control;
    r.show = [ctl, mk](TfSettings& d, const MainSettings& s) {
      auto* c = w<QComboBox>(d, ctl);
      // A model the combo does not offer is not found and leaves it without a selection.
      // chosenModel then answers with the stored model, so pressing OK does not replace it.
      c->setCurrentIndex(c->findText(QString::fromStdString(modelNameOfIndex(static_cast<int>(getInt(s, mk))))));
    };
    r.ok = [dev, mk](TfSettings& d, MainSettings& s) { setInt(s, mk, chosenModel(d, dev, d.stored())); };
    r.sample = [dev, mk](MainSettings& s, std::mt19937& g) {
      // The uses count from 0 and the devices from 1. Samples follow the lists for default library
      // flags with the log detectors included, not the libraries found at run time.
      const std::vector<int> rows = modelComboRows(static_cast<ModelComboUse>(dev - 1), LibraryFlags{}, true);
      setInt(s, mk, rows[static_cast<size_t>(randInt(g, 0, static_cast<long long>(rows.size()) - 1))]);
    };
    t.push_back(std::move(r));
  }
  // Unit description: OK only.
  {
    Row r{page, name(suffixed("CBSDRDevices", dev)), name("deviceDesc_" + std::to_string(dev)), Kind::Combo, "Device"};
    const char* ctl = r.control;
    const char* dk = r.key;
    r.ok = [ctl, dk, dev, mk](TfSettings& d, MainSettings& s) {
      auto* c = w<QComboBox>(d, ctl);
      // There are three outcomes. A selected unit stores its description. With no unit but a
      // changed model the old description is cleared, since it belongs to a device of the former
      // model. With no unit and the same model the stored description stays, so a device that is
      // just not listed is not forgotten.
      const std::string unit = d.unitDescription(dev, c->currentIndex());
      if (!unit.empty())
        setStr(s, dk, unit);
      else if (chosenModel(d, dev, d.stored()) != getInt(d.stored(), mk))
        setStr(s, dk, "");
    };
    t.push_back(std::move(r));
  }
  // Per-model values, filed under the model the combo chooses.
  struct PerModel {
    const char* base;
    Kind kind;
    const char* caption;
  };
  for (const PerModel& p : {PerModel{"EOverrideURI", Kind::Edit, "Connection string override"},
                            PerModel{"VrNumRefFrequency", Kind::Num, "Reference frequency"},
                            PerModel{"VrNumXOCorr", Kind::Num, "XO correction"}}) {
    // Control and key have different base names; both get the device suffix. For device 2,
    // "VrNumXOCorr" becomes control "VrNumXOCorr_2" with the key "xo_correction_2".
    const std::string field = std::string(p.base) == "EOverrideURI"        ? "ConnectionStringOverride"
                              : std::string(p.base) == "VrNumRefFrequency" ? "ref_frequency"
                                                                            : "xo_correction";
    Row r{page, name(suffixed(p.base, dev)), name(suffixed(field.c_str(), dev)), p.kind, p.caption};
    const char* ctl = r.control;
    const bool isText = p.kind == Kind::Edit;
    // These two helpers select the array of the device and return it as const, so that show can
    // use them on constant settings. ok and sample cast the const away, which is valid because the
    // settings they receive are not constant.
    auto arrI = [field, dev](const MainSettings& s) -> const std::array<int64_t, kSettingsModelCount>& {
      if (field == "ref_frequency") return dev == 1 ? s.ref_frequency : dev == 2 ? s.ref_frequency_2 : s.ref_frequency_3;
      return dev == 1 ? s.xo_correction : dev == 2 ? s.xo_correction_2 : s.xo_correction_3;
    };
    auto arrS = [dev](const MainSettings& s) -> const std::array<std::string, kSettingsModelCount>& {
      return dev == 1 ? s.ConnectionStringOverride : dev == 2 ? s.ConnectionStringOverride_2 : s.ConnectionStringOverride_3;
    };
    r.show = [=](TfSettings& d, const MainSettings& s) {
      // Shows the slot of the model in the settings passed in, which must agree with the model the
      // combo shows.
      const size_t m = static_cast<size_t>(clampModel(getInt(s, mk)));
      if (isText)
        w<QLineEdit>(d, ctl)->setText(QString::fromStdString(arrS(s)[m]));
      else
        w<NumEdit>(d, ctl)->setValue(static_cast<double>(arrI(s)[m]));
    };
    r.ok = [=](TfSettings& d, MainSettings& s) {
      // The slot follows the combo and the stored settings, not the model field of s. The value
      // thus lands under the newly chosen model whether or not the model row has already been
      // written to s.
      const size_t m = static_cast<size_t>(clampModel(chosenModel(d, dev, d.stored())));
      if (isText)
        const_cast<std::string&>(arrS(s)[m]) = w<QLineEdit>(d, ctl)->text().left(32).toStdString();
      else
        const_cast<int64_t&>(arrI(s)[m]) = mvkey::doubleToInt64(w<NumEdit>(d, ctl)->value(), 0);
    };
    r.sample = [=](MainSettings& s, std::mt19937& g) {
      // The slot comes from the model already in s, so the model row has to be sampled before this
      // one.
      const size_t m = static_cast<size_t>(clampModel(getInt(s, mk)));
      if (isText)
        const_cast<std::string&>(arrS(s)[m]) = randText(g, 32);
      else
        const_cast<int64_t&>(arrI(s)[m]) = randInt(g, -1000000000LL, 1000000000000LL);
    };
    if (isText) r.items = {};
    t.push_back(std::move(r));
  }
  // Converter offsets, in Hz or kHz by ConverterUnit.
  for (const char* base : {"fOffsetRX", "fOffsetTX"}) {
    Row r{page, name(suffixed((std::string("VrNum") + base).c_str(), dev)), name(suffixed(base, dev)), Kind::Num,
          dev == 1 && base[7] == 'R' ? "RX converter" : "Converter"};
    // The eighth character tells the two bases apart: 'R' in "fOffsetRX" and 'T' in "fOffsetTX".
    r.caption = base[7] == 'R' ? "RX converter offset" : "TX converter offset";
    const char* ctl = r.control;
    const char* k = r.key;
    r.show = [ctl, k](TfSettings& d, const MainSettings& s) {
      const long long hz = getInt(s, k);
      // The key holds Hz whatever unit is shown; unit 1 is kHz. An offset of 125000000 shows as
      // 125000 in kHz, and ok multiplies it by 1000 again. The unit must not change between
      // filling the field and reading it unless the field is filled again.
      w<NumEdit>(d, ctl)->setValue(static_cast<double>(d.converterUnit() == 1 ? hz / 1000 : hz));
    };
    r.ok = [ctl, k](TfSettings& d, MainSettings& s) {
      const double v = w<NumEdit>(d, ctl)->value();
      setInt(s, k, mvkey::doubleToInt64(d.converterUnit() == 1 ? v * 1000.0 : v, 0));
    };
    r.sample = [k](MainSettings& s, std::mt19937& g) {
      // Whole kHz survive both units.
      setInt(s, k, randInt(g, -93000000LL, 93000000LL) * 1000);
    };
    t.push_back(std::move(r));
  }
  // No values are given, so the row number is stored: 0 for "Autodetect" up to 4 for "AD9361 +
  // 2r2t".
  t.push_back(transferCombo(page, name(suffixed("CBPTSCV", dev)), name(suffixed("PTSCVType", dev)), "Transceiver",
                    {"Autodetect", "AD9363", "AD9364", "AD9361", "AD9361 + 2r2t"}));
}

// One EXT mixer page (rx: the RX mixer).
void mixerRows(std::vector<Row>& t, bool rx) {
  const char* page = rx ? "TSEXTRXMixer" : "TSEXTTXMixer";
  // Picks the name for the page being built. The names are string literals, so they can be stored
  // and captured without keep().
  auto n = [rx](const char* rxName, const char* txName) { return rx ? rxName : txName; };
  const char* modelKey = n("subModel_LORX", "subModel_LOTX");
  {
    Row r{page, n("CBEXTLORXModel", "CBEXTLOTXModel"), modelKey, Kind::Combo, "LO device model"};
    const char* ctl = r.control;
    r.show = [ctl, modelKey](TfSettings& d, const MainSettings& s) {
      auto* c = w<QComboBox>(d, ctl);
      // A model that is not among the LO combo's items leaves it without a selection, and ok then
      // does not touch the key.
      c->setCurrentIndex(c->findText(QString::fromStdString(modelNameOfIndex(static_cast<int>(getInt(s, modelKey))))));
    };
    r.ok = [ctl, modelKey](TfSettings& d, MainSettings& s) {
      auto* c = w<QComboBox>(d, ctl);
      if (c->currentIndex() >= 0) setInt(s, modelKey, modelIndexOfName(c->currentText().toStdString()));
    };
    r.sample = [modelKey](MainSettings& s, std::mt19937& g) {
      const auto& rows = extLOModelRows();
      setInt(s, modelKey, rows[static_cast<size_t>(randInt(g, 0, static_cast<long long>(rows.size()) - 1))]);
    };
    t.push_back(pageOnly(std::move(r)));
  }
  {
    Row r{page, n("CBEXTLODevices", "CBEXTLOTXDevices"), n("deviceDesc_LORX", "deviceDesc_LOTX"), Kind::Combo,
          "LO device"};
    const char* ctl = r.control;
    const char* dk = r.key;
    const char* mctl = n("CBEXTLORXModel", "CBEXTLOTXModel");
    // unitDescription is asked with 1 to 3 for the devices, 4 for the RX mixer's LO and 5 for the
    // TX mixer's.
    const int role = rx ? 4 : 5;
    r.ok = [=](TfSettings& d, MainSettings& s) {
      const std::string unit = d.unitDescription(role, w<QComboBox>(d, ctl)->currentIndex());
      auto* mc = w<QComboBox>(d, mctl);
      if (!unit.empty())
        setStr(s, dk, unit);
      else if (mc->currentIndex() >= 0 && modelIndexOfName(mc->currentText().toStdString()) != getInt(d.stored(), modelKey))
        setStr(s, dk, "");
    };
    t.push_back(pageOnly(std::move(r)));
  }
  // The limits 0 and 0 leave the field without a range of its own; the frequency rows below do the
  // same.
  t.push_back(pageOnly(num(page, n("VrNumRefFrequencyEXT", "VrNumRefFrequencyEXTTX"),
                           n("ref_frequency_LORX", "ref_frequency_LOTX"), "Reference frequency (Hz)", 0, 0, 0)));
  t.push_back(pageOnly(num(page, n("VrNumXOCorrEXT", "VrNumXOCorrEXTTX"), n("Hz_corr_LORX", "Hz_corr_LOTX"),
                           "XO correction (Hz)", 0, 0, 0)));
  t.push_back(pageOnly(text(page, n("EOverrideURIEXT", "EOverrideURIEXTTX"),
                            n("ConnectionStringOverride_LORX", "ConnectionStringOverride_LOTX"),
                            "Connection string override", 32)));
  t.push_back(pageOnly(num(page, n("VrNumAttenuatorEXT", "VrNumAttenuatorEXTTX"), n("txAtt_LORX", "txAtt_LOTX"),
                           "Pwr (dBm)", -1000, 1000, 1)));
  {
    const char* up = n("RBUPConverterEXT", "RBUPConverterEXTTX");
    const char* down = n("RBDownConverterEXT", "RBDownConverterEXTTX");
    const char* k = n("upconversion_LORX", "upconversion_LOTX");
    // One row carries the value for both buttons. As they share a key they are placed in one box,
    // where checking one unchecks the other, so show needs to check just the right one and ok to
    // read just the first.
    Row r{page, up, k, Kind::Radio, "UP-Converter"};
    r.show = [up, down, k](TfSettings& d, const MainSettings& s) {
      if (getBool(s, k))
        w<QRadioButton>(d, up)->setChecked(true);
      else
        w<QRadioButton>(d, down)->setChecked(true);
    };
    r.ok = [up, k](TfSettings& d, MainSettings& s) { setNum(s, k, w<QRadioButton>(d, up)->isChecked() ? 1 : 0); };
    r.sample = [k](MainSettings& s, std::mt19937& g) { setNum(s, k, static_cast<double>(randInt(g, 0, 1))); };
    t.push_back(pageOnly(std::move(r)));
    // Has no functions of its own; the row is there so that the page creates the button.
    t.push_back(Row{page, down, k, Kind::Radio, "Down-Converter"});
  }
  t.push_back(pageOnly(num(page, n("VrNumIFFreqEXT", "VrNumRFFreqEXTTX"), n("IFFreq_LORX", "RFFreq_LOTX"),
                           rx ? "IF frequency (Hz)" : "RF frequency (Hz)", 0, 0, 0)));
  t.push_back(pageOnly(num(page, n("VrNumHFactorEXT", "VrNumHFactorEXTTX"), n("hfactor_LORX", "hfactor_LOTX"),
                           "Harmonic Order", 1, 64, 0)));
  {
    Row r = check(page, n("CBFixedLOEXT", "CBFixedLOEXTTX"), n("FixedLO_LORX", "FixedLO_LOTX"), "Fixed LO Frequency");
    t.push_back(pageOnly(std::move(r)));
  }
  t.push_back(pageOnly(num(page, n("VrNumFixedLOFrequencyEXT", "VrNumFixedLOFrequencyEXTTX"),
                           n("FixedLOFrequency_LORX", "FixedLOFrequency_LOTX"), "Fixed LO frequency (Hz)", 0, 0, 0)));
  t.push_back(pageOnly(num(page, n("VrNumIFBandwidthEXT", "VrNumIFBandwidthEXTTX"),
                           n("IFBandwidth_LORX", "IFBandwidth_LOTX"), "IF bandwidth (Hz)", 0, 0, 0)));
  if (rx)
    t.push_back(pageOnly(check(page, "CBIFNegativeLOEXT", "IFNegative_LORX", "IF Negative (Spectral Inversion)")));
  else
    t.push_back(pageOnly(check(page, "CBSharedLORXTX", "shared_LORXTX", "Shared")));
  t.push_back(text(page, n("EHFactorRXINI", "EHFactorTXINI"),
                   n("PathNameHFACTOREXTRXMIXERTAB", "PathNameHFACTOREXTTXMIXERTAB"), "Harmonic factor table"));
}

// Rows of a page appear in its form in the order they are added here, so moving a row moves its
// control.
std::vector<Row> build() {
  std::vector<Row> t;
  // Devices: the device count.
  {
    Row r{"TSDevices", "RBSingleDevice", "multdevices", Kind::Radio, "One device"};
    // Works all three buttons from one row: 0 is one device, 1 two, 2 three. Any other stored
    // value shows as one device, and ok stores 0 when neither of the later two buttons is checked.
    r.show = [](TfSettings& d, const MainSettings& s) {
      const long long m = getInt(s, "multdevices");
      w<QRadioButton>(d, m == 1 ? "RBTwoDevices" : m == 2 ? "RBThreeDevices" : "RBSingleDevice")->setChecked(true);
    };
    r.ok = [](TfSettings& d, MainSettings& s) {
      setInt(s, "multdevices", w<QRadioButton>(d, "RBTwoDevices")->isChecked()     ? 1
                               : w<QRadioButton>(d, "RBThreeDevices")->isChecked() ? 2
                                                                                   : 0);
    };
    r.sample = [](MainSettings& s, std::mt19937& g) { setInt(s, "multdevices", randInt(g, 0, 2)); };
    t.push_back(std::move(r));
    // These two rows make the buttons; the row above transfers them.
    t.push_back(Row{"TSDevices", "RBTwoDevices", "multdevices", Kind::Radio, "Two devices"});
    t.push_back(Row{"TSDevices", "RBThreeDevices", "multdevices", Kind::Radio, "Three devices"});
  }
  for (int dev = 1; dev <= 3; ++dev) deviceRows(t, dev);

  // Device Options.
  const char* P = "TSDeviceOptions";
  t.push_back(check(P, "CBDisciplineXO", "disciplineXOTX", "Discipline XO"));
  t.push_back(check(P, "CBRealTimeDev1", "realTimeDev1", "Optimize buffer size"));
  t.push_back(check(P, "CBcalibAutoDev1", "calibAutoDev1", "Auto TX calibration"));
  t.push_back(check(P, "CBcalibAutoDev2", "calibAutoDev2", "Auto TX calibration"));
  t.push_back(check(P, "CBSAHarmonicMode", "SAHarmonicMode", "SA Harmonic mode"));
  // The values are out of step with the rows: "Q Branch" is stored as 2 and "I Branch" as 1.
  t.push_back(transferCombo(P, "CBDSBranch", "directSamplingMode", "Direct sampling", {"Disable", "Q Branch", "I Branch"},
                    {0, 2, 1}));
  t.push_back(check(P, "CBMaxSamplingRate", "MaxRxSamplingRateDev1Enabled", "Max sampling rate"));
  t.push_back(check(P, "CBGPIBClear", "GPIBClear", "GPIB Clear"));
  t.push_back(check(P, "CBGPIBClearDev2", "GPIBClearDev2", "GPIB Clear"));
  t.push_back(check(P, "CBNoiseInject", "noiseinjectenable", "Noise Inject"));
  t.push_back(check(P, "CBEXTRXMixer", "EXTRXMixerDev1", "EXT RX Mixer"));
  t.push_back(check(P, "CBEXTTXMixer", "EXTTXMixerDev1", "EXT TX Mixer"));
  t.push_back(check(P, "CBEXTTXMixerDev2", "EXTTXMixerDev2", "EXT TX Mixer"));
  t.push_back(num(P, "VrNumTXMultiplier", "TXMultiplier", "TX multiplier", 1, 64, 0));
  t.push_back(num(P, "VrNumTXMultiplier_2", "TXMultiplier_2", "TX multiplier", 1, 64, 0));

  mixerRows(t, true);
  mixerRows(t, false);

  // Channels assignment: channels count from 1.
  for (auto [ctl, k] : {std::pair{"CBDefRXCh", "DefaultRXCh"}, std::pair{"CBDefTXCh", "DefaultTXCh"},
                        std::pair{"CBDefTXCh_2", "DefaultTXCh_2"}}) {
    Row r{"TSChannels", ctl, k, Kind::Combo, "Channel", {"1", "2"}};
    r.show = [ctl, k](TfSettings& d, const MainSettings& s) {
      auto* c = w<QComboBox>(d, ctl);
      const long long v = getInt(s, k);
      // Channel 1 is row 0. A channel the combo has no row for leaves the present selection as it
      // is, rather than clearing it.
      if (v >= 1 && c->count() >= v) c->setCurrentIndex(static_cast<int>(v - 1));
    };
    r.ok = [ctl, k](TfSettings& d, MainSettings& s) {
      const int i = w<QComboBox>(d, ctl)->currentIndex();
      if (i >= 0) setInt(s, k, i + 1);
    };
    r.sample = [k](MainSettings& s, std::mt19937& g) { setInt(s, k, randInt(g, 1, 2)); };
    t.push_back(std::move(r));
  }

  // SNA/VNA Mode.
  P = "TBTSAVNAMode";
  t.push_back(transferCombo(P, "CBMultiChannelsMode", "rmultiChMode", "Mode", {"Single-channel", "Two channels", "VNA"}));
  t.push_back(check(P, "CBCh2ndVNAOff", "txCh2ndVNAOff", "2nd channel TX OFF"));
  t.push_back(transferCombo(P, "CBVNASWInterface", "VNASWInterface", "Dual Port Interface",
                    {"No interface", "RF Switch on VELTA kordexnet", "Dual RX-Device ", "Dual RX-Device Synced"}));

  // Level correction.
  P = "TSLCorr";
  t.push_back(text(P, "EFTXCorr", "CurveCorrTXIni", "TX curve correction file"));
  t.push_back(text(P, "EFRXCorr", "CurveCorrRXIni", "RX curve correction file"));
  t.push_back(text(P, "EFTXCorr_2", "CurveCorrTXIni_2", "TX curve correction file (dual device)"));
  t.push_back(text(P, "EFRXCorr_2", "CurveCorrRXIni_2", "RX curve correction file (dual device)"));
  t.push_back(check(P, "CBTSASubRXGain", "TSASubRXGain", "TSA Sub. RX Gain"));
  t.push_back(check(P, "CBSASubRXGain", "SASubRXGain", "SA Sub. RX Gain"));
  t.push_back(check(P, "CBTXLevelC", "fTXCalib", "TX level correction"));
  t.push_back(check(P, "CBRXLevelC", "fRXCalib", "RX level correction TSA"));
  t.push_back(check(P, "CBRXLevelCSA", "fRXCalibSA", "RX level correction SA"));
  t.push_back(num(P, "NERXOffset", "RXLevOffset", "RX level offset (dB)", -90, 90, 1));
  t.push_back(num(P, "NETXOffset", "TXLevOffset", "TX level offset (dB)", -90, 90, 1));
  t.push_back(num(P, "NECh2ndRXOffset", "Ch2ndRXLevOffset", "2nd Channel - RX level offset (dB)", -90, 9999, 1));
  t.push_back(num(P, "NECh2ndTXOffset", "Ch2ndTXLevOffset", "2nd Channel -TX Level Offset (dB)", -90, 9999, 1));
  t.push_back(check(P, "CBHarmonicLevelC", "harmonicLevelC", "Harmonic level correction "));

  // EXT In/Out.
  P = "TSEXTOut";
  t.push_back(intText(P, "EComNumber", "ComNumber", "COM number", 1, 0, 999));
  t.push_back(transferCombo(P, "CMSyncOutMode", "modeSyncOut", "Sync Out",
                    {"NO Sync Out", "Start only", "End only", "Start+End"}));
  t.push_back(num(P, "NEDelayASS", "delayAfterSyncStart", "Delay after sync start (ms)", 0, 2000, 0));
  t.push_back(transferCombo(P, "CMSweepOutMode", "modeSweepOut", "Sweep Out", {"No Sweep Out", "VELTA kordexnet"}));
  t.push_back(transferCombo(P, "CMTriggerINDevice", "TriggerINDevice", "Trigger IN",
                    {"No Trigger IN", "VELTA kordexnet", "Generic serial"}));
  t.push_back(intText(P, "ECMDSrvPort", "CMDSrvPort", "CMDSrv Port", -1, 1024, 65535));
  t.push_back(check(P, "CBCMDSrvActive", "CMDSrvActive", "Enable"));
  for (auto [ctl, k, cap] : {std::tuple{"EEXTGENFrom", "EXTGENFrom", "From kHz"},
                             std::tuple{"EEXTGENTo", "EXTGENTo", "To kHz"}}) {
    Row r{P, ctl, k, Kind::Edit, cap};
    r.show = [ctl, k](TfSettings& d, const MainSettings& s) {
      // Stored in Hz and edited in kHz: 2400000000 shows as 2400000. ok multiplies in long long,
      // as such a frequency exceeds 32 bits; a text that is no number is stored as -1000.
      w<QLineEdit>(d, ctl)->setText(QString::number(getInt(s, k) / 1000));
    };
    r.ok = [ctl, k](TfSettings& d, MainSettings& s) { setInt(s, k, intOfText(w<QLineEdit>(d, ctl)->text(), -1) * 1000); };
    r.sample = [](MainSettings& s, std::mt19937& g) {
      // Each of the two rows draws both keys, so the end lies above the start whichever row is
      // sampled last. The start goes up to 1000000 kHz, which leaves room below the 6000000 limit.
      const long long from = randInt(g, 1, 1000000);
      setInt(s, "EXTGENFrom", from * 1000);
      setInt(s, "EXTGENTo", randInt(g, from + 1, 6000000) * 1000);
    };
    t.push_back(std::move(r));
  }
  t.push_back(check(P, "CBEXTGenerator", "EXTGenerator", "Enable range constraints"));
  t.push_back(check(P, "CBautodetectCOM", "autodetectCOMRURUZIZOVIR", "RURUZIZOVIR COM Port autodiscovery"));
  t.push_back(transferCombo(P, "CBNSPowerInterface", "NFNSInterface", "Noise source interface",
                    {"No interface", "VELTA kordexnet", "Serial RTS line", "Generator as a Noise Source"}));
  {
    Row r{P, "LSyncOutTitle", "SleepSync", Kind::Check, ""};
    // Edit together with a control name beginning with "L" makes the page create a label instead
    // of an edit. The row has no ok, so the pulse length is displayed but not written back.
    r.kind = Kind::Edit;
    r.show = [](TfSettings& d, const MainSettings& s) {
      char b[80];
      std::snprintf(b, sizeof b, "(via serial RTS line, %dms negative pulse)", static_cast<int>(getInt(s, "SleepSync")));
      w<QLabel>(d, "LSyncOutTitle")->setText(b);
    };
    t.push_back(std::move(r));
  }

  // Computations.
  P = "TSComputations";
  for (auto [ctl, k, which, cap] : {std::tuple{"CBmWm2Antenna", "PathNamemWm2Antenna", 0, "Antenna"},
                                    std::tuple{"CBmWm2Cable", "PathNamemWm2Cable", 1, "Cable"},
                                    std::tuple{"CBuWm2Corr", "PathNameuWm2Corr", 2, "Field-strength correction"}}) {
    Row r{P, ctl, k, Kind::Combo, cap};
    // The combo's rows must run parallel to the list from factorFiles, because the row number
    // picks the file name to store. Without a selection, or with a row beyond the list, the key
    // keeps its value.
    r.ok = [ctl, k, which](TfSettings& d, MainSettings& s) {
      const std::vector<std::string>& files = d.factorFiles(which);
      const int i = w<QComboBox>(d, ctl)->currentIndex();
      if (i >= 0 && i < static_cast<int>(files.size())) setStr(s, k, files[static_cast<size_t>(i)]);
    };
    t.push_back(std::move(r));
  }
  t.push_back(num(P, "NEInputOffset", "XMLmwm2_input", "Input offset (dB)", -1000, 1000, 1));
  t.push_back(num(P, "NElogcomputeGrpupdateSec", "logcomputeGrpupdateSec", "Totals log update rate (s)", 0, 1000, 0));
  t.push_back(num(P, "NEmwm2FreqResolution", "mwm2FreqResolution", "Antenna/Cable files resolution (Hz)", 1, 1e8, 0));
  t.push_back(text(P, "EENRINI", "PathNameENRTAB", "ENR file"));
  t.push_back(num(P, "NENManAcq", "NFNACQMan", "Manual/Calibration", 1, 10000, 0));
  t.push_back(num(P, "NENAutAcq", "NFNACQAut", "Auto", 1, 10000, 0));
  {
    Row r{P, "NENDropAcq", "NFNDrops", Kind::Num, ""};
    r.lo = 0;
    r.hi = 10000;
    // One field serves two keys, and the label beside it records which. Skipped samples win when
    // NFNDrops is not 0; otherwise the field shows the delay. With NFNDrops 0 and NFTimeDelay 200
    // it reads 200 and "ms".
    r.show = [](TfSettings& d, const MainSettings& s) {
      const bool drops = getInt(s, "NFNDrops") != 0;
      w<QLabel>(d, "LNENDropAcq")->setText(drops ? "Skipped samples" : "ms");
      w<NumEdit>(d, "NENDropAcq")->setValue(static_cast<double>(getInt(s, drops ? "NFNDrops" : "NFTimeDelay")));
    };
    r.ok = [](TfSettings& d, MainSettings& s) {
      const double v = w<NumEdit>(d, "NENDropAcq")->value();
      // The label's text is the state that decides the key, so its wording must stay the same as
      // in show.
      const bool ms = w<QLabel>(d, "LNENDropAcq")->text() == "ms";
      // The key not in use is zeroed. Were NFNDrops left above 0 in ms mode, the next show would
      // take the field for skipped samples again.
      setNum(s, "NFTimeDelay", ms ? v : 0);
      setNum(s, "NFNDrops", ms ? 0 : v);
    };
    r.sample = [](MainSettings& s, std::mt19937& g) {
      const bool drops = randInt(g, 0, 1) != 0;
      // Skipped samples start at 1, because 0 means that the delay is in use.
      setInt(s, "NFNDrops", drops ? randInt(g, 1, 10000) : 0);
      setInt(s, "NFTimeDelay", drops ? 0 : randInt(g, 0, 10000));
    };
    t.push_back(std::move(r));
  }
  {
    std::vector<const char*> items;
    for (int i = 0; i >= -20; --i) items.push_back(keep(std::to_string(i)));
    Row r{P, "CBNFNGainAttn", "NFNGainAttn", Kind::Combo, "Gain attenuation (dB)", items};
    r.show = [](TfSettings& d, const MainSettings& s) {
      auto* c = w<QComboBox>(d, "CBNFNGainAttn");
      int row = -1;
      // Compares numbers instead of texts, so the item is found however the locale writes it. If
      // no item equals the value, row stays at -1 and the selection is cleared.
      for (int i = 0; i < c->count(); ++i)
        if (QLocale().toDouble(c->itemText(i)) == getNum(s, "NFNGainAttn")) row = i;
      c->setCurrentIndex(row);
    };
    r.ok = [](TfSettings& d, MainSettings& s) {
      auto* c = w<QComboBox>(d, "CBNFNGainAttn");
      if (c->currentIndex() < 0) return;
      bool ok = false;
      const double v = QLocale().toDouble(c->currentText(), &ok);
      // An unreadable item text is stored as 0, while no selection at all leaves the key alone.
      setNum(s, "NFNGainAttn", ok ? v : 0.0);
    };
    r.sample = [](MainSettings& s, std::mt19937& g) { setNum(s, "NFNGainAttn", static_cast<double>(-randInt(g, 0, 20))); };
    t.push_back(std::move(r));
  }
  t.push_back(check(P, "CBNFAdaptive", "NFAdaptive", "Adaptive on %s gain settings"));
  {
    Row r{P, "NENFTempCompK", "NFTempCompK", Kind::Num, ""};
    r.lo = 240;
    r.hi = 340;
    r.decimals = 2;
    r.show = [](TfSettings& d, const MainSettings& s) {
      // The key is kept in kelvins and the label tells the unit of the field. A stored 296.15
      // shows as 23 when the label does not read "Kelvins", and ok adds the 273.15 again. The
      // label is read here, not set, so its text has to be right before show runs.
      const bool kelvins = w<QLabel>(d, "LNENFTempCompK")->text() == "Kelvins";
      w<NumEdit>(d, "NENFTempCompK")->setValue(getNum(s, "NFTempCompK") - (kelvins ? 0.0 : 273.15));
    };
    r.ok = [](TfSettings& d, MainSettings& s) {
      const bool kelvins = w<QLabel>(d, "LNENFTempCompK")->text() == "Kelvins";
      setNum(s, "NFTempCompK", w<NumEdit>(d, "NENFTempCompK")->value() + (kelvins ? 0.0 : 273.15));
    };
    r.sample = [](MainSettings& s, std::mt19937& g) { setNum(s, "NFTempCompK", randStep(g, 240, 340, 2)); };
    t.push_back(std::move(r));
  }
  t.push_back(num(P, "NENFLoss1", "NFLoss1", "Loss 1", -1000, 1000, 2));
  t.push_back(num(P, "NENFLoss2", "NFLoss2", "Loss 2", -1000, 1000, 2));

  // Appearance.
  P = "TSColors";
  // Pairs each colour box with its key. The rows have no caption; the page derives one from the
  // control name, so a new control must begin with "Color".
  for (auto [ctl, k] : {std::pair{"ColorSA", "clChSA"}, std::pair{"ColorMaxHoldSA", "clChMaxHoldSA"},
                        std::pair{"ColorMinHoldSA", "clChMinHoldSA"}, std::pair{"ColorTSAActive", "clChActTSA"},
                        std::pair{"ColorTSAOld", "clChOldTSA"}, std::pair{"ColorTSACopy", "clChCopyTSA"},
                        std::pair{"ColorTSACh2ndActive", "clCh2ndActTSA"}, std::pair{"ColorTSACh2ndOld", "clCh2ndOldTSA"},
                        std::pair{"ColorTSACh2ndCopy", "clCh2ndCopyTSA"},
                        std::pair{"ColorMarkerTSACh2nd", "clCh2ndMarkerTSA"},
                        std::pair{"ColorTSA3rdActive", "clCh3rdActTSA"}, std::pair{"ColorTSA3rdOld", "clCh3rdOldTSA"},
                        std::pair{"ColorTSA3rdCopy", "clCh3rdCopyTSA"}, std::pair{"ColorMarker3rdTSA", "clCh3rdMarkerTSA"},
                        std::pair{"ColorMarkerSA", "clMarkerSA"}, std::pair{"ColorPeakMarkerSA", "clPeakMarkerSA"},
                        std::pair{"ColorMarkerTSA", "clMarkerTSA"}})
    t.push_back(transferColour(P, ctl, k));
  t.push_back(check(P, "CBScopeBackgroundWhite", "ScopeclWhite", "White background color combination"));
  t.push_back(numCombo(P, "CBMarkersFontSize", "markersFontSize", "Markers font size", numberItems(8, 14, false)));
  t.push_back(numCombo(P, "CBXAxisScalePrec", "XAxisScalePrec", "Grid precision", numberItems(1, 5, false)));
  t.push_back(transferCombo(P, "CBToolbarType", "toolbarType", "Toolbar",
                    {"Toolbar inside main window", "Toolbar outside main window"}));
  t.push_back(numCombo(P, "CBMainWindowFontSizeR", "mainWindowFontSizeR", "Main window font size",
                       numberItems(0, 4, false)));
  {
    Row r{P, "RBSAXScaleModeAuto", "SAXScaleMode", Kind::Radio, "Auto frequency grid divisions"};
    r.show = [](TfSettings& d, const MainSettings& s) {
      auto* a = w<QRadioButton>(d, "RBSAXScaleModeAuto");
      auto* ten = w<QRadioButton>(d, "RBSAXScaleMode10Div");
      const long long m = getInt(s, "SAXScaleMode");
      // Qt does not let the checked button of an exclusive group be unchecked by
      // setChecked(false). Exclusivity is lifted so that a stored value other than 0 or 1 can
      // leave both buttons off, and it is restored afterwards for the user's clicks.
      a->setAutoExclusive(false);
      ten->setAutoExclusive(false);
      a->setChecked(m == 0);
      ten->setChecked(m == 1);
      a->setAutoExclusive(true);
      ten->setAutoExclusive(true);
    };
    r.ok = [](TfSettings& d, MainSettings& s) {
      // If neither button is checked the key keeps its value.
      if (w<QRadioButton>(d, "RBSAXScaleModeAuto")->isChecked()) setInt(s, "SAXScaleMode", 0);
      if (w<QRadioButton>(d, "RBSAXScaleMode10Div")->isChecked()) setInt(s, "SAXScaleMode", 1);
    };
    r.sample = [](MainSettings& s, std::mt19937& g) { setInt(s, "SAXScaleMode", randInt(g, 0, 1)); };
    t.push_back(std::move(r));
    t.push_back(Row{P, "RBSAXScaleMode10Div", "SAXScaleMode", Kind::Radio, "Frequency grid with ten divisions"});
  }
  t.push_back(check(P, "CBMainMenu", "MainMenuEnabled", "Main Menu"));
  t.push_back(check(P, "CBWSPSRestore", "rWSPSRestore", "Restore saved window size and positions"));
  t.push_back(check(P, "CBGestureEnabled", "GestureEnabled", "Gesture enabled"));
  t.push_back(check(P, "CBGestureReversed", "GestureReversed", "Gesture reversed"));
  t.push_back(numCombo(P, "CBWFSamplesext", "WFSamplesext", "Time Samples", numberItems(64, 4096, true)));
  // The doubling gives nine items, from 64 to 16384.
  t.push_back(numCombo(P, "CBWFResext", "WFResext", "Data Samples", numberItems(64, 16384, true)));
  t.push_back(check(P, "CBWFIntDynRes", "WFIntDynRes", "Dynamic resolution "));
  t.push_back(check(P, "CBZoomOldStyle", "XYZoomOldStyle", "Zoom OldStyle"));
  t.push_back(transferCombo(P, "CBZoomSteps", "XYZoomSteps", "Zoom steps", {"x 0.1", "x 2"}));

  // Extra.
  P = "TSExtra";
  {
    Row r = numCombo(P, "CBFFTSizeSA", "MaxFFTSizeSA", "Max FFT size", {});
    // The table has no items for this combo, so the maker's sample would have nothing to draw from
    // and is replaced. The shift by 0 to 7 gives the powers of two from 512 to 65536.
    r.sample = [](MainSettings& s, std::mt19937& g) { setInt(s, "MaxFFTSizeSA", 512LL << randInt(g, 0, 7)); };
    t.push_back(std::move(r));
  }
  t.push_back(check(P, "CBFTXAttnDisconn", "fdisconnectedTXAttn", "Stop TXAttn value:"));
  t.push_back(num(P, "NETXAttnDisconn", "disconnectedTXAttn", "", -90, 10, 1));
  t.push_back(check(P, "CBFixIIO", "WA_iio_channel_attr_write_double", "Fix iio_channel_attr_write_double bad conversion"));
  // Stores the levels 1, 10 and 20 rather than the row numbers. Any other stored level shows no
  // selection and survives OK.
  t.push_back(transferCombo(P, "CBLDebug", "debuglevel", "Log level", {"Info", "Detailed", "Debug"}, {1, 10, 20}));
  {
    // The items count from 1 and the rows from 0, so the values are listed explicitly: row 0
    // stores 1 and row 99 stores 100.
    std::vector<int> values;
    for (int i = 1; i <= 100; ++i) values.push_back(i);
    Row r = transferCombo(P, "CBoverlapTimerfSA", "timerOverlapFactorSA", "Overlap factor", numberItems(1, 100, false), values);
    t.push_back(std::move(r));
  }
  t.push_back(check(P, "CBVrSAThread", "useVrSAThread", "Full Fast-Cycle timer overlap"));
  t.push_back(check(P, "CBBoostTSA", "boostTSA", "TSA uses overlapped timer"));
  t.push_back(check(P, "CBSSAUseEXTSweep", "SSAUseEXTSweep", "SSA devices uses firmware sweep option"));
  t.push_back(check(P, "CBupdateMarkerSASync", "fupdateMarkerSASync", "Synchronously SA marker update"));
  t.push_back(check(P, "CBScreenShotEnable", "screenShotEnable", "ScreenShot on spacebar"));
  {
    Row r{P, "TBTSADiscriminatorLevel", "TSARXHFDiscriminatorLevel", Kind::Slider,
          "TSA Enhanced Filter discriminator threshold"};
    // The slider moves in quarter dB: positions 1 to 25 stand for 0.25 to 6.25 dB. A stored 1.5
    // sets position 6, and ok turns 6 back into 1.5.
    r.lo = 1;
    r.hi = 25;
    r.show = [](TfSettings& d, const MainSettings& s) {
      const double v = getNum(s, "TSARXHFDiscriminatorLevel");
      // A value between two quarter steps is cut to the lower position, while the label below
      // shows the value itself to two decimals.
      w<QSlider>(d, "TBTSADiscriminatorLevel")->setValue(static_cast<int>(v * 4));
      w<QLabel>(d, "LTSADiscriminatorLevel")->setText(QString::asprintf("%.2f dB", v));
    };
    r.ok = [](TfSettings& d, MainSettings& s) {
      setNum(s, "TSARXHFDiscriminatorLevel", w<QSlider>(d, "TBTSADiscriminatorLevel")->value() * 0.25);
    };
    r.sample = [](MainSettings& s, std::mt19937& g) {
      setNum(s, "TSARXHFDiscriminatorLevel", static_cast<double>(randInt(g, 1, 25)) * 0.25);
    };
    t.push_back(std::move(r));
  }
  t.push_back(transferCombo(P, "CBEDDecimalSeparator", "exportDataUseLocalDS", "Export decimal separator",
                    {"Comma (,)", "Dot (.)", "Local area decimal separator"}));
  t.push_back(check(P, "CBrfPOWERON", "rfPOWERON", "Power ON"));
  t.push_back(check(P, "CBrfSSA", "rfSSA", "SA"));
  t.push_back(check(P, "CBrfSTSA", "rfSTSA", "SNA/VNA"));
  t.push_back(check(P, "CBrfSSWE", "rfSSWE", "Sweeper"));
  t.push_back(check(P, "CBrfSGEN", "rfSGEN", "Generator"));
  t.push_back(check(P, "CBrfMinimized", "rfMinimized", "Start Minimized"));
  t.push_back(check(P, "CBDedicatedThread", "rSAProcThread", "Multithreading"));
  {
    std::vector<const char*> items{"Device MAX"};
    // The numbers follow "Device MAX", so row 0 is the special case and row 1 is 5 MSPS.
    for (const char* n : numberItems(5, 56, false)) items.push_back(n);
    Row r{P, "CBMaxInstantMSPS", "MaxInstantMSPS", Kind::Combo, "Max instant rate (MSPS)", items};
    r.show = [](TfSettings& d, const MainSettings& s) {
      auto* c = w<QComboBox>(d, "CBMaxInstantMSPS");
      const long long v = getInt(s, "MaxInstantMSPS");
      // The key holds samples per second, 20000000 for the item "20". A rate that is not a whole
      // million, or that has no item, falls back to row 0; so does a stored 0, since no item reads
      // "0".
      const int i = v % 1000000 == 0 ? c->findText(QString::number(v / 1000000)) : -1;
      c->setCurrentIndex(i > 0 ? i : 0);
    };
    r.ok = [](TfSettings& d, MainSettings& s) {
      auto* c = w<QComboBox>(d, "CBMaxInstantMSPS");
      // Row 0 and a missing selection both store 0. The text of row 0 is no number and is
      // therefore not converted.
      setInt(s, "MaxInstantMSPS", c->currentIndex() <= 0 ? 0 : c->currentText().toLongLong() * 1000000);
    };
    r.sample = [](MainSettings& s, std::mt19937& g) {
      // The 4 lies just below the first numeric item and stands for "Device MAX".
      const long long m = randInt(g, 4, 56);
      setInt(s, "MaxInstantMSPS", m == 4 ? 0 : m * 1000000);
    };
    t.push_back(std::move(r));
  }

  // Logs/Export.
  P = "TSLogMarkers";
  t.push_back(text(P, "EPathNameLogSAMarkers", "PathNameLogSAMarkers", "SA markers log file"));
  t.push_back(check(P, "CBActiveLogSAMarkers", "ActiveLogSAMarkers", "Active log SA markers"));
  t.push_back(text(P, "EPathNameLogTSAMarkers", "PathNameLogTSAMarkers", "TSA markers log file"));
  t.push_back(check(P, "CBActiveLogTSAMarkers", "ActiveLogTSAMarkers", "Active log TSA markers"));
  t.push_back(text(P, "EPathNameLogSAMarkersCompGroup", "PathNameLogSAMarkersCompGroup",
                   "Log markers computation group file"));
  t.push_back(text(P, "EPathAutoExportSA", "SAAutoExportPath", "Auto-export folder"));
  t.push_back(check(P, "CBAutoExportSA", "fSAAutoExport", "Timer"));
  t.push_back(intText(P, "EAutoExportSATimer", "SAAutoExportSec", "Seconds", 60, 1, 86400));
  t.push_back(check(P, "CBAutoExportSAMM", "fSAAutoExportMM", "MKR monitor max level"));
  t.push_back(intText(P, "EAutoExportSARepeat", "SAAutoExportSecRepeat", "Repeat seconds", 60, 1, 86400));
  t.push_back(check(P, "CBAutoExportSATrigger", "fSAAutoExportTrigger", "Triggers"));
  t.push_back(check(P, "CBfAutoExportSCSS", "fSAAutoExportSCScreenshot", "Spectrum screenshot"));
  t.push_back(check(P, "CBfAutoExportWFSS", "fSAAutoExportWFScreenshot", "Waterfall screenshot"));
  t.push_back(check(P, "CBfAutoExportDPXSS", "fSAAutoExportDPXScreenshot", "Persistent phosphor screenshot"));
  t.push_back(intText(P, "EMinDiskFreeSpace", "minFreeDiskPercent", "Minimum free disk space (%)", -1, 1, 100));

  // GPS.
  P = "TSGPS";
  t.push_back(num(P, "VNEDMSLM", "GPS_AMSL_def", "Altitude (m)", 0, 0, 0));
  // No limits of their own, so samples follow the key's; the four decimals apply to the field and
  // to the samples.
  t.push_back(num(P, "VNEDLat", "GPS_Latitude_def", "Latitude (degrees)", 0, 0, 4));
  t.push_back(num(P, "VNEDLong", "GPS_Longitude_def", "Longitude (degrees)", 0, 0, 4));
  t.push_back(intText(P, "EGPSComNumber", "GPSComNumber", "GPS COM number", 0, 0, 999));
  t.push_back(transferCombo(P, "CBGPSModel", "GPSModel", "GPS model", {"NO GPS", "U-Blox NEO-x"}));
  t.push_back(check(P, "CBGPSHWFLOW", "GPSFlowCtl", "Use HW Flow Control (recommended for USB U-Blox devices)"));
  return t;
}

}  // namespace

const std::vector<Row>& rows() {
  // Built on the first call and shared from then on. The store inside keep() is finished while
  // build() runs, before the table itself, so at program end the table is destroyed first and its
  // text pointers stay valid for its whole life.
  static const std::vector<Row> table = build();
  return table;
}

}  // namespace settingsxfer
