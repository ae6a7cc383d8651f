# Source files are gathered by folder so that each subsystem adds files
# without touching a shared list.
#
# A file belongs to the window library (mvgui) when it lives under ui/ or
# platform/widgets/, or when its name starts with "mainwindow" or "tf"
# (forms) or ends with "_ui.cpp". Every other .cpp file of a subsystem
# folder goes into mvcore. app/main.cpp is the executable's own.
set(MV_SOURCE_FOLDERS base app platform devices dsp engine display markers netan gen remote ui)

function(mv_collect_sources core_var gui_var)
  set(core "")
  set(gui "")
  foreach(folder ${MV_SOURCE_FOLDERS})
    # Headers are listed too, so that AUTOMOC always sees the Q_OBJECT classes.
    file(GLOB_RECURSE files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.h)
    foreach(f ${files})
      file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${f})
      get_filename_component(name ${f} NAME)
      if(rel STREQUAL "app/main.cpp")
        continue()
      endif()
      if(name MATCHES "\\.h$" AND NOT (rel MATCHES "^ui/" OR rel MATCHES "^platform/widgets/"
         OR name MATCHES "^mainwindow" OR name MATCHES "^tf" OR name MATCHES "_ui\\.h$"))
        continue()
      endif()
      if(rel MATCHES "^ui/" OR rel MATCHES "^platform/widgets/"
         OR name MATCHES "^mainwindow" OR name MATCHES "^tf" OR name MATCHES "_ui\\.(cpp|h)$")
        list(APPEND gui ${f})
      else()
        list(APPEND core ${f})
      endif()
    endforeach()
  endforeach()
  set(${core_var} ${core} PARENT_SCOPE)
  set(${gui_var} ${gui} PARENT_SCOPE)
endfunction()
