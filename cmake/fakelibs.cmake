# Vendor libraries that the program loads by soname (platform/dynlib.h) are
# replaced in the tests by fakes built here under the real soname, into
# ${CMAKE_BINARY_DIR}/fakelibs. A test program that uses one links it and
# finds it there through its build RPATH, so the program's own dlopen of the
# soname gets the fake (the one already loaded) and the test can drive the
# fake through its control functions.
set(MV_FAKELIBS_DIR ${CMAKE_BINARY_DIR}/fakelibs)

# mv_fake_vendor_library(target soname sources...): soname as "libNAME.so.N"
# (or "libNAME.so.N.M").
function(mv_fake_vendor_library target soname)
  if(NOT soname MATCHES "^lib(.+)\\.so\\.([0-9.]+)$")
    message(FATAL_ERROR "mv_fake_vendor_library: ${soname} is not libNAME.so.VERSION")
  endif()
  set(name ${CMAKE_MATCH_1})
  set(version ${CMAKE_MATCH_2})
  add_library(${target} SHARED ${ARGN})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${name}
    VERSION ${version}
    SOVERSION ${version}
    LIBRARY_OUTPUT_DIRECTORY ${MV_FAKELIBS_DIR}
    CXX_VISIBILITY_PRESET default)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
endfunction()

# mv_use_fake_vendor_library(program fake): the program loads the fake.
set(CMAKE_LINK_LIBRARY_USING_MV_NO_AS_NEEDED "LINKER:--push-state,--no-as-needed" "<LINK_ITEM>" "LINKER:--pop-state")
set(CMAKE_LINK_LIBRARY_USING_MV_NO_AS_NEEDED_SUPPORTED TRUE)
# The fake is made a start-up dependency of the program even where the
# program names none of its symbols: the dlopen happens inside the core
# library, whose own search path does not hold the fakes, and finds the fake
# only because it is already loaded under the soname.
function(mv_use_fake_vendor_library program fake)
  target_link_libraries(${program} PRIVATE "$<LINK_LIBRARY:MV_NO_AS_NEEDED,${fake}>")
  set_property(TARGET ${program} APPEND PROPERTY BUILD_RPATH ${MV_FAKELIBS_DIR})
endfunction()
