# tolvane.exe: a GUI program (no console) with its icon, version and manifest as resources, and
# Qt's platform plugin and style linked in, so that the one .exe runs without a DLL beside it.
set_target_properties(tolvane PROPERTIES WIN32_EXECUTABLE ON)
target_sources(tolvane PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/tolvane.rc")

get_target_property(qt_core_type Qt6::Core TYPE)
if(qt_core_type STREQUAL "STATIC_LIBRARY")
  # Named here rather than picked by Qt, so that the program holds exactly these two.
  qt_import_plugins(tolvane NO_DEFAULT)
  target_sources(tolvane PRIVATE windows/static_plugins.cpp)
  target_link_libraries(tolvane PRIVATE Qt6::QWindowsIntegrationPlugin Qt6::QWindowsVistaStylePlugin)
endif()

# The icon is drawn in code; export_icon renders it. A cross-build cannot run its own, so it takes
# the one of a build for this machine.
if(CMAKE_CROSSCOMPILING)
  set(TOLVANE_HOST_EXPORT_ICON "" CACHE FILEPATH "export_icon of a build for the machine that builds")
  if(NOT EXISTS "${TOLVANE_HOST_EXPORT_ICON}")
    message(FATAL_ERROR "Cross-building the window needs -DTOLVANE_HOST_EXPORT_ICON=PATH, the "
      "export_icon of a build for this machine (build/resources/export_icon)")
  endif()
  set(icon_tool "${TOLVANE_HOST_EXPORT_ICON}")
  set(icon_depends "${TOLVANE_HOST_EXPORT_ICON}")
else()
  set(icon_tool $<TARGET_FILE:export_icon>)
  set(icon_depends export_icon)
endif()
set(TOLVANE_ICO "${CMAKE_CURRENT_BINARY_DIR}/tolvane.ico")
add_custom_command(OUTPUT "${TOLVANE_ICO}"
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ${icon_tool} ico "${TOLVANE_ICO}"
  DEPENDS ${icon_depends}
  COMMENT "Rendering the program icon for Windows")

# The resource compiler's strings: a double quote is written twice.
file(READ "${CMAKE_SOURCE_DIR}/LICENSE" licence)
string(REGEX MATCH "Copyright \\(c\\) [^\n]+" TOLVANE_RC_COPYRIGHT "${licence}")
string(REPLACE "\"" "\"\"" TOLVANE_RC_AUTHOR "${TOLVANE_AUTHOR}")
string(REPLACE "\"" "\"\"" TOLVANE_RC_COPYRIGHT "${TOLVANE_RC_COPYRIGHT}")
set(TOLVANE_RC_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},0,0")
configure_file(windows/tolvane.manifest.in "${CMAKE_CURRENT_BINARY_DIR}/tolvane.manifest" @ONLY)
configure_file(windows/tolvane.rc.in "${CMAKE_CURRENT_BINARY_DIR}/tolvane.rc" @ONLY)
set_source_files_properties("${CMAKE_CURRENT_BINARY_DIR}/tolvane.rc" PROPERTIES
  OBJECT_DEPENDS "${TOLVANE_ICO};${CMAKE_CURRENT_BINARY_DIR}/tolvane.manifest")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/LICENSE")
