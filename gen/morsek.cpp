/*
 * Plays characters, paddle elements and straight-key presses through one state machine, with a
 * code table built at compile time. States 20 to 55 send the text, 100 to 140 empty the paddle
 * queue, and 200 and 210 report the straight key. wait() parks the machine in state 10 until a
 * deadline and names the state that follows. The public setters just change the state or the
 * queue, so nothing is reported until step() is called.
 */
#include "gen/morsek.h"

#include <array>
#include <string_view>

#include "base/tempo.h"

namespace {

// Elements as written ('.' and '-') to the code byte.
constexpr uint8_t encode(std::string_view elements) {
  // ".-" leaves bit 0 clear, sets bit 1 and closes with bit 2, giving 6. The closing bit tells "."
  // (2) from ".." (4), and limits a character to seven elements in the byte.
  uint8_t b = 0;
  int bit = 0;
  for (char e : elements) {
    if (e == '-') b = static_cast<uint8_t>(b | (1u << bit));
    ++bit;
  }
  return static_cast<uint8_t>(b | (1u << bit));
}

struct Entry {
  char c;
  std::string_view elements;
};

constexpr Entry kCodes[] = {
    {'A', ".-"},     {'B', "-..."},   {'C', "-.-."},   {'D', "-.."},    {'E', "."},      {'F', "..-."},
    {'G', "--."},    {'H', "...."},   {'I', ".."},     {'J', ".---"},   {'K', "-.-"},    {'L', ".-.."},
    {'M', "--"},     {'N', "-."},     {'O', "---"},    {'P', ".--."},   {'Q', "--.-"},   {'R', ".-."},
    {'S', "..."},    {'T', "-"},      {'U', "..-"},    {'V', "...-"},   {'W', ".--"},    {'X', "-..-"},
    {'Y', "-.--"},   {'Z', "--.."},   {'0', "-----"},  {'1', ".----"},  {'2', "..---"},  {'3', "...--"},
    {'4', "....-"},  {'5', "....."},  {'6', "-...."},  {'7', "--..."},  {'8', "---.."},  {'9', "----."},
    {'!', "-.-.--"}, {'"', ".-..-."}, {'$', "...-..-"}, {'&', ".-..."}, {'\'', ".----."}, {'`', ".----."},
    {'(', "-.--."},  {')', "-.--.-"}, {'+', ".-.-."},  {',', "--..--"}, {'-', "-....-"}, {'.', ".-.-.-"},
    {'/', "-..-."},  {':', "---..."}, {';', "-.-.-."}, {'=', "-...-"},  {'?', "..--.."}, {'@', ".--.-."},
    {'\\', "......"}, {'_', "..--.-"},
};

// Indexed by character minus 33. Capitals are also stored at their lower-case place, and
// characters without an entry keep the code 1.
constexpr std::array<uint8_t, 94> buildTable() {
  std::array<uint8_t, 94> t{};
  for (auto& b : t) b = 1;  // no elements
  for (const Entry& e : kCodes) {
    t[static_cast<size_t>(e.c - 33)] = encode(e.elements);
    if (e.c >= 'A' && e.c <= 'Z') t[static_cast<size_t>(e.c - 'A' + 'a' - 33)] = encode(e.elements);
  }
  return t;
}

constexpr std::array<uint8_t, 94> kTable = buildTable();

// One arming flag and one deadline per paddle, for the whole program.
struct RepeatTimer {
  bool armed = false;
  uint64_t deadline = 0;
  // The arming call returns false and so does every call before the deadline. The call that
  // returns true disarms, so a paddle still held is armed afresh by the next call and the repeat
  // goes on.
  bool due(int held, uint32_t ms) {
    if (held == 0) {
      armed = false;
      return false;
    }
    tempo t;
    if (!armed) {
      armed = true;
      deadline = t.deadlineMs(ms);
      return false;
    }
    if (!t.expiredMs(deadline)) return false;
    armed = false;
    return true;
  }
};
// Shared by all keyer objects, so two keyers polling the same paddle would disturb each other's
// timing.
RepeatTimer dotRepeat, dashRepeat;

}  // namespace

uint8_t morsek::codeOf(unsigned char c) { return c >= 33 && c <= 126 ? kTable[c - 33u] : 1; }

morsek::morsek(int speedWpm, uint8_t edge) : edgeMode(edge) { setSpeed(speedWpm); }

