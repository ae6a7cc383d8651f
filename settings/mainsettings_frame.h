#pragma once
// The fields of the keys of settings/settingskeys_frame.def, reached through
// MainSettings::frame(). Only the files that read or write one of them include
// this header: a key added to another table does not rebuild them.
#include "settings/mainsettings_frame.h"
#include "settings/settingstypes.h"

struct FrameSettings {
#define MV_FIELD(T, name) typename mvkey::CppType<mvkey::KeyType::T>::type name{};
#include "settings/settingskeys_fields_frame.inc"
#undef MV_FIELD
};
