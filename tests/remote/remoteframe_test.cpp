/*
 * Pins the remote protocol byte by byte in both directions: what the builders write, and what the
 * parser and Receiver make of incoming bytes. A frame is a 30-byte header, holding a ten-character
 * id, the payload length and the payload's CRC, followed by the payload. The builders are compared
 * with literal strings, and the Receiver tests then use frame() to make their input. Receiver
 * keeps state between calls, hands over complete payloads through a callback and reports faults
 * through its log; Fed collects both.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/kdcrc32.h"
#include "remote/remoteframe.h"
#include "support/commalocale.h"

using namespace remoteframe;

namespace {

// A frame with a header written by hand, so the receiver is not only tested
// against the library's own header builder.
std::string rawFrame(const std::string& lengthField, const std::string& crcField, const std::string& payload) {
  // resize also cuts, so a field of more than ten characters would lose its tail.
  auto pad = [](std::string s) {
    s.resize(10, ' ');
    return s;
  };
  return "kdkdkdkdkd" + pad(lengthField) + pad(crcField) + payload;
}

uint32_t crcOf(const std::string& payload) { return kdcrc32::crc32Compute(payload.data(), payload.size()); }

// The log callback holds this object's address, so a Fed must stay where it was built: a copy
// would still log into the original.
struct Fed {
  std::vector<std::string> payloads;
  std::vector<std::string> log;
  remoteframe::Receiver rx;
  Fed() {
    rx.log = [this](const std::string& l) { log.push_back(l); };
  }
  void feed(const std::string& bytes) {
    rx.receive(bytes.data(), bytes.size(), [this](std::string_view p) { payloads.emplace_back(p); });
  }
};

}  // namespace

TEST(RemoteFrame, HeaderIsIdLengthAndCrcLeftJustified) {
  EXPECT_EQ(frame("abc"), "kdkdkdkdkd3         891568578 abc");
  EXPECT_EQ(frame(""), "kdkdkdkdkd0         0         ");
  // A CRC of ten digits fills its field with no blank.
  const std::string p = "123456789";  // CRC 0xCBF43926 = 3421780262
  EXPECT_EQ(header(p), "kdkdkdkdkd9         3421780262");
  EXPECT_EQ(frame(std::string(1048576, 'x')).substr(10, 10), "1048576   ");
}

// The id, tag and type fields are padded to five characters but not cut, so a tag of seven makes
// the prefix 5 + 7 + 5 = 17 long. The type is 2 for int32, 3 for int64 and 5 for doubles.
TEST(RemoteFrame, PayloadTexts) {
  EXPECT_EQ(payloadPrefix(0, "t1", 2), "0    t1   2    ");
  EXPECT_EQ(payloadPrefix(0, "abcdefg", 2).size(), 17u);
  EXPECT_EQ(payloadPrefix(0, "abcdefg", 2), "0    abcdefg2    ");
  EXPECT_EQ(int32Payload(0, "q", -3), "0    q    2    -3");
  EXPECT_EQ(int64Payload(4, "0", 433920000000LL), "4    0    3    433920000000");
  // Doubles get two decimals in a field of exactly ten characters, padded or cut: 12345678.90
  // loses its last digit, and 1234567890.50 loses the point and decimals.
  const double v[] = {-1000, 12345678.9, 1234567890.5, 0.004, -0.005};
  EXPECT_EQ(doublesPayload(6, "0", v), "6    0    5    -1000.00  12345678.91234567890" "0.00      -0.01     ");
}

// Formatting that follows the locale would give 30,50 here and change the bytes on the wire.
TEST(RemoteFrame, DoubleFieldsUseThePointInEveryLocale) {
  mvtest::CommaLocale comma;
  if (!comma.active()) GTEST_SKIP() << "no comma locale";
  EXPECT_EQ(doubleField(30.5), "30.50     ");
  EXPECT_EQ(doubleField(-1000), "-1000.00  ");
}

TEST(RemoteFrame, TracePushFrameIsBuiltInPlaceWithTheSameBytes) {
  // A megabyte trace push, pinned: length and CRC as a client computes them.
  std::vector<double> levels(1048576);
  for (size_t i = 0; i < levels.size(); ++i) levels[i] = -90.0 + 0.37 * static_cast<double>(i % 251);
  const std::string reference = frame(levelsPayload(kTrace, "0", levels));
  // The length is the 15-byte prefix plus two bytes for each of 1048576 levels, 2097167. That is
  // above the limit Receiver accepts, so this frame could not be fed back through it.
  EXPECT_EQ(reference.substr(0, 30), "kdkdkdkdkd2097167   322361311 ");

  // Appended behind bytes still waiting, and again into the storage of a
  // longer frame (a shorter trace after it, a longer tag): each the bytes
  // of the frame builder.
  std::string out = "pending";
  appendLevelsFrame(out, kTrace, "0", levels);
  // A plain truth check keeps a failure from printing two strings of two megabytes.
  EXPECT_TRUE(out == "pending" + reference);
  out.clear();
  const std::span<const double> some(levels.data() + 7, 1000);
  appendLevelsFrame(out, kTrace, "tag12", some);
  EXPECT_EQ(out, frame(levelsPayload(kTrace, "tag12", some)));
  out.clear();
  appendLevelsFrame(out, kTrace, "0", {});
  EXPECT_EQ(out, frame(levelsPayload(kTrace, "0", {})));
}

// A level is sent in hundredths, truncated toward zero and limited to ±32767: -0.019 becomes -1.9,
// then -1, which is 0xFFFF. The lower limit is 0x8001, not 0x8000, and NaN maps to it too.
TEST(RemoteFrame, LevelWordsTruncateAndSaturate) {
  const struct {
    double value;
    uint16_t word;
  } cases[] = {
      {327.67, 0x7FFF}, {327.68, 0x7FFF}, {1e9, 0x7FFF}, {std::numeric_limits<double>::infinity(), 0x7FFF},
      {-327.67, 0x8001}, {-327.68, 0x8001}, {-std::numeric_limits<double>::infinity(), 0x8001},
      {std::nan(""), 0x8001}, {-0.019, 0xFFFF}, {1.005, 0x0064}, {0, 0}, {-85.4321, static_cast<uint16_t>(-8543)},
  };
  for (const auto& c : cases) EXPECT_EQ(static_cast<uint16_t>(levelWord(c.value)), c.word) << c.value;

  const double levels[] = {1.005, -0.019, 327.68};
  const std::string p = levelsPayload(1, "0", levels);
  ASSERT_EQ(p.size(), 15u + 6u);
  EXPECT_EQ(p.substr(0, 15), "1    0    6    ");
  // The words go out high byte first. The length 6 is given because the literal starts with a zero
  // byte.
  EXPECT_EQ(p.substr(15), std::string("\x00\x64\xFF\xFF\x7F\xFF", 6));
}

// Reading stops at the first character that is no digit, and a field without a number gives 0. A
// minus sign wraps modulo 2^32, so a length of -1 turns into 4294967295 and fails the receiver's
// size check.
TEST(RemoteFrame, HeaderNumbers) {
  const struct {
    const char* field;
    uint32_t value;
  } cases[] = {
      {"12        ", 12}, {"  7", 7}, {"+7x", 7}, {"-1", 0xFFFFFFFFu}, {"", 0}, {"          ", 0},
      {"4294967295", 4294967295u}, {"4294967296", 0}, {"abc", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(headerNumber(c.field), c.value) << '"' << c.field << '"';
}

// A command needs an id and a tag, so one word alone is refused. Quotes group blanks into a word
// and are dropped, even in the middle of it. The case with a zero byte passes its length so that
// the rest stays in the payload; parsing ends at that byte.
TEST(RemoteFrame, CommandWordsAndAcceptance) {
  const struct {
    std::string payload;
    bool accepted;
    int id;
    std::vector<std::string> words;
  } cases[] = {
      {"14 t1 433920.7", true, 14, {"14", "t1", "433920.7"}},
      {"  5   tag  ", true, 5, {"5", "tag"}},
      {"0 t", true, 0, {"0", "t"}},
      {"66 t", true, 66, {"66", "t"}},
      {"9999 k", true, 9999, {"9999", "k"}},
      {"-5 t", true, -5, {"-5", "t"}},
      {"18 t \"a b\"", true, 18, {"18", "t", "a b"}},
      {"18 t a\"b c\"d", true, 18, {"18", "t", "ab cd"}},
      {"18 t \"\" x", true, 18, {"18", "t", "", "x"}},
      {"18 t x \"y z", true, 18, {"18", "t", "x"}},  // an open quote loses its word
      {std::string("5 t\0 6 u", 8), true, 5, {"5", "t"}},
      {"5\tt x", false, 0, {}},  // a tab is no separator: "5\tt" is no id
      {"14", false, 0, {}},
      {"", false, 0, {}},
      {"67 t", false, 0, {}},
      {"9998 t", false, 0, {}},
      {"-1 t", false, 0, {}},
      {"abc t", false, 0, {}},
      {"1x t", false, 0, {}},
      {"99999999999 t", false, 0, {}},
  };
  for (const auto& c : cases) {
    const auto cmd = parseCommand(c.payload);
    ASSERT_EQ(cmd.has_value(), c.accepted) << c.payload;
    if (!cmd) continue;
    EXPECT_EQ(cmd->id, c.id) << c.payload;
    // An accepted row must list at least two words, since the expected tag is taken from the
    // second.
    EXPECT_EQ(cmd->tag, c.words[1]) << c.payload;
    EXPECT_EQ(cmd->words, c.words) << c.payload;
  }
}

TEST(RemoteFrame, WordLimits) {
  std::string many = "1 t";
  // Makes 21 words with the two in front; w20 is the one past the limit and is dropped.
  for (int i = 2; i < 21; ++i) many += " w" + std::to_string(i);
  const auto words = splitWords(many);
  ASSERT_EQ(words.size(), 20u);
  EXPECT_EQ(words.back(), "w19");
  EXPECT_EQ(splitWords("1 t " + std::string(300, 'y'))[2], std::string(255, 'y'));
}

TEST(RemoteFrame, ReceiverAssemblesFramesAcrossAnyCut) {
  const std::string a = frame("14 t1 433920.7"), b = frame("53 t2");
  const std::string stream = a + b;
  // Every place where the network may cut the stream, one and two cuts.
  for (size_t i = 1; i < stream.size(); ++i) {
    Fed f;
    f.feed(stream.substr(0, i));
    f.feed(stream.substr(i));
    EXPECT_EQ(f.payloads, (std::vector<std::string>{"14 t1 433920.7", "53 t2"})) << "cut at " << i;
    EXPECT_TRUE(f.log.empty()) << "cut at " << i;
    EXPECT_EQ(f.rx.heldBytes(), 0u);
  }
  Fed three;
  // The frame is 44 bytes long, so the cuts at 35 and 38 both fall inside the payload, after the
  // header has been read.
  for (const auto& part : {a.substr(0, 35), a.substr(35, 3), a.substr(38)}) {
    EXPECT_TRUE(three.payloads.empty());
    three.feed(part);
  }
  EXPECT_EQ(three.payloads, std::vector<std::string>{"14 t1 433920.7"});
}

TEST(RemoteFrame, ReceiverStateBetweenReads) {
  Fed f;
  const std::string a = frame("9 t");
  // The 30 header bytes and one of the three payload bytes. Without the reset, the start of the
  // next frame would be taken as the missing two.
  f.feed(a.substr(0, 31));
  EXPECT_TRUE(f.rx.receivingPayload());
  f.rx.reset();  // the client went away mid-frame
  EXPECT_FALSE(f.rx.receivingPayload());
  f.feed(a);
  EXPECT_EQ(f.payloads, std::vector<std::string>{"9 t"});
}

// Bad bytes and a good frame arrive in one call, so the receiver has to find the next id by
// itself. The strid log line shows the first ten bytes and the number held at that moment: 36
// bytes of garbage plus the 33-byte good frame give 69.
TEST(RemoteFrame, ReceiverFaultsCostOnlyTheirFrame) {
  const std::string good = frame("5 t");
  const struct {
    const char* name;
    std::string bad;
    std::vector<std::string> log;
    std::vector<std::string> payloads;  // before the good frame
  } cases[] = {
      {"wrong crc", rawFrame("3", "12345", "5 t"), {"receive: error crc"}, {}},
      {"length above 1M", rawFrame("1048577", "0", ""), {"receive: payloadlength>1M"}, {}},
      {"negative length", rawFrame("-1", "0", ""), {"receive: payloadlength>1M"}, {}},
      {"garbage", "hello world, this is no frame at all", {"receive: strid <> hello worl 69"}, {}},
      {"frame id with one wrong letter", "kdkdkdkdkD" + good.substr(10), {"receive: strid <> kdkdkdkdkD 66"}, {}},
      {"empty payload, crc 0", rawFrame("", "0", ""), {}, {""}},
      // A CRC written negated reads modulo 2^32 and still matches.
      {"crc written with a sign", rawFrame("3", "-" + std::to_string(0u - crcOf("5 v")), "5 v"), {}, {"5 v"}},
  };
  for (const auto& c : cases) {
    Fed f;
    f.feed(c.bad + good);
    EXPECT_EQ(f.log, c.log) << c.name;
    std::vector<std::string> want = c.payloads;
    want.push_back("5 t");
    EXPECT_EQ(f.payloads, want) << c.name;
  }
}

// Exactly the limit, where the table above refuses one byte more. It arrives in sixteen full
// pieces and a last one of 30 bytes.
TEST(RemoteFrame, ReceiverTakesTheLargestPayload) {
  Fed f;
  const std::string big(1048576, 'z');
  const std::string fr = frame(big);
  for (size_t at = 0; at < fr.size(); at += 65536) f.feed(fr.substr(at, 65536));
  ASSERT_EQ(f.payloads.size(), 1u);
  EXPECT_EQ(f.payloads[0].size(), big.size());
  EXPECT_TRUE(f.log.empty());
}

TEST(RemoteFrame, ReceiverFindsAFrameIdCutInsideGarbage) {
  Fed f;
  const std::string good = frame("5 t");
  // The first read ends with four bytes of the id. They must be kept when the garbage is thrown
  // away, or the second read would start in the middle of an id and the frame would be lost.
  f.feed(std::string(40, '#') + good.substr(0, 4));
  f.feed(good.substr(4));
  EXPECT_EQ(f.payloads, std::vector<std::string>{"5 t"});
  EXPECT_EQ(f.log.size(), 1u);
}
