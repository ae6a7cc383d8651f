#pragma once
// Keeps the program's windows inside the usable area of their screen (the
// screen less panels and docks): a window that would open partly off the
// screen, or larger than it, is moved in and, where it must, shrunk.
class QObject;
class QWidget;

namespace screenfit {

// Moves and, where needed, shrinks the top-level window w into its screen's
// available area. Nothing for a window that is not shown or has no screen.
void keepOnScreen(QWidget* w);

// Puts the top-level window w centred on the window `over` (its frame on
// the other's frame), then keeps it on the screen as keepOnScreen does.
void centreOn(QWidget* w, const QWidget* over);

// Marks the tool window w to open centred on the main window each time it
// shows (as keepWindowsOnScreen's main window sees it).
void openCentred(QWidget* w);

// From now on every top-level window of the application is kept on screen
// when it shows (menus, pop-ups and tool tips excepted), and the windows
// marked with openCentred open centred on mainWindow. The filter lives as
// long as mainWindow.
void keepWindowsOnScreen(QWidget* mainWindow);

}  // namespace screenfit
