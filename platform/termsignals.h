#pragma once
// Ending the program from outside: SIGTERM, SIGINT and SIGHUP.
//
// The first of them is only noted: its number goes into a pipe that the
// window thread watches, and the program then closes its main window as a
// user would (settings saved, devices powered off, session lock released).
// A further one ends the process at once, by that signal, for a close that
// hangs. The handler does nothing but async-signal-safe calls.
namespace termsignals {

// Installs the handlers; returns the pipe's read end (non-blocking), or -1.
// Installing again returns the same pipe.
int install();

// The number of a signal noted and not yet taken, or 0.
int takePending();

}  // namespace termsignals
