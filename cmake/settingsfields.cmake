# Writes the field list of one settings table's struct (settings/mainsettings_<table>.h)
# from its key table: one MV_FIELD(type, name) line per key, in table order. Only the
# type and the name of a key shape the struct; its default, range and flags
# are read by settings/settingskeys.cpp alone. The file is rewritten only when the
# list itself changes, so editing a default or a range rebuilds the key
# table's one file instead of every file that reads the table.
# usage: cmake -DOUT=<file> -DDEFS="<a.def>;<b.def>..." -P settingsfields.cmake
set(text "// Generated from the settings/settingskeys_*.def tables by cmake/settingsfields.cmake.\n")
foreach(def ${DEFS})
  file(STRINGS "${def}" rows REGEX "^MV_KEY")
  foreach(row ${rows})
    # A ';' inside a row splits it in the list; only row starts count.
    if(NOT row MATCHES "^MV_KEY")
      continue()
    endif()
    if(NOT row MATCHES "^MV_KEY(_DERIVED|_RANGE)?\\(([A-Za-z0-9]+), *([A-Za-z_][A-Za-z_0-9]*),")
      message(FATAL_ERROR "${def}: a key row this script cannot read: ${row}")
    endif()
    string(APPEND text "MV_FIELD(${CMAKE_MATCH_2}, ${CMAKE_MATCH_3})\n")
  endforeach()
endforeach()
# Build folders may write it at the same time: each writes a file of its
# own and renames it into place (a reader never sees half a list), only when
# the list changed (its time then stays, and nothing rebuilds).
set(old "")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL text)
  string(RANDOM LENGTH 12 tag)
  file(WRITE "${OUT}.${tag}" "${text}")
  file(RENAME "${OUT}.${tag}" "${OUT}")
endif()
