/*
 * Lets the user append the points of a finished scan to a correction curve through a small modal
 * dialog. The export function first refuses unsuitable requests and curves, then presets the form
 * and loops: show it, check the input, walk the scan into points, ask for confirmation, append.
 * The form holds only widgets and the modal call; its field values are read afresh on each pass.
 * The curve is handed over for change only in the last step, after the user has agreed.
 */
#include "gui/dsp/tfsaveccorr.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "dsp/correxport.h"
#include "devices/curvecorr.h"
#include "platform/prompt.h"
#include "gui/widgets/numedit.h"
#include "gui/forms/tfpopmsg.h"

namespace {

// The range is set before the value, so the initial value meets its final limits.
NumEdit* presetField(QWidget* parent, const char* name, double lo, double hi, double initial) {
  auto* e = new NumEdit(parent, name);
  e->setDecimals(1);
  e->setRange(lo, hi);
  e->setValue(initial);
  return e;
}

QFrame* separator(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

void error(const std::string& text) { prompt(promptCaption::Error, text, PromptIcon::Warning); }

struct TypeEntry {
  const char* name;
  int type;
};

// The number in each entry is the type code passed on to the curve. Direction is tested first, so
// a transmit request ignores the harmonic factor; on receive, offsets 0 and 1 mean the
// fundamental, and only other offsets look at hFactor. For example, receive with offset 3 and
// hFactor 5 offers types 3 and 13.
std::vector<TypeEntry> typeEntries(const CorrExportRequest& r) {
  if (r.direction == 1) return {{"Fundamental", 0}, {"Fundamental TXPwr", 1}};
  if (r.FTXRXOffset == 0 || r.FTXRXOffset == 1) return {{"Fundamental", 0}, {"Fundamental RXGain", 1}};
  if (r.hFactor == 3) return {{"Harmonic Third", 2}, {"Harmonic Third RXGain", 12}};
  if (r.hFactor == 5) return {{"Harmonic Fifth", 3}, {"Harmonic Fifth RXGain", 13}};
  return {};
}

// The value part of a "name=value" entry; 0 when there is none or it is not a number.
int32_t entryType(const QString& entry) {
  // "Harmonic Third RXGain=12" gives 12: the text after the first equals sign is trimmed and
  // converted.
  const int eq = entry.indexOf('=');
  if (eq < 0) return 0;
  bool ok = false;
  const int v = entry.mid(eq + 1).trimmed().toInt(&ok);
  return ok ? v : 0;
}

// Any frequency offset rules the export out. Modes 0 and 1 pass in both directions, 3 and 4 only
// on receive, and 2 in neither.
bool configurationAllowsExport(const CorrExportRequest& r) {
  if (r.fOffset != 0) return false;
  const int m = r.FTXRXOffset;
  if (r.direction == 1) return m == 0 || m == 1;
  return m == 0 || m == 1 || m == 3 || m == 4;
}

}  // namespace

TfSaveCCorr* fSaveCCorr = nullptr;

TfSaveCCorr::TfSaveCCorr(QWidget* parent) : QDialog(parent, Qt::Tool) {
  setObjectName("fSaveCCorr");
  setWindowTitle("Export to correction table");
  setFixedSize(319, 294);
  QFont face("MS Sans Serif");
  face.setPixelSize(11);
  setFont(face);

  // These starting values are not what the user sees in an export: exportScanToCorrTable presets
  // every field before showing the form.
  NEMinGadB = presetField(this, "NEMinGadB", -1000, 1000, -1000);
  NEMaxGadB = presetField(this, "NEMaxGadB", -1000, 1000, -1000);
  CBType = new QComboBox(this);
  CBType->setObjectName("CBType");
  CBPort = new QComboBox(this);
  CBPort->setObjectName("CBPort");
  // The order matters: the export uses the item's index as the port number, so index 0 must stay
  // "All".
  CBPort->addItems({"All (0)", "1", "2"});
  NEMinStepdB = presetField(this, "NEMinStepdB", 0, 10, 0);
  NEOffset = presetField(this, "NEOffset", -1000, 1000, -1000);
  Button1 = new QPushButton("Ok", this);
  Button1->setObjectName("Button1");
  Button2 = new QPushButton("Cancel", this);
  Button2->setObjectName("Button2");
  // Cancel is the default button, so accepting needs a deliberate choice of Ok.
  Button2->setDefault(true);
  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
  connect(Button2, &QPushButton::clicked, this, &QDialog::reject);

  auto* grid = new QGridLayout;
  int row = 0;
  // The label takes the current row and the field then advances it, so both share one row and the
  // next call starts below.
  auto addRow = [&](const char* label, QWidget* field) {
    grid->addWidget(new QLabel(label, this), row, 0);
    grid->addWidget(field, row++, 1);
  };
  addRow("Min GadB", NEMinGadB);
  addRow("Max GadB", NEMaxGadB);
  addRow("Type", CBType);
  addRow("Port", CBPort);
  grid->addWidget(separator(this), row++, 0, 1, 2);
  addRow("Min step dB", NEMinStepdB);
  addRow("Offset dB", NEOffset);
  grid->addWidget(new QLabel("(RXGain-TXPwr)", this), row++, 1);
  grid->addWidget(separator(this), row++, 0, 1, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);
  auto* outer = new QVBoxLayout(this);
  outer->addLayout(grid);
  outer->addStretch();
  outer->addLayout(buttons);

  setTabOrder(Button1, Button2);
  setTabOrder(Button2, NEMinGadB);
  setTabOrder(NEMinGadB, NEMaxGadB);
  setTabOrder(NEMaxGadB, CBType);
  setTabOrder(CBType, CBPort);
  setTabOrder(CBPort, NEMinStepdB);
  setTabOrder(NEMinStepdB, NEOffset);
}

// A set modalHook replaces the display altogether and supplies the result itself.
int TfSaveCCorr::runModal() {
  if (modalHook) return modalHook(*this);
  if (parentWidget()) {
    const QRect p = parentWidget()->window()->frameGeometry();
    // Subtracting the dialog's own centre turns the wanted centre into a top-left corner: at 319 x
    // 294 that centre is (159, 146), so a parent centred at (500, 400) puts the dialog at (341,
    // 254).
    move(p.center() - rect().center());
  }
  return exec();
}

// Returns 0 when the points were saved, 1 when the user cancelled the form, and -1 when the export
// was refused or failed, after a message.
int exportScanToCorrTable(TfSaveCCorr& form, curvecorr* curve, const CorrExportRequest& request) {
  const bool rx = request.direction == 0;
  if (!configurationAllowsExport(request)) {
    error(rx ? "The selected TSA configuration is not valid for export to the RX correction table."
             : "The selected TSA configuration is not valid for export to the TX correction table.");
    return -1;
  }
  if (!curve) {
    error("The curve correction table does not exist.");
    return -1;
  }
  // Only a curve loaded from a file can be extended and saved.
  if (curve->fileName.empty()) {
    error("The curve correction table is not loaded.");
    return -1;
  }

  form.setWindowTitle(rx ? "Export to the RX correction table" : "Export to the TX correction table");
  form.CBType->clear();
  for (const TypeEntry& e : typeEntries(request))
    form.CBType->addItem(QString("%1=%2").arg(e.name).arg(e.type));
  // Presets are set once, before the loop, so a refused input or a "No" brings the form back with
  // the user's own entries. The gain limits start at the full range of their fields.
  form.NEMinGadB->setValue(-1000);
  form.NEMaxGadB->setValue(1000);
  form.CBType->setCurrentIndex(form.CBType->count() > 0 ? 0 : -1);
  form.CBPort->setCurrentIndex(1);
  form.NEMinStepdB->setValue(0.5);
  form.NEOffset->setValue(request.offsetPreset);

  for (;;) {
    if (form.runModal() != QDialog::Accepted) return 1;
    const double minGain = form.NEMinGadB->value();
    const double maxGain = form.NEMaxGadB->value();
    const double minStep = form.NEMinStepdB->value();
    const int32_t type = entryType(form.CBType->currentText());
    const int32_t port = form.CBPort->currentIndex();
    // An empty text means accepted; otherwise it is the message to show before the form reopens.
    const std::string refused = validateCorrExport(*curve, minStep, minGain, maxGain, type, port);
    if (!refused.empty()) {
      error(refused);
      continue;
    }

    // The whole scan is read before anything is added, so a bad line
    // cannot leave part of it in the curve.
    const bool closing = rx || type == 0;
    CorrExportWalk walk;
    {
      // The inner block ends the wait object's life before a prompt below can open.
      PopMsgScope wait("Computing the results, please wait...");
      walk = walkScanForCorrPoints(request.scan, form.NEOffset->value(), minStep, closing, request.upperLimit);
    }
    if (walk.status != 0) {
      prompt(promptCaption::Error, corrExportWalkMessage(walk.status));
      return -1;
    }
    const std::string question = "Will be added " + std::to_string(walk.keptLines) +
                                 " entries on the correction table. Do you want to continue?";
    // Answering no returns to the form, with nothing appended yet.
    if (prompt(promptCaption::Confirm, question, PromptIcon::Question, PromptButtons::YesNo) != PromptAnswer::Yes)
      continue;

    int saved;
    {
      PopMsgScope wait("Saving the data, please wait...");
      saved = appendCorrExport(*curve, walk.points, type, port, minGain, maxGain);
    }
    if (saved != 0) {
      // The curve's own error text goes on a second line, when there is one.
      prompt(promptCaption::Error, "The correction table was not processed successfully." +
                                       (curve->saveError.empty() ? std::string() : "\n" + curve->saveError));
      return -1;
    }
    prompt(promptCaption::Completed,
           "The correction table was processed successfully. " + std::to_string(walk.points.size()) +
               " entries added",
           PromptIcon::Information);
    return 0;
  }
}
