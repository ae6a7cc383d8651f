#include <gtest/gtest.h>

#include <string>

#include "devices/devicecontext.h"
#include "devices/deviceregistry.h"
#include "devices/sdrdevice.h"

// Every row of the registration table: the list's names and order, the
// category, the build function (a device of the row's model, or "not built
// yet"), and the slots the model may take.
TEST(DeviceRegistry, EveryRowBuildsItsModelOrSaysItIsNotBuiltYet) {
  const auto& rows = deviceRegistry();
  std::string list;
  for (size_t m = 0; m < rows.size(); ++m) {
    const DeviceRegistration& r = rows[m];
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.model, static_cast<int32_t>(m));
    EXPECT_STREQ(modelName(r.model), r.name);
    EXPECT_EQ(deviceClassOf(r.model), r.deviceClass);
    EXPECT_TRUE(r.mayBe(1));
    list += std::string(r.name) + "\n";
    if (!r.built()) continue;
    DeviceContext c;
    c.model = r.model;
    auto d = r.build(c);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->getModelIndex(), r.model);
    EXPECT_EQ(d->getDeviceCategory(), r.category);
  }
  EXPECT_EQ(list, modelListText());
  EXPECT_EQ(registration(-1), nullptr);
  EXPECT_EQ(registration(modelCount), nullptr);
}

TEST(DeviceRegistry, CategoriesAndSlotsOfTheClasses) {
  struct Case {
    int model;
    DeviceCategory category;
    bool device2, device3, built;
  };
  const Case cases[] = {
      {0, kCategorySDR, true, true, true},              // Pluto
      {1, kCategorySDR, true, false, true},             // RTL-SDR: built as device 2, refused at power-on
      {2, kCategorySweepAnalyser, true, false, true},   // NWT
      {6, kCategorySDR, true, true, true},              // HackRF
      {9, kCategorySDR, false, false, true},            // SDRplay: receive only
      {16, kCategoryLogDetector, true, false, true},
      {20, kCategorySDR, true, false, true},  // virtual device
      {21, kCategorySynthesizer, true, false, true},
      {26, kCategorySDR, true, true, true},   // USRP
      {28, kCategorySpectrometer, true, false, true},
      {32, kCategorySDR, false, false, true},   // Airspy
      {38, kCategorySynthesizer, true, false, true},    // GPIB generator
      {42, kCategoryLogDetector, true, false, true},    // GPIB power meter
      {44, kCategorySDR, false, false, true},           // Airspy HF+
      {48, kCategorySDR, false, false, true},           // RSP1B
  };
  for (const Case& c : cases) {
    const DeviceRegistration* r = registration(c.model);
    ASSERT_NE(r, nullptr) << c.model;
    EXPECT_EQ(r->category, c.category) << c.model;
    EXPECT_EQ(r->mayBe(2), c.device2) << c.model;
    EXPECT_EQ(r->mayBe(3), c.device3) << c.model;
    EXPECT_EQ(r->built(), c.built) << c.model;
  }
}
