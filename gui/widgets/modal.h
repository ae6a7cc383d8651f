#pragma once
// Runs a dialog modally. Tests install an answerer that fills the dialog
// and picks its result as the user would, so no test waits on a dialog.
#include <functional>

class QDialog;

namespace modal {

// The dialog's result (QDialog::Accepted, Rejected or its own code).
int exec(QDialog& dialog);

// Answers every dialog instead of the user (the answerer sets the
// dialog's result itself); nullptr restores the real loop. Returns the
// previous answerer.
using Answerer = std::function<int(QDialog& dialog)>;
Answerer setAnswerer(Answerer a);

}  // namespace modal
