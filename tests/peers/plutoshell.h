#pragma once
// A Pluto board's Linux console as its serial port shows it: a login
// dialogue, then a shell whose commands are answered with their echo,
// their output and the prompt "# " (without a line end). handler() takes
// the bytes the program wrote and returns the board's answer, for a
// pseudo-terminal peer or an in-process port's responder.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace mvtest {

class PlutoShell {
 public:
  // Set before the session starts, or (the atomics) while it runs.
  std::string password = "pw-9d1e";
  std::string serial = "104473dc59930013130028008ca5a8f4c";
  int ignoreCtrlD = 0;  // Ctrl-D presses that show no login prompt
  bool askPassword = true;
  bool answerPassword = true;
  std::atomic<bool> silent{false};   // answers nothing at all
  std::atomic<int> dropAttempts{0};  // shell commands ignored before answering
  std::function<void(const std::string&)> onCommand;

  std::function<std::string(const std::string&)> handler() {
    return [this](const std::string& chunk) {
      std::string out;
      for (char c : chunk) out += take(c);
      return silent ? std::string() : out;
    };
  }
  // The shell commands run, in order.
  std::vector<std::string> commands() {
    std::lock_guard<std::mutex> lk(m_);
    return commands_;
  }
  // The user names typed at the login prompt, in order.
  std::vector<std::string> logins() {
    std::lock_guard<std::mutex> lk(m_);
    return logins_;
  }

 private:
  std::string take(char c) {
    if (c == '\x04') {
      line_.clear();
      if (state_ == State::Shell) return state_ = State::Login, "logout\r\n\r\npluto login: ";
      if (ignoreCtrlD > 0) return --ignoreCtrlD, "";
      state_ = State::Login;
      return "\r\nWelcome to Pluto\r\npluto login: ";
    }
    if (c == '\n') return "";
    if (c != '\r') return line_.push_back(c), "";
    const std::string line = std::move(line_);
    line_.clear();
    switch (state_) {
      case State::Login: {
        if (line.empty()) return "\r\npluto login: ";
        {
          std::lock_guard<std::mutex> lk(m_);
          logins_.push_back(line);
        }
        state_ = askPassword ? State::Password : State::Login;
        return askPassword ? line + "\r\nPassword: " : line + "\r\n";
      }
      case State::Password:
        if (!answerPassword) return "";
        if (line != password) return state_ = State::Login, "\r\nLogin incorrect\r\npluto login: ";
        state_ = State::Shell;
        return "\r\n\r\nWelcome to:\r\n# ";
      case State::Shell: {
        if (dropAttempts > 0) return --dropAttempts, "";
        {
          std::lock_guard<std::mutex> lk(m_);
          commands_.push_back(line);
        }
        if (onCommand) onCommand(line);
        std::string output;
        if (line == "iio_attr -C hw_serial")
          output = "Using auto-detected IIO context at URI \"local:\"\r\nhw_serial: " + serial + "\r\n";
        return line + "\r\n" + output + "# ";
      }
    }
    return "";
  }

  enum class State { Login, Password, Shell } state_ = State::Login;
  std::string line_;
  std::mutex m_;
  std::vector<std::string> commands_;
  std::vector<std::string> logins_;
};

}  // namespace mvtest
