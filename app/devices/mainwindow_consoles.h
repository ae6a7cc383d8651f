#pragma once
// The window's part of the serial terminals (app/devices/mainwindow_consoles.cpp).
class TfMIRAVOLT;

// Builds the terminals on the instrument's console ports and adds the menu
// items that open them ("Open GPIB Terminal", "Open Terminal").
void createConsoleTerminals(TfMIRAVOLT& w);
// Takes them down (before the instrument goes).
void destroyConsoleTerminals(TfMIRAVOLT& w);
