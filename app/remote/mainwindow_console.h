#pragma once
// The window's part of the command console (app/remote/mainwindow_console.cpp).
class TfMIRAVOLT;

// Lends the console its terminal (the "Command Line" window) and the
// external scope, and adds the menu items that open it.
void createConsole(TfMIRAVOLT& w);
// Takes the window's parts back from the console (before the devices go).
void destroyConsole(TfMIRAVOLT& w);
