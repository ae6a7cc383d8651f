# Fake vendor libraries for the tests. A fake is a shared library built with
# the real library's soname (lib<name>.so.<n>) into ${CMAKE_BINARY_DIR}/fakelibs;
# a test executable that links it (and has that folder as its BUILD_RPATH)
# makes the driver's load by soname find the fake.
function(mv_fake_vendor_library target soname)
  if(NOT soname MATCHES "^lib(.+)\\.so\\.([0-9]+)$")
    message(FATAL_ERROR "mv_fake_vendor_library: ${soname} is not lib<name>.so.<n>")
  endif()
  set(name ${CMAKE_MATCH_1})
  set(version ${CMAKE_MATCH_2})
  add_library(${target} SHARED ${ARGN})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${name}
    SOVERSION ${version}
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fakelibs)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
endfunction()

# Links a fake into a test executable and lets the loader find it there.
function(mv_use_fake_vendor_library test_target fake_target)
  target_link_libraries(${test_target} PRIVATE ${fake_target})
  set_property(TARGET ${test_target} APPEND PROPERTY BUILD_RPATH ${CMAKE_BINARY_DIR}/fakelibs)
endfunction()
