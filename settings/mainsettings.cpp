/*
 * Holds five settings tables behind pointers yet copies like a plain value. The table headers are
 * included here because creating, copying and deleting the tables needs their complete types.
 */
#include "settings/mainsettings.h"

#include "settings/mainsettings_frame.h"
#include "settings/mainsettings_gen.h"
#include "settings/mainsettings_io.h"
#include "settings/mainsettings_sa.h"
#include "settings/mainsettings_tsa.h"

MainSettings::MainSettings()
    : frame_(std::make_unique<FrameSettings>()),
      sa_(std::make_unique<SASettings>()),
      tsa_(std::make_unique<TSASettings>()),
      gen_(std::make_unique<GenSettings>()),
      io_(std::make_unique<IOSettings>()) {}

MainSettings::MainSettings(const MainSettings& o)
    : MainSettingsFixed(o),
      frame_(std::make_unique<FrameSettings>(*o.frame_)),
      sa_(std::make_unique<SASettings>(*o.sa_)),
      tsa_(std::make_unique<TSASettings>(*o.tsa_)),
      gen_(std::make_unique<GenSettings>(*o.gen_)),
      io_(std::make_unique<IOSettings>(*o.io_)) {}

// Writes into the existing tables instead of replacing them, so references obtained earlier from
// frame() or sa() stay valid.
MainSettings& MainSettings::operator=(const MainSettings& o) {
  MainSettingsFixed::operator=(o);
  *frame_ = *o.frame_;
  *sa_ = *o.sa_;
  *tsa_ = *o.tsa_;
  *gen_ = *o.gen_;
  *io_ = *o.io_;
  return *this;
}

// Defaulted here because unique_ptr can delete only complete types.
MainSettings::~MainSettings() = default;
