// Where the settings dialog's controls sit. Each page is a form: a caption,
// then the field, then what belongs to it on the same row (its unit, its
// file buttons); check boxes and button rows span the form. The controls
// themselves are made by the pages and the transfer rows; this only places
// them, so every name and handler stays where it was.
#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "gui/widgets/numedit.h"
#include "settingspages.h"
#include "tfsettings.h"

namespace {

// Rows of one form, its controls found by name in the dialog. A part
// written "=text" is a new label with that text (a unit); a caption written
// "@name" is an existing label of the dialog.
class FormRows {
 public:
  // Holds a reference to the dialog and a pointer to the form, and owns neither. A copy therefore
  // adds rows to the same form, which is why the helpers below can take FormRows by value.
  FormRows(TfSettings& d, QFormLayout* form) : d_(d), form_(form) {}

  // Looks a control up by its object name anywhere below the dialog, so it must already exist as a
  // descendant before its row is laid out. Renaming a control means changing its name here as
  // well.
  QWidget* find(const char* name) const {
    QWidget* w = d_.findChild<QWidget*>(QString::fromLatin1(name));
    if (w == nullptr) std::abort();  // a layout naming a control no page made
    return w;
  }

  // caption | field [beside...]; every label beside the field names it.
  void row(const char* caption, std::initializer_list<const char*> parts) {
    // The first part is the field of the row: it decides the stretching and is what the labels
    // point to. The list must therefore hold at least one part.
    QWidget* field = part(*parts.begin());
    // A lone path edit goes into the form as it is. Anything else gets a host widget, whose
    // trailing stretch takes up the spare width.
    QWidget* host = field;
    // A field keeps its own width (only a path edit takes the row's).
    if (parts.size() > 1 || !stretches(field)) {
      host = new QWidget;
      auto* h = new QHBoxLayout(host);
      h->setContentsMargins(0, 0, 0, 0);
      for (const char* p : parts) {
        // The field was already resolved above and is reused here. Resolving it again would create
        // a second label if it were written as "=text".
        QWidget* x = p == *parts.begin() ? field : part(p);
        // A stretch of 1 goes to a path edit in first place, so it grows while its buttons keep
        // their size. Path edits further along the row get 0.
        h->addWidget(x, x == field && stretches(field) ? 1 : 0);
        if (auto* unit = qobject_cast<QLabel*>(x); unit && x != field) unit->setBuddy(field);
      }
      // Without a growing field, the stretch at the end keeps the controls together on the left.
      if (!stretches(field)) h->addStretch(1);
    }
    // A null caption gives a row across both columns, with no label to tie to the field.
    if (caption == nullptr) return form_->addRow(host);
    // The cast behind "@" isn't checked, so the name must be that of a QLabel. Reusing the
    // dialog's own label lets other code keep changing its text, as applyExtLOCaps does with the
    // LO captions.
    QLabel* label = caption[0] == '@' ? static_cast<QLabel*>(find(caption + 1)) : new QLabel(QString::fromUtf8(caption));
    label->setBuddy(field);
    form_->addRow(label, host);
  }
  // Controls side by side across the form (check boxes, buttons, notes).
  void span(std::initializer_list<const char*> parts) {
    // A single control is added directly, without a host, so it takes the full width of the form.
    if (parts.size() == 1) {
      QWidget* w = part(*parts.begin());
      // A row of radio buttons keeps them together at its start.
      if (auto* box = qobject_cast<QHBoxLayout*>(w->layout())) box->addStretch(1);
      return form_->addRow(w);
    }
    auto* host = new QWidget;
    auto* h = new QHBoxLayout(host);
    h->setContentsMargins(0, 0, 0, 0);
    // Unlike row, this ties no label to a field, so a unit placed here is plain text beside its
    // control.
    for (const char* p : parts) h->addWidget(part(p));
    h->addStretch(1);
    form_->addRow(host);
  }
  // A group box of the dialog holding a form of its own, placed as a row.
  FormRows group(const char* name, bool place = true) {
    // The name must belong to a QGroupBox, since the cast isn't checked.
    auto* g = static_cast<QGroupBox*>(find(name));
    auto* f = new QFormLayout;
    // A box that already has a layout keeps it, and the new form goes in above its content. That
    // layout has to be a QBoxLayout, because the cast relies on it.
    if (g->layout() == nullptr)
      g->setLayout(f);
    else
      static_cast<QBoxLayout*>(g->layout())->insertLayout(0, f);
    // With place set to false the box stays where it is and gains just the inner form.
    if (place) form_->addRow(g);
    // The result works on the inner form, so rows added through it land in the box while the
    // caller's object goes on adding to the page.
    return FormRows(d_, f);
  }
  // A group box made here (no control of its own).
  FormRows newGroup(const char* title) {
    // Passing the box to the form's constructor installs the form as its layout. The page's form
    // then takes over the box when it is added as a row.
    auto* g = new QGroupBox(QString::fromUtf8(title));
    auto* f = new QFormLayout(g);
    form_->addRow(g);
    return FormRows(d_, f);
  }
  QFormLayout* form() const { return form_; }

