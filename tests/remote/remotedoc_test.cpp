#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "remote/remoteframe.h"

// docs/remote.md works a command and its reply out byte by byte for people
// writing a client: the bytes shown must be the ones the server reads and
// writes.

namespace {

// The bytes of each ```text block of the document's hex dumps ("0000  6b 64
// ...  text"): the pairs of hex digits between the offset and the text column.
std::vector<std::string> hexDumps(const std::string& doc) {
  std::vector<std::string> dumps;
  std::istringstream in(doc);
  std::string line, bytes;
  bool inDump = false;
  while (std::getline(in, line)) {
    if (line == "```text") {
      inDump = true;
      bytes.clear();
    } else if (inDump && line == "```") {
      inDump = false;
      if (!bytes.empty()) dumps.push_back(bytes);
    } else if (inDump && line.size() > 6 && line.compare(4, 2, "  ") == 0) {
      // Offset (4), two blanks, up to 16 groups of "hh " (48 characters).
      std::istringstream groups(line.substr(6, 48));
      std::string h;
      while (groups >> h) bytes += static_cast<char>(std::stoi(h, nullptr, 16));
    }
  }
  return dumps;
}

}  // namespace

TEST(RemoteDoc, WorkedCommandAndReplyAreTheBytesOnTheWire) {
  std::ifstream in(MV_SOURCE_DIR "/docs/remote.md");
  std::stringstream doc;
  doc << in.rdbuf();
  const std::vector<std::string> dumps = hexDumps(doc.str());
  ASSERT_EQ(dumps.size(), 2u) << "docs/remote.md should show a command frame and its reply frame";

  // The command: the server takes it as a centre frequency of 433920 kHz.
  std::vector<std::string> payloads;
  remoteframe::Receiver rx;
  rx.receive(dumps[0].data(), dumps[0].size(), [&](std::string_view p) { payloads.emplace_back(p); });
  ASSERT_EQ(payloads.size(), 1u) << "the command frame does not pass the receiver's checks";
  const auto cmd = remoteframe::parseCommand(payloads[0]);
  ASSERT_TRUE(cmd.has_value());
  EXPECT_EQ(cmd->id, 14);
  EXPECT_EQ(cmd->tag, "t1");
  EXPECT_EQ(cmd->words, (std::vector<std::string>{"14", "t1", "433920"}));
  EXPECT_EQ(dumps[0], remoteframe::frame(payloads[0]));

  // The reply 0 to that command, as the server writes it.
  EXPECT_EQ(dumps[1], remoteframe::frame(remoteframe::int32Payload(remoteframe::kReply, "t1", 0)));
}
