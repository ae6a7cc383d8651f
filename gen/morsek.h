#pragma once
// The Morse keyer: sends a text, or the elements queued by a paddle, or the
// presses of a straight key, as key-down and key-up reports, one state
// transition per step. Time is the millisecond tick count, so the keyer's
// grain is the period of whoever steps it (the housekeeping pass).
#include <cstdint>
#include <deque>
#include <string>

class morsek {
 public:
  // What step() reports.
  static constexpr int32_t kKeyDown = 1, kKeyUp = 0, kNothing = -1, kEnded = -2, kStopped = -3;

  morsek(int speed, uint8_t edgeMode);

  // Words per minute, held to 5..100 (0 would give no dot length). The
  // dot is 1200 / speed ms (integer division), the dash three dots.
  void setSpeed(int speed);
  void setMessage(const std::string& text);
  void restart();
  void stop() { state = 5; }
  void keyDown() { state = 200; }
  void keyUp() { state = 210; }
  void addDot() { paddle.push_back("p"); }
  void addDash() { paddle.push_back("l"); }
  // Paddle auto-repeat, one timer per paddle for the whole program: held 0
  // disarms; held 1 arms (two dots for the dot paddle, dash + dot for the
  // dash paddle) and is true once when the armed time has passed.
  bool dotRepeatDue(int held);
  bool dashRepeatDue(int held);
  int32_t step();

  // The code byte of a character: elements from the lowest bit up, 1 a dash
  // and 0 a dot, closed by one more 1 bit; 1 is a character without
  // elements, and so is any character outside '!'..'~'.
  static uint8_t codeOf(unsigned char c);

  uint8_t speed = 15;
  std::string message;
  uint64_t deadline = 0;
  int32_t result = -1;
  int32_t state = 0;
  int32_t nextState = 0;
  int32_t dash = 240;
  int32_t dot = 80;
  int32_t position = 1;
  uint8_t charIndex = 0;
  uint8_t code = 1;
  uint8_t edgeMode = 1;
  std::deque<std::string> paddle;

 private:
  // Paddle elements that came in during a text: the text goes on after them.
  bool resumeText_ = false;
  void wait(int32_t ms, int32_t then);
};
