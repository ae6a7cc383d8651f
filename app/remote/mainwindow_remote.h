#pragma once
// The window's part of remote control (app/remote/mainwindow_remote.cpp).
class TfMIRAVOLT;

// Builds the remote control from the window's core objects and, with
// CMDSrvActive, starts its server; its timers run while the window lives.
void createRemoteControl(TfMIRAVOLT& w);
// Stops the server and its timers (before the devices go).
void destroyRemoteControl(TfMIRAVOLT& w);
class RemoteControl;
// The window's remote control (null before createRemoteControl).
RemoteControl* remoteControlOf(TfMIRAVOLT& w);
