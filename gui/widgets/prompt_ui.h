#pragma once
// Installs the Qt message box as the answerer of prompt() (platform/prompt.h).
// Call once, after the QApplication exists.
void installQtPrompt();
