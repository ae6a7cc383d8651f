#pragma once
// The fields of the keys of settings/settingskeys_sa.def, reached through
// MainSettings::sa(). Only the files that read or write one of them include
// this header: a key added to another table does not rebuild them.
#include "settings/mainsettings_sa.h"
#include "settings/settingstypes.h"

struct SASettings {
#define MV_FIELD(T, name) typename mvkey::CppType<mvkey::KeyType::T>::type name{};
#include "settings/settingskeys_fields_sa.inc"
#undef MV_FIELD
};
