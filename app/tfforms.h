#pragma once
// The program's 22 windows. Each is created once, in a fixed order with the
// main window first, and afterwards only shown and hidden.
#include <QWidget>
#include <vector>

// Creates the 22 windows; the main window's construction may end the
// process (session lock).
void createForms();
// Deletes them, the main window first, then the others in creation order.
void destroyForms();
// The windows in creation order (empty entries for windows not created).
std::vector<QWidget*> formsInOrder();
