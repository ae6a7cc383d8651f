# Source files are gathered by folder, so that a file's folder alone says
# which library it goes to and whether it may use Qt:
#   gui/ and app/  the window library (mvgui); app/main.cpp is the
#                  executable's own;
#   every other source folder  the core (mvcore), free of Qt.
# Each subsystem adds files without touching a shared list.
set(MV_CORE_FOLDERS base platform settings dsp devices engine markers netan gen remote display)
set(MV_GUI_FOLDERS gui app)

function(mv_collect_sources core_var gui_var)
  set(core "")
  foreach(folder ${MV_CORE_FOLDERS})
    file(GLOB_RECURSE files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
    list(APPEND core ${files})
  endforeach()
  set(gui "")
  foreach(folder ${MV_GUI_FOLDERS})
    # Headers are listed too, so that AUTOMOC always sees the Q_OBJECT classes.
    file(GLOB_RECURSE files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.h)
    list(REMOVE_ITEM files ${CMAKE_SOURCE_DIR}/app/main.cpp)
    list(APPEND gui ${files})
  endforeach()
  set(${core_var} ${core} PARENT_SCOPE)
  set(${gui_var} ${gui} PARENT_SCOPE)
endfunction()
