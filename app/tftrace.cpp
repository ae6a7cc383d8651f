/*
 * Builds a window with two read-only text panes, one above the other, and a File menu wired to the
 * click methods. Opening and refreshing share loadLogFile, which replaces the lower pane's text
 * and the caption only once the file is open. Whether MemoFile is hidden is the state that links
 * the actions: opening shows it, refreshing requires it, and closing the file leaves it showing.
 */
#include "app/tftrace.h"

#include <QAction>
#include <QFile>
#include <QMenuBar>
#include <QSplitter>
#include <QVBoxLayout>

#include "base/levellog.h"
#include "platform/prompt.h"

TFTrace* FTrace = nullptr;

namespace {
QPlainTextEdit* memo(QWidget* parent, const char* name) {
  auto* m = new QPlainTextEdit(parent);
  m->setObjectName(name);
  m->setReadOnly(true);
  // Long lines wrap: a line wider than the window must neither hide its end
  // nor scroll the short lines out of sight to the left.
  m->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  return m;
}
}  // namespace

TFTrace::TFTrace(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("FTrace");
  setWindowTitle("Trace Log");
  resize(640, 360);
  auto* split = new QSplitter(Qt::Vertical, this);
  split->setObjectName("Splitter1");
  Memo1 = memo(split, "Memo1");
  Memo1->setStyleSheet("QPlainTextEdit { background: black; color: lime; }");
  Memo1->setFont(QFont("Courier New", 9));
  MemoFile = memo(split, "MemoFile");
  // This explicit hide keeps the pane out of sight when the window is shown, and makes
  // Refresh1Click do nothing until a file has been opened.
  MemoFile->hide();
  split->addWidget(Memo1);
  split->addWidget(MemoFile);
  MainMenu1 = new QMenuBar(this);
  MainMenu1->setObjectName("MainMenu1");
  QMenu* file = MainMenu1->addMenu("File");
  file->setObjectName("File1");
  OpenLogFile1 = file->addAction("Open Log File");
  OpenLogFile1->setObjectName("OpenLogFile1");
  Refresh1 = file->addAction("Refresh");
  Refresh1->setObjectName("Refresh1");
  CloseLogFile1 = file->addAction("Close Log File");
  CloseLogFile1->setObjectName("CloseLogFile1");
  Exit1 = file->addAction("Exit");
  Exit1->setObjectName("Exit1");
  // The bool result is dropped here because loadLogFile has already told the user about a failure.
  connect(OpenLogFile1, &QAction::triggered, this, [this] { OpenLogFile1Click(); });
  connect(Refresh1, &QAction::triggered, this, [this] { Refresh1Click(); });
  connect(CloseLogFile1, &QAction::triggered, this, [this] { CloseLogFile1Click(); });
  connect(Exit1, &QAction::triggered, this, &QWidget::close);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setMenuBar(MainMenu1);
  lay->addWidget(split);
}

bool TFTrace::loadLogFile() {
  // The path is worked out at each load, so a refresh follows a log path changed since the file
  // was opened.
  const std::string path = logFilePath.empty() ? mainLevelLog().logFilePath() : logFilePath;
  QFile f(QString::fromStdString(path));
  if (path.empty() || !f.open(QIODevice::ReadOnly)) {
    prompt(promptCaption::Error, "Cannot open file \"" + path + "\".", PromptIcon::Error);
    return false;
  }
  MemoFile->setPlainText(QString::fromUtf8(f.readAll()));
  setWindowTitle(QString::fromStdString("Trace + " + path));
  return true;
}

bool TFTrace::OpenLogFile1Click() {
  if (!loadLogFile()) return false;
  MemoFile->show();
  return true;
}

// isHidden looks at the pane's own state, so a closed trace window does not count as a hidden
// pane.
bool TFTrace::Refresh1Click() { return !MemoFile->isHidden() && loadLogFile(); }

void TFTrace::CloseLogFile1Click() {
  MemoFile->clear();
  setWindowTitle("Trace");
}
