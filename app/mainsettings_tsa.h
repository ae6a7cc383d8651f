#pragma once
// The fields of the keys of app/settingskeys_tsa.def, reached through
// MainSettings::tsa(). Only the files that read or write one of them include
// this header: a key added to another table does not rebuild them.
#include "app/mainsettings_tsa.h"
#include "app/settingstypes.h"

struct TSASettings {
#define MV_FIELD(T, name) typename mvkey::CppType<mvkey::KeyType::T>::type name{};
#include "app/settingskeys_fields_tsa.inc"
#undef MV_FIELD
};
