#pragma once
// The fields of the keys of app/settingskeys_gen.def, reached through
// MainSettings::gen(). Only the files that read or write one of them include
// this header: a key added to another table does not rebuild them.
#include "app/mainsettings_gen.h"
#include "app/settingstypes.h"

struct GenSettings {
#define MV_FIELD(T, name) typename mvkey::CppType<mvkey::KeyType::T>::type name{};
#include "app/settingskeys_fields_gen.inc"
#undef MV_FIELD
};