 private:
  QWidget* part(const char* p) const {
    // Each "=text" part makes a new label, so the same unit can be written in many rows. The text
    // is read as UTF-8, which the degree signs of the GPS page need.
    if (p[0] != '=') return find(p);
    return new QLabel(QString::fromUtf8(p + 1));
  }
  // True for a plain line edit such as a path or a URI. A NumEdit is excluded, so number fields
  // stay at their own width.
  static bool stretches(QWidget* w) { return qobject_cast<QLineEdit*>(w) && !qobject_cast<NumEdit*>(w); }

  TfSettings& d_;
  QFormLayout* form_;
};

// Device 1 has no suffix and the others carry their number: CBSDRModel with 1 stays CBSDRModel,
// and with 2 becomes CBSDRModel_2.
std::string layoutName(const char* base, int n) { return n == 1 ? base : std::string(base) + "_" + std::to_string(n); }

// The fields of one device: device 1 in its group box, devices 2 and 3 on
// their own pages.
void layDeviceRows(FormRows f, int n) {
  const std::string s = n == 1 ? "" : "_" + std::to_string(n);
  auto k = [&](const char* base) { return layoutName(base, n); };
  // The names are kept in local strings because the rows take plain pointers, which must stay
  // valid during each call. Not all follow layoutName: the scan and credential buttons carry a
  // number for device 1 too, as in BScan_1, and the LED has no underscore, as in BLED1. The "@"
  // goes in front of the finished name, giving @LDevices_2 for device 2.
  const std::string model = k("CBSDRModel"), scan = "BScan_" + std::to_string(n), units = k("CBSDRDevices"),
                    unitCaption = "@" + k("LDevices"), note = k("LURIOverride"), conn = "@" + k("LConnOverride"),
                    uri = k("EOverrideURI"), ref = k("VrNumRefFrequency"), refUnit = k("LFreqRef"),
                    xoCaption = "@" + k("LXOCorrection"), xo = k("VrNumXOCorr"), xoUnit = k("LXOCorrectionUnit"),
                    rx = k("VrNumfOffsetRX"), rxUnit = k("LVrNumfOffsetRX"), tx = k("VrNumfOffsetTX"),
                    txUnit = k("LVrNumfOffsetTX"), tsCaption = "@" + k("LCBPTSCV"), ts = k("CBPTSCV"),
                    cred = "BSetCredential_" + std::to_string(n), led = "BLED" + std::to_string(n),
                    load = k("BLoadCustomTemplate"), exp = k("BExportCustomTemplate");
  f.row("Model", {model.c_str(), scan.c_str()});
  f.row(unitCaption.c_str(), {units.c_str()});
  f.span({note.c_str()});
  f.row(conn.c_str(), {uri.c_str()});
  f.row("Reference frequency", {ref.c_str(), refUnit.c_str()});
  f.row(xoCaption.c_str(), {xo.c_str(), xoUnit.c_str()});
  f.row("RX converter offset", {rx.c_str(), rxUnit.c_str()});
  f.row("TX converter offset", {tx.c_str(), txUnit.c_str()});
  f.row(tsCaption.c_str(), {ts.c_str()});
  // A single row holds the credential button, the LED and the two template buttons, so all four
  // must exist for each of the three devices.
  f.span({cred.c_str(), led.c_str(), load.c_str(), exp.c_str()});
}

void layMixerRows(FormRows f, bool rx) {
  // Picks the RX or the TX name. Both are written out in full because the pairs don't follow one
  // pattern, as with Button16 and Button18.
  auto n = [rx](const char* a, const char* b) { return rx ? a : b; };
  f.row("LO device model", {n("CBEXTLORXModel", "CBEXTLOTXModel"), n("BScan_EXLOModel", "BScan_EXLOTXModel")});
  f.row(n("@LEXTLORXdevices", "@LEXTLOTXdevices"), {n("CBEXTLODevices", "CBEXTLOTXDevices")});
  f.span({n("LURIOverrideEXT", "LURIOverrideEXTTX")});
  f.row(n("@LConnOverrideEXT", "@LConnOverrideEXTTX"), {n("EOverrideURIEXT", "EOverrideURIEXTTX")});
  f.row("Reference frequency", {n("VrNumRefFrequencyEXT", "VrNumRefFrequencyEXTTX"), n("LFreqRefEXT", "LFreqRefEXTTX")});
  f.row(n("@LXOCorrectionEXT", "@LXOCorrectionEXTTX"),
        {n("VrNumXOCorrEXT", "VrNumXOCorrEXTTX"), n("LXOCorrectionUnitEXT", "LXOCorrectionUnitEXTTX")});
  f.row("LO power", {n("VrNumAttenuatorEXT", "VrNumAttenuatorEXTTX"), "=dBm"});
  f.span({n("RadioBox_upconversion_LORX", "RadioBox_upconversion_LOTX")});
  // The pages differ here in meaning as well as in name: the RX mixer asks for the IF and the TX
  // mixer for the RF frequency.
  f.row(rx ? "IF frequency" : "RF frequency", {n("VrNumIFFreqEXT", "VrNumRFFreqEXTTX"), "=Hz"});
  f.row("Harmonic Order", {n("VrNumHFactorEXT", "VrNumHFactorEXTTX")});
  f.span({n("CBFixedLOEXT", "CBFixedLOEXTTX")});
  f.row("Fixed LO frequency", {n("VrNumFixedLOFrequencyEXT", "VrNumFixedLOFrequencyEXTTX"), "=Hz"});
  f.span({n("VrNumIFBandwidthEXT", "VrNumIFBandwidthEXTTX")});  // kept hidden
  // The same place holds a different option on each page: the negative IF choice for RX, and the
  // LO shared with the RX mixer for TX.
  f.span({n("CBIFNegativeLOEXT", "CBSharedLORXTX")});
  f.row("Harmonic order table", {n("EHFactorRXINI", "EHFactorTXINI"), n("Button16", "Button18"), n("Button17", "Button19")});
}

// The trace and marker colours in a grid, three pairs to a row.
void layColourGrid(TfSettings& d, QFormLayout* form) {
  // The order of this table is the order on screen, filled row by row. Each first entry must be
  // the object name of a colour control.
  static const std::pair<const char*, const char*> kColours[] = {
      {"ColorSA", "SA trace"},
      {"ColorMaxHoldSA", "SA max hold"},
      {"ColorMinHoldSA", "SA min hold"},
      {"ColorMarkerSA", "SA marker"},
      {"ColorPeakMarkerSA", "SA peak marker"},
      {"ColorMarkerTSA", "TSA marker"},
      {"ColorTSAActive", "TSA trace"},
      {"ColorTSAOld", "TSA previous trace"},
      {"ColorTSACopy", "TSA copy"},
      {"ColorTSACh2ndActive", "2nd channel trace"},
      {"ColorTSACh2ndOld", "2nd channel previous"},
      {"ColorTSACh2ndCopy", "2nd channel copy"},
      {"ColorMarkerTSACh2nd", "2nd channel marker"},
      {"ColorTSA3rdActive", "3rd channel trace"},
      {"ColorTSA3rdOld", "3rd channel previous"},
      {"ColorTSA3rdCopy", "3rd channel copy"},
      {"ColorMarker3rdTSA", "3rd channel marker"},
  };
  auto* g = new QGroupBox("Colours");
  auto* grid = new QGridLayout(g);
  int i = 0;
  for (auto [name, caption] : kColours) {
    QWidget* box = d.findChild<QWidget*>(name);
    auto* label = new QLabel(caption);
    label->setBuddy(box);
    // Each pair takes two columns, the label and then its box. Entry 4, the SA peak marker, goes
    // to row 4 / 3 = 1, with its label in column 4 % 3 * 2 = 2 and its box in column 3.
    grid->addWidget(label, i / 3, (i % 3) * 2);
    grid->addWidget(box, i / 3, (i % 3) * 2 + 1);
    ++i;
  }
  // The pairs use columns 0 to 5. The empty column 6 takes the spare width, so the boxes stay next
  // to their labels.
  grid->setColumnStretch(6, 1);
  form->addRow(g);
}

}  // namespace

