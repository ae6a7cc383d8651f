#pragma once
// Everything the device factory reads: the main settings and the
// configuration number of the running session. Apart from the factory's
// header, which only passes it on: this one includes the whole settings
// struct, which a key added rewrites.
#include "settings/mainsettings.h"

struct FactorySettings : MainSettings {
  int configNumber = 0;
};
