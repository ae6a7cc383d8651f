#pragma once
// The fields of the keys of settings/settingskeys_io.def, reached through
// MainSettings::io(). Only the files that read or write one of them include
// this header: a key added to another table does not rebuild them.
#include "settings/mainsettings_io.h"
#include "settings/settingstypes.h"

struct IOSettings {
#define MV_FIELD(T, name) typename mvkey::CppType<mvkey::KeyType::T>::type name{};
#include "settings/settingskeys_fields_io.inc"
#undef MV_FIELD
};
