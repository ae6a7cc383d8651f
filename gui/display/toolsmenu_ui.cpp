/*
 * Runs two rows of buttons from one table of pages. The floating window's row is written first and
 * the toolbar panel's row copies its texts, visibility and enabling, so the two cannot differ
 * after an update. A click in either row ends in run(), which triggers a named menu action or
 * turns the page. The floating window may appear late, so the methods that write to its row call
 * build() first and give up while there is none.
 */
#include "gui/display/toolsmenu_ui.h"

#include <QAction>
#include <QHBoxLayout>

#include "gui/widgets/speedbutton.h"

namespace {

constexpr int kButtonWidth = 64;

// Fifteen buttons in a row; the last two keep to the right.
std::array<SpeedButton*, toolsmenu::kButtons> buildRow(QWidget* parent) {
  std::array<SpeedButton*, toolsmenu::kButtons> b{};
  auto* row = new QHBoxLayout(parent);
  row->setContentsMargins(2, 2, 2, 2);
  row->setSpacing(2);
  for (int i = 0; i < toolsmenu::kButtons; ++i) {
    b[i] = new SpeedButton(parent, QString("SpeedButton%1").arg(i + 1));
    // Commands, not switches: a click runs the page's item and leaves the
    // button up, so the next page (and a window closed since) shows none
    // pressed.
    b[i]->setCheckable(false);
    b[i]->setMinimumWidth(kButtonWidth);
    b[i]->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    // Index 13 is SpeedButton14: the stretch before it pushes the last two buttons to the right
    // edge.
    if (i == 13) row->addStretch(1);
    row->addWidget(b[i]);
  }
  return b;
}

}  // namespace

// The panel row must exist before the first page is shown, because showing a page copies into it.
ToolsMenuUi::ToolsMenuUi(QWidget* window, std::function<QWidget*()> floating, QWidget* panel)
    : window_(window), floating_(std::move(floating)), panel_(panel) {
  panelButtons = buildRow(panel_);
  for (int i = 0; i < toolsmenu::kButtons; ++i)
    connect(panelButtons[i], &QAbstractButton::clicked, this, [this, i] { run(i); });
  build();
  showToolsMenuPage(toolsMenuPage);
}

void ToolsMenuUi::build() {
  QWidget* f = floating_();
  // The remembered window makes repeated calls harmless; a different window gets a row of its own.
  if (f == nullptr || builtOn_ == f) return;
  builtOn_ = f;
  floatingButtons = buildRow(f);
  for (int i = 0; i < toolsmenu::kButtons; ++i)
    connect(floatingButtons[i], &QAbstractButton::clicked, this, [this, i] { run(i); });
}

// The entry is looked up at the click, so the connections outlast a page change. The last button
// turns the page whatever its entry says; an unknown or disabled action does nothing.
void ToolsMenuUi::run(int index) {
  const toolsmenu::Button& b = toolsmenu::page(toolsMenuPage)[index];
  if (index == toolsmenu::kButtons - 1) {
    toolsMenuNextPage();
    return;
  }
  if (auto* a = window_->findChild<QAction*>(b.command); a && a->isEnabled()) a->trigger();
}

// The argument is not stored, while run() reads toolsMenuPage: set that member first, as
// toolsMenuNextPage does, or the captions and commands part ways.
void ToolsMenuUi::showToolsMenuPage(int page) {
  build();
  if (floating_() == nullptr) return;
  const auto& buttons = toolsmenu::page(page);
  for (int i = 0; i < toolsmenu::kButtons; ++i) {
    floatingButtons[i]->setText(QString::fromUtf8(buttons[i].caption));
    floatingButtons[i]->setVisible(buttons[i].visible);
  }
  updateToolsMenuEnabling(page, false, true, false);
  mirrorToolsMenuToToolbar();
}

void ToolsMenuUi::toolsMenuNextPage() {
  toolsMenuPage = toolsmenu::nextPage(toolsMenuPage);
  showToolsMenuPage(toolsMenuPage);
}

void ToolsMenuUi::updateToolsMenuEnabling(int page, bool enable, bool restore, bool lock) {
  build();
  if (floating_() == nullptr) return;
  const std::array<bool, toolsmenu::kButtons> on =
      enabling_.update(page, enable, restore, lock, devices ? devices() : toolsmenu::Devices{});
  for (int i = 0; i < toolsmenu::kButtons; ++i) floatingButtons[i]->setEnabled(on[i]);
  mirrorToolsMenuEnabling();
}

void ToolsMenuUi::mirrorToolsMenuToToolbar() {
  for (int i = 0; i < toolsmenu::kButtons; ++i) {
    panelButtons[i]->setText(floatingButtons[i]->text());
    // isHidden() asks for the button's own state; isVisible() would be false for the whole row
    // while the floating window is closed.
    panelButtons[i]->setVisible(!floatingButtons[i]->isHidden());
  }
}

void ToolsMenuUi::mirrorToolsMenuEnabling() {
  for (int i = 0; i < toolsmenu::kButtons; ++i) panelButtons[i]->setEnabled(floatingButtons[i]->isEnabled());
}

void ToolsMenuUi::dock() {
  QWidget* f = floating_();
  if ((dockingOff && *dockingOff) || f == nullptr || !f->isVisible()) return;
  const QRect m = window_->frameGeometry();
  const QRect t = f->frameGeometry();
  const auto d = toolsmenu::dockToolbar({m.left(), m.top(), m.width(), m.height()},
                                        {t.left(), t.top(), t.width(), t.height()});
  if (!d) return;
  f->move(d->left, d->top);
  // move() places the frame but resize() sets the inside, so the frame's width is taken off: with
  // a frame of 500 around 484, a docked width of 800 gives 784.
  f->resize(d->width - (t.width() - f->width()), f->height());
}
