// The Pluto driver against the system's libiio: a context described by an
// XML file the test writes (the library's "xml:" backend), so the seam's
// calls, handles and error texts are the real library's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "devices/logcapture.h"
#include "devices/pluto/plutodevice.h"
#include "support/testenv.h"
#include "support/testdevices.h"

using mvtest::DeviceLogCapture;

namespace {

std::string channelXml(const std::string& id, bool output) {
  return "<channel id=\"" + id + "\" type=\"" + (output ? "output" : "input") + "\"/>";
}

// A two-chain AD9361 board as its context description lists it; without
// the RX DMA device when withRxDma is false.
std::string boardXml(bool withRxDma) {
  std::string x = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<context name=\"xml\" description=\"test board\">";
  x += "<context-attribute name=\"hw_model\" value=\"Analog Devices PlutoSDR Rev.C (Z7010-AD9363A)\"/>";
  x += "<context-attribute name=\"hw_serial\" value=\"10447354119600050d003000d4311fd131\"/>";
  x += "<context-attribute name=\"fw_version\" value=\"v0.35\"/>";
  x += "<context-attribute name=\"ad9361-phy,model\" value=\"ad9361\"/>";
  x += "<device id=\"iio:device0\" name=\"ad9361-phy\">";
  for (const char* v : {"voltage0", "voltage1"}) x += channelXml(v, true) + channelXml(v, false);
  x += channelXml("altvoltage0", true) + channelXml("altvoltage1", true);
  x += "<attribute name=\"calib_mode\"/><attribute name=\"xo_correction\"/></device>";
  x += "<device id=\"iio:device3\" name=\"cf-ad9361-dds-core-lpc\">";
  for (int i = 0; i < 8; ++i) x += channelXml("altvoltage" + std::to_string(i), true);
  for (int i = 0; i < 4; ++i) x += channelXml("voltage" + std::to_string(i), true);
  x += "</device>";
  if (withRxDma) {
    x += "<device id=\"iio:device4\" name=\"cf-ad9361-lpc\">";
    for (int i = 0; i < 4; ++i) x += channelXml("voltage" + std::to_string(i), false);
    x += "</device>";
  }
  x += "</context>\n";
  return x;
}

std::string writeBoard(bool withRxDma) {
  const auto path = mvtest::freshDir("iio") / "board.xml";
  mvtest::writeFile(path, boardXml(withRxDma));
  return "xml:" + path.string();
}

std::unique_ptr<plutodevice> makeDevice(const std::string& uri, DeviceLogCapture& cap, std::shared_ptr<IioBackend> backend) {
  DeviceContext c = mvtest::plutoContext(28, cap.sink(), std::move(backend));
  c.connectionOverride = uri;
  c.consolePw = "pw";
  return std::make_unique<plutodevice>(c);
}

bool logged(const DeviceLogCapture& cap, const std::string& text) {
  for (const auto& l : cap.lines())
    if (l.text == text) return true;
  return false;
}

TEST(PlutoLibIio, IdentificationThroughTheLibrary) {
  const std::string uri = writeBoard(true);
  DeviceLogCapture cap;
  auto backend = makeLibIioBackend();
  auto dev = makeDevice(uri, cap, backend);
  int error = 0;
  IioContext* ctx = backend->createContextFromUri(uri, error);
  ASSERT_NE(ctx, nullptr) << error;
  EXPECT_EQ(dev->getTSCVType(ctx), 4);
  EXPECT_TRUE(dev->is_REVC(ctx));
  dev->iioCtx = ctx;
  dev->URI = uri;
  dev->GetFWInformations();
  EXPECT_EQ(dev->fw_type, 0);
  EXPECT_NEAR(dev->fw_version, 0.35, 1e-9);
  EXPECT_FALSE(dev->checkE310Device());
  EXPECT_EQ(dev->getCDeviceDesc(),
            "Analog Devices PlutoSDR Rev.C (Z7010-AD9363A) 10447354119600050d003000d4311fd131 " + uri);
  std::string sn;
  EXPECT_TRUE(dev->getSNDevice(sn));
  EXPECT_EQ(sn, "10447354119600050d003000d4311fd131");
  EXPECT_NE(backend->findDevice(ctx, "cf-ad9361-lpc"), nullptr);
  EXPECT_EQ(backend->findDevice(ctx, "xadc"), nullptr);
  std::string value;
  EXPECT_FALSE(backend->contextAttrValue(ctx, "no such attribute", value));
  dev->iioCtx = nullptr;
  backend->destroyContext(ctx);
}

TEST(PlutoLibIio, OpenFindsTheChannelsAndReportsTheLibrarysError) {
  DeviceLogCapture cap;
  auto dev = makeDevice(writeBoard(true), cap, makeLibIioBackend());
  // The XML backend describes a board but cannot write to it: the open gets
  // as far as the first write, and fails with the library's own text.
  EXPECT_EQ(dev->connect(), -1);
  EXPECT_TRUE(logged(cap, "fw_version:v0.35"));
  EXPECT_TRUE(logged(cap, "ADALM-PLUTO Devices and channels retrieving"));
  EXPECT_FALSE(logged(cap, "Incorrect channels assignment or device channel not present"));
  // Which code the library gives for a write it cannot make is its own
  // affair; the driver's part is naming the step and passing the code on.
  bool named = false;
  for (const auto& l : cap.lines())
    named = named || (l.level == -1 && l.text.rfind("TX LO external 0 return error -", 0) == 0);
  EXPECT_TRUE(named);
  EXPECT_EQ(dev->TSCVType, 4);
  EXPECT_FALSE(dev->isConnected());
}

TEST(PlutoLibIio, MissingDeviceAndMissingFile) {
  DeviceLogCapture cap;
  auto dev = makeDevice(writeBoard(false), cap, makeLibIioBackend());
  EXPECT_EQ(dev->connect(), -1);
  EXPECT_TRUE(cap.has({"Incorrect channels assignment or device channel not present",
                       "phy=1,dds_core_lpc=1,lpc=0,tx0_i=1,tx0_q=1,rx0_i=0,rx0_q=0", -1}));

  cap.clear();
  const std::string missing = "xml:" + (mvtest::freshDir("iio") / "none.xml").string();
  auto gone = makeDevice(missing, cap, makeLibIioBackend());
  EXPECT_EQ(gone->connect(), -1);
  EXPECT_TRUE(logged(cap, "Connection to ADALM-PLUTO " + missing + " failed, retrying..."));
  EXPECT_TRUE(logged(cap, "No SDR devices present?"));
}

// With a board attached: MV_PLUTO_URI=usb:1.5.5 (or ip:192.168.2.1) runs
// the open, the identification and the close against it.
TEST(PlutoHardware, OpensTheBoardNamedInTheEnvironment) {
  const char* uri = std::getenv("MV_PLUTO_URI");
  if (!uri || !*uri) GTEST_SKIP() << "set MV_PLUTO_URI to a board's URI";
  DeviceLogCapture cap;
  auto dev = makeDevice(uri, cap, makeLibIioBackend());
  ASSERT_EQ(dev->connect(), 0);
  EXPECT_NE(dev->getCDeviceDesc(), "");
  std::string sn;
  EXPECT_TRUE(dev->getSNDevice(sn));
  EXPECT_FALSE(sn.empty());
  EXPECT_GE(dev->TSCVType, 1);
  EXPECT_LE(dev->TSCVType, 4);
  dev->disconnessione();
  EXPECT_FALSE(dev->isConnected());
}

}  // namespace
