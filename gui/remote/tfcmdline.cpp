#include "gui/remote/tfcmdline.h"

#include <QVBoxLayout>

#include "gui/widgets/terminalview.h"
#include "gui/widgets/screenfit.h"

TFCMDLine* FCMDLine = nullptr;

TFCMDLine::TFCMDLine(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("FCMDLine");
  screenfit::openCentred(this);
  setWindowTitle("Command Line");
  resize(780, 537);
  EmulVT1 = new TerminalView(25, 80, this);
  EmulVT1->setObjectName("EmulVT1");
  EmulVT1->onKeyBytes = [this](const std::string& bytes) { typeBytes(bytes); };
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(6, 4, 6, 4);
  l->addWidget(EmulVT1);
  FormCreate();
}

void TFCMDLine::FormCreate() {
  EmulVT1->feed("\x1b[2J\x1b[H");
  inputRow_ = inputColumn_ = 0;
  writeText("");
}

void TFCMDLine::typeBytes(const std::string& bytes) {
  // Cursor and other escape sequences carry no character for the console.
  if (bytes.empty() || bytes[0] == '\x1b') return;
  for (char c : bytes) {
    char key = c;
    if (c == '\x7f') {
      key = 8;
      EmulVT1->feed("\b \b");
    } else if (c != '\r') {
      // Enter is echoed by the console itself, before it reads the line.
      EmulVT1->feed(std::string(1, c));
    }
    if (OnKeyPress) OnKeyPress(key);
  }
}

void TFCMDLine::writeText(const std::string& text) {
  if (text.empty()) return;
  // The console's answers end their lines with a line feed alone; on this
  // screen a line feed starts a new line, or every answer would begin
  // where the one before ended.
  std::string shown;
  shown.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size(); ++i) {
    shown += text[i];
    if (text[i] == '\n' && (i + 1 == text.size() || text[i + 1] != '\r')) shown += '\r';
  }
  EmulVT1->feed(shown);
  // A new line is where the next input begins (a lone CR is the console's
  // own step before it reads the line).
  if (text.find('\n') == std::string::npos) return;
  inputRow_ = EmulVT1->screen().cursorRow();
  inputColumn_ = EmulVT1->screen().cursorColumn();
}

std::string TFCMDLine::currentLine() {
  const Vt100Screen& s = EmulVT1->screen();
  const std::string& row = s.row(s.cursorRow());
  if (s.cursorRow() != inputRow_) return row;
  return row.size() > size_t(inputColumn_) ? row.substr(size_t(inputColumn_)) : std::string();
}
