#pragma once
#include <QWidget>
#include <functional>

// The floating tool window that holds the tool panel when it does not sit
// in the main window. onClose runs whenever it is closed.
class TFSMenu : public QWidget {
  Q_OBJECT
 public:
  explicit TFSMenu(QWidget* parent = nullptr);
  std::function<void()> onClose;

 protected:
  void closeEvent(QCloseEvent* e) override;
};

extern TFSMenu* FSMenu;