void morsek::setSpeed(int wpm) {
  // Clamped before the division and the narrowing to a byte. 15 gives a dot of 80 ms and a dash of
  // 240 ms.
  const int s = wpm < 5 ? 5 : wpm > 100 ? 100 : wpm;
  speed = static_cast<uint8_t>(s);
  dot = 1200 / s;
  dash = 3 * dot;
}

void morsek::setMessage(const std::string& text) {
  message = text;
  restart();
}

void morsek::restart() {
  // position counts from 1, and the paddle queue is kept, so waiting elements are sent before the
  // text.
  resumeText_ = false;
  position = 1;
  result = -1;
  state = 20;
}

// An element plus its one-dot gap: at 15 words per minute 160 ms for a dot and 320 ms for a dash.
bool morsek::dotRepeatDue(int held) { return dotRepeat.due(held, static_cast<uint32_t>(2 * dot)); }
bool morsek::dashRepeatDue(int held) { return dashRepeat.due(held, static_cast<uint32_t>(dash + dot)); }

// Returns at once. The step that finds the deadline passed just switches the state; the work of
// that state happens one step later.
void morsek::wait(int32_t ms, int32_t then) {
  tempo t;
  deadline = t.deadlineMs(static_cast<uint32_t>(ms));
  nextState = then;
  state = 10;
}

int32_t morsek::step() {
  // In edge mode a report lasts for one step. Otherwise result keeps the last report, so it can be
  // read as the key's present level.
  if (edgeMode) result = kNothing;
  switch (state) {
    case 0:
      if (!paddle.empty()) state = 100;
      break;
    case 5:
      resumeText_ = false;
      result = kStopped;
      state = 0;
      break;
    case 10: {
      tempo t;
      if (t.expiredMs(deadline)) state = nextState;
      break;
    }
    case 20:
      if (!paddle.empty()) {
        state = 100;  // the paddle goes first, then the text goes on
        resumeText_ = true;
      } else if (position == static_cast<int32_t>(message.size()) + 1) {
        result = kEnded;
        state = 0;
      } else if (position > static_cast<int32_t>(message.size())) {
        // A message shortened under a running position ends here as well.
        result = kEnded;
        state = 0;
      } else {
        const unsigned char c = static_cast<unsigned char>(message[static_cast<size_t>(position - 1)]);
        ++position;
        if (c == ' ') {
          // This pause adds to the gap already sent after the preceding character.
          wait(7 * dot, 20);
        } else {
          charIndex = static_cast<uint8_t>(c >= 33 && c <= 126 ? c - 33 : 0);
          code = codeOf(c);
          state = 30;
        }
      }
      break;
    case 30:
      if (code == 1) {
        // The last element was followed by one dot of silence, so two more make the three-dot gap
        // between characters.
        wait(2 * dot, 20);
      } else {
        // The lowest bit picks dash or dot and the shift exposes the next. For 'A' the code runs 6
        // (dot), 3 (dash), 1 (end).
        state = (code & 1) ? 40 : 50;
        code = static_cast<uint8_t>(code >> 1);
      }
      break;
    case 40:
      result = kKeyDown;
      wait(dash, 45);
      break;
    case 45:
      result = kKeyUp;
      wait(dot, 30);
      break;
    case 50:
      result = kKeyDown;
      wait(dot, 55);
      break;
    case 55:
      result = kKeyUp;
      wait(dot, 30);
      break;
    case 100: {
      if (paddle.empty()) {
        result = kNothing;
        // The paddle queue has run dry: an interrupted text goes on at position, otherwise the
        // keyer becomes idle.
        state = resumeText_ ? 20 : 0;
        resumeText_ = false;
        break;
      }
      const std::string first = paddle.front();
      paddle.pop_front();
      // A string other than these two is dropped, and state 100 takes the next one on the
      // following step.
      if (first == "l") state = 110;
      else if (first == "p") state = 130;
      break;
    }
    case 110:
      result = kKeyDown;
      wait(dash, 120);
      break;
    case 120:
      result = kKeyUp;
      wait(dot, 100);
      break;
    case 130:
      result = kKeyDown;
      wait(dot, 140);
      break;
    case 140:
      result = kKeyUp;
      wait(dot, 100);
      break;
    case 200:
      result = kKeyDown;
      state = 0;
      break;
    case 210:
      result = kKeyUp;
      state = 0;
      break;
    default:
      break;
  }
  return result;
}
