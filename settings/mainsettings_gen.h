#pragma once
// The fields of the keys of settings/settingskeys_gen.def, reached through
// MainSettings::gen(). Only the files that read or write one of them include
// this header: a key added to another table does not rebuild them.
#include "settings/mainsettings_gen.h"
#include "settings/settingstypes.h"

struct GenSettings {
#define MV_FIELD(T, name) typename mvkey::CppType<mvkey::KeyType::T>::type name{};
#include "settings/settingskeys_fields_gen.inc"
#undef MV_FIELD
};
