/*
 * Turns the typed frequencies and offsets into a harmonic calculation and appends its lines to the
 * memo. Showing the window loads the two stored offsets; the calculate button reads the fields and
 * takes two further inputs from the settings. Apply is a separate step that writes the two offsets
 * back after a question, whether or not anything was calculated. Without settings the calculation
 * still runs, while loading and storing do nothing.
 */
#include "gui/forms/tfharmoniccalc.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdint>

#include "settings/mainsettings.h"
#include "settings/mainsettings_tsa.h"
#include "netan/harmoniccalc.h"
#include "platform/prompt.h"
#include "gui/widgets/screenfit.h"

TFHarmonicCalc* FHarmonicCalc = nullptr;

namespace {

QLineEdit* edit(QWidget* parent, const char* name, const QString& text) {
  auto* e = new QLineEdit(text, parent);
  e->setObjectName(name);
  return e;
}

// The framework's conversion failures, as the user sees them.
bool readFloat(const QLineEdit* e, double& v) {
  bool ok = false;
  v = e->text().trimmed().toDouble(&ok);
  if (!ok) prompt(promptCaption::Error, "'" + e->text().toStdString() + "' is not a valid floating point value",
                  PromptIcon::Error);
  return ok;
}
// Whole numbers only: "1e9" or "2.0" fails. With report false the failure stays silent, which
// Apply uses to skip a field without a message.
bool readInt(const QLineEdit* e, int64_t& v, bool report) {
  bool ok = false;
  v = e->text().trimmed().toLongLong(&ok);
  if (!ok && report)
    prompt(promptCaption::Error, "'" + e->text().toStdString() + "' is not a valid integer value", PromptIcon::Error);
  return ok;
}

}  // namespace

TFHarmonicCalc::TFHarmonicCalc(QWidget* parent) : QWidget(parent) {
  setObjectName("FHarmonicCalc");
  screenfit::openCentred(this);
  setWindowTitle("Harmonic Calc");
  setWindowFlag(Qt::Tool);
  auto* v = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  v->addLayout(form);
  Efreq = edit(this, "Efreq", "10000000000");
  CBhFactor = new QComboBox(this);
  CBhFactor->setObjectName("CBhFactor");
  CBhFactor->addItems({"3", "5", "7", "9"});
  EfCW = edit(this, "EfCW", "");
  EfOffsetLO = edit(this, "EfOffsetLO", "");
  // Yellow marks the two fields that Apply stores.
  for (QLineEdit* e : {EfCW, EfOffsetLO}) e->setStyleSheet("background: yellow");
  EfTXOffset = edit(this, "EfTXOffset", "0");
  EfRXOffset = edit(this, "EfRXOffset", "0");
  form->addRow("freq", Efreq);
  form->addRow("hFactor", CBhFactor);
  form->addRow("HfCW", EfCW);
  form->addRow("HfOffsetLO", EfOffsetLO);
  form->addRow("fTXOffset", EfTXOffset);
  form->addRow("fRXOffset", EfRXOffset);
  Button1 = new QPushButton("vvv", this);
  Button1->setObjectName("Button1");
  Button2 = new QPushButton("< Apply >", this);
  Button2->setObjectName("Button2");
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName("Memo1");
  Memo1->setReadOnly(true);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  v->addWidget(Button1);
  v->addWidget(Memo1, 1);
  v->addWidget(Button2);
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
}

void TFHarmonicCalc::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  FormShow();
}

// Only the two stored offsets are reloaded, which drops unapplied edits of them. The other fields
// keep what was last typed.
void TFHarmonicCalc::FormShow() {
  if (!settings) return;
  EfCW->setText(QString::number(settings->tsa().HfCW));
  EfOffsetLO->setText(QString::number(settings->tsa().HfOffsetLO));
}

void TFHarmonicCalc::Button1Click() {
  HarmonicCalcInput in;
  // The factor shown counts before the user picked one.
  in.hFactor = CBhFactor->currentText().toInt();
  // The chain stops at the first field that fails, so the user gets one message at a time, in this
  // order.
  if (!readFloat(Efreq, in.freq) || !readInt(EfCW, in.cw, true) || !readInt(EfOffsetLO, in.offsetLO, true) ||
      !readFloat(EfTXOffset, in.txOffset) || !readFloat(EfRXOffset, in.rxOffset))
    return;
  // Without settings these two inputs keep the defaults of HarmonicCalcInput.
  if (settings) {
    in.window = settings->tsa().fWindow;
    in.samplingTSA = settings->tsa().HfSamplingTSA;
  }
  // The user's locale supplies the thousands separator for the output only; the input fields do
  // not accept it.
  const std::string sep = QLocale().groupSeparator().toStdString();
  for (const std::string& line : harmonicCalcLines(harmonicCalc(in), sep))
    Memo1->appendPlainText(QString::fromStdString(line));
}

void TFHarmonicCalc::Button2Click() {
  if (prompt("Apply", "Are you sure to apply these values to settings?", PromptIcon::Question,
             PromptButtons::YesNo) == PromptAnswer::No)
    return;
  if (!settings) return;
  // A text that is no integer (or none the setting can hold) keeps the setting.
  auto store = [](const QLineEdit* e, int& field) {
    int64_t v = 0;
    // The value is parsed as 64 bits and checked before the cast, which could otherwise change it.
    // 3000000000 is a valid integer but lies above 2147483647, so the setting stays as it was.
    if (readInt(e, v, false) && v >= INT32_MIN && v <= INT32_MAX) field = static_cast<int>(v);
  };
  // The two fields are stored independently: a bad text in one does not hold back the other.
  store(EfCW, settings->tsa().HfCW);
  store(EfOffsetLO, settings->tsa().HfOffsetLO);
}
