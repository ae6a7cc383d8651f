#pragma once
// The fields of the keys of settings/settingskeys_tsa.def, reached through
// MainSettings::tsa(). Only the files that read or write one of them include
// this header: a key added to another table does not rebuild them.
#include "settings/mainsettings_tsa.h"
#include "settings/settingstypes.h"

struct TSASettings {
#define MV_FIELD(T, name) typename mvkey::CppType<mvkey::KeyType::T>::type name{};
#include "settings/settingskeys_fields_tsa.inc"
#undef MV_FIELD
};