// Places the existing controls page by page. It has to run after the pages and transfer rows have
// made them, because find aborts on a missing name. The order of the calls in each block is the
// order of the rows on screen.
void TfSettings::layOutPages() {
  // Empties a page's form and returns a FormRows on it, so each block starts with no rows from
  // before.
  auto page = [this](const char* name) {
    auto* p = findChild<SettingsPage*>(name);
    p->clearForm();
    return FormRows(*this, p->form());
  };

  {  // Devices: the count, then device 1 beside the pages of devices 2 and 3.
    FormRows f = page("TSDevices");
    f.span({"RadioBox_multdevices"});
    auto* both = new QWidget;
    auto* h = new QHBoxLayout(both);
    h->setContentsMargins(0, 0, 0, 0);
    auto* gbfd = findChild<QGroupBox*>("GBFD");
    // The form is installed directly as the layout of the group box, which must not have one yet.
    // The box itself isn't added as a row, since it shares one with PC_2.
    auto* f1 = new QFormLayout(gbfd);
    layDeviceRows(FormRows(*this, f1), 1);
    // Both halves are aligned to the top, so the shorter one isn't stretched or centred beside the
    // taller, and the stretch after them keeps the two on the left.
    h->addWidget(gbfd, 0, Qt::AlignTop);
    h->addWidget(PC_2, 0, Qt::AlignTop);
    h->addStretch(1);
    // The host goes straight into the underlying form, since row and span take names and this
    // widget has none.
    f.form()->addRow(both);
    // Devices 2 and 3 use the same rows as device 1, but on pages with forms of their own, which
    // are cleared first.
    layDeviceRows(page("TSRXTX_2"), 2);
    layDeviceRows(page("TSRX_2"), 3);
  }
  {  // Device options: the columns of each device under its model and unit.
    FormRows f = page("TSDeviceOptions");
    // The model and unit rows go above the columns if the group box already has a layout, because
    // group inserts its form at the top.
    FormRows d1 = f.group("GBFDO");
    d1.row("Model", {"LFDOModel"});
    d1.row("Unit", {"LFDODevice"});
    FormRows d2 = f.group("GBTXDO");
    d2.row("Model", {"LSDOModel"});
    d2.row("Unit", {"LSDODevice"});
  }
  // Both mixer pages come from one function, so a row added there appears on both and needs a
  // control name for each.
  layMixerRows(page("TSEXTRXMixer"), true);
  layMixerRows(page("TSEXTTXMixer"), false);
  {
    FormRows f = page("TSChannels");
    FormRows g1 = f.group("GBFDC");
    g1.row("Model", {"LFDModel"});
    g1.row("Unit", {"LFDDevice"});
    g1.row("Main RX channel", {"CBDefRXCh"});
    // This caption is a label of the dialog, unlike the fixed ones around it, so its text can be
    // changed elsewhere without touching the layout.
    g1.row("@LDefaultTXCh", {"CBDefTXCh"});
    FormRows g2 = f.group("GBTXDC");
    g2.row("Model", {"LSDModel"});
    g2.row("Unit", {"LSDDevice"});
    g2.row("TX channel", {"CBDefTXCh_2"});
  }
  {
    FormRows f = page("TBTSAVNAMode");
    f.row("Mode", {"CBMultiChannelsMode"});
    f.span({"CBCh2ndVNAOff"});
    f.row("@LVNASWInterface", {"CBVNASWInterface"});
    f.span({"STNoteTSAVNA"});
    f.span({"ImageDGM"});
  }
  {  // Level correction: each file with its picker and its "load".
    FormRows f = page("TSLCorr");
    f.row("TX correction file", {"EFTXCorr", "Button3", "Button4"});
    f.row("RX correction file", {"EFRXCorr", "Button5", "Button6"});
    // Rows added through dual land inside the group box, while the f rows after it continue on the
    // page below the box.
    FormRows dual = f.group("GBINI_2");
    dual.row("TX correction file", {"EFTXCorr_2", "BINITXCorr_2", "BLINITXCorr_2"});
    dual.row("RX correction file", {"EFRXCorr_2", "BINIRXCorr_2", "BLINIRXCorr_2"});
    f.row("Linearization table", {"Button9"});
    f.span({"CBTXLevelC", "CBRXLevelC", "CBRXLevelCSA"});
    f.span({"CBTSASubRXGain", "CBSASubRXGain", "CBHarmonicLevelC"});
    // The parts after the field keep their order: first the unit, then the control that belongs to
    // the offset. The unit label is tied to the field, the other control isn't unless it is a
    // label.
    f.row("TX level offset", {"NETXOffset", "=dB", "PLossGainTXOffset"});
    f.row("RX level offset", {"NERXOffset", "=dB", "PLossGainRXOffset"});
    f.row("2nd Channel -TX Level Offset", {"NECh2ndTXOffset", "=dB", "PLossGainCh2ndTXOffset"});
    f.row("2nd Channel - RX level offset", {"NECh2ndRXOffset", "=dB", "PLossGainCh2ndRXOffset"});
  }
  {
    FormRows f = page("TSEXTOut");
    f.row("COM number", {"EComNumber"});
    f.span({"CBautodetectCOM"});
    f.row("Sync Out", {"CMSyncOutMode", "LSyncOutTitle"});
    f.row("Delay after sync start", {"NEDelayASS", "=ms"});
    f.row("Sweep Out", {"CMSweepOutMode"});
    f.row("Sweep out ramp table", {"Button15"});
    f.row("Trigger IN", {"CMTriggerINDevice"});
    f.row("Noise source interface", {"CBNSPowerInterface"});
    // The group is placed at the moment it is made, so it stands below the rows already added and
    // above the EXT generator group.
    FormRows srv = f.newGroup("Command server");
    srv.span({"CBCMDSrvActive"});
    srv.row("Port", {"ECMDSrvPort"});
    FormRows gen = f.newGroup("EXT generator");
    gen.span({"CBEXTGenerator"});
    gen.row("From", {"EEXTGENFrom", "=kHz"});
    gen.row("To", {"EEXTGENTo", "=kHz"});
  }
  {
    FormRows f = page("TSComputations");
    FormRows field = f.newGroup("Field strength");
    field.row("Antenna", {"CBmWm2Antenna"});
    field.row("Cable", {"CBmWm2Cable"});
    field.row("Input offset", {"NEInputOffset", "=dB"});
    field.row("Field-strength correction", {"CBuWm2Corr"});
    field.row("Totals log update rate", {"NElogcomputeGrpupdateSec", "=s"});
    field.row("Antenna/Cable files resolution", {"NEmwm2FreqResolution", "=Hz"});
    FormRows nf = f.newGroup("Noise figure");
    nf.row("ENR file", {"EENRINI", "Button13", "Button14"});
    nf.row("ENR table", {"Button11"});
    nf.row("Acquisitions, manual", {"NENManAcq"});
    nf.row("Acquisitions, auto", {"NENAutAcq"});
    nf.row("After a noise-source switch", {"NENDropAcq", "LNENDropAcq"});
    nf.row("Gain or attenuation after the DUT", {"CBNFNGainAttn", "=dB"});
    nf.span({"CBNFAdaptive"});
    nf.row("Reference temperature", {"NENFTempCompK", "LNENFTempCompK"});
    nf.row("Loss before the DUT", {"NENFLoss1", "=dB"});
    nf.row("Loss after the DUT", {"NENFLoss2", "=dB"});
  }
  {  // Appearance: the colours on the left, the rest on the right.
    // This page isn't opened with the page helper because its form gets one row holding two forms
    // side by side.
    SettingsPage* p = findChild<SettingsPage*>("TSColors");
    p->clearForm();
    auto* cols = new QWidget;
    auto* h = new QHBoxLayout(cols);
    h->setContentsMargins(0, 0, 0, 0);
    auto* left = new QFormLayout;
    auto* right = new QFormLayout;
    // The host's layout takes over both forms here, before they have rows, so the controls added
    // later get the host as their parent.
    h->addLayout(left);
    h->addLayout(right);
    p->form()->addRow(cols);
    layColourGrid(*this, left);
    // The same form that received the colour grid is wrapped again, so these rows follow below the
    // grid.
    FormRows l(*this, left);
    l.span({"CBScopeBackgroundWhite"});
    l.row("Markers font size", {"CBMarkersFontSize"});
    l.span({"RadioBox_SAXScaleMode"});
    l.row("Grid precision", {"CBXAxisScalePrec"});
    FormRows r(*this, right);
    r.row("Toolbar", {"CBToolbarType"});
    r.row("Main window font size", {"CBMainWindowFontSizeR"});
    r.span({"CBMainMenu", "CBWSPSRestore"});
    r.span({"CBGestureEnabled", "CBGestureReversed"});
    r.span({"CBZoomOldStyle"});
    r.row("Zoom steps", {"CBZoomSteps"});
    FormRows wf = r.newGroup("Waterfall");
    wf.row("Time Samples", {"CBWFSamplesext"});
    wf.row("Data Samples", {"CBWFResext"});
    wf.span({"LWFWarning"});
    wf.span({"CBWFIntDynRes"});
  }
  {
    FormRows f = page("TSExtra");
    f.row("Max FFT size", {"CBFFTSizeSA"});
    // The check box acts as the caption of this row, so the value and its unit follow it in a
    // span.
    f.span({"CBFTXAttnDisconn", "NETXAttnDisconn", "=dB"});
    f.span({"CBFixIIO"});
    f.row("Log level", {"CBLDebug"});
    f.span({"CBVrSAThread", "CBBoostTSA"});
    f.row("Overlap factor", {"CBoverlapTimerfSA"});
    f.span({"CBDedicatedThread", "CBSSAUseEXTSweep"});
    f.span({"CBupdateMarkerSASync", "CBScreenShotEnable"});
    f.row("TSA Enhanced Filter threshold", {"TBTSADiscriminatorLevel", "LTSADiscriminatorLevel"});
    f.row("Export decimal separator", {"CBEDDecimalSeparator"});
    f.row("Max instant rate", {"CBMaxInstantMSPS", "=MSPS"});
    FormRows start = f.newGroup("At start");
    start.span({"CBrfPOWERON", "CBrfSSA", "CBrfSTSA", "CBrfSSWE", "CBrfSGEN", "CBrfMinimized"});
  }
  {
    FormRows f = page("TSLogMarkers");
    f.row("SA markers log file", {"EPathNameLogSAMarkers", "Button7"});
    f.span({"CBActiveLogSAMarkers"});
    f.row("TSA markers log file", {"EPathNameLogTSAMarkers", "Button8"});
    f.span({"CBActiveLogTSAMarkers"});
    f.row("Computation group log file", {"EPathNameLogSAMarkersCompGroup", "Button12"});
    FormRows ex = f.newGroup("Auto-export");
    ex.row("Folder", {"EPathAutoExportSA", "Button10"});
    // The timer field sits beside the check box in a span, so even as a plain line edit it gets no
    // extra stretch there.
    ex.span({"CBAutoExportSA", "EAutoExportSATimer", "=s"});
    ex.span({"CBAutoExportSAMM", "CBAutoExportSATrigger"});
    ex.row("Repeat every", {"EAutoExportSARepeat", "=s"});
    ex.span({"CBfAutoExportSCSS", "CBfAutoExportWFSS", "CBfAutoExportDPXSS"});
    f.row("Minimum free disk space", {"EMinDiskFreeSpace", "=%"});
  }
  {
    FormRows f = page("TSGPS");
    f.row("Altitude", {"VNEDMSLM", "=m"});
    f.row("Latitude", {"VNEDLat", "=°"});
    f.row("Longitude", {"VNEDLong", "=°"});
    f.row("GPS COM number", {"EGPSComNumber"});
    f.row("GPS model", {"CBGPSModel"});
    f.span({"CBGPSHWFLOW"});
  }
}
