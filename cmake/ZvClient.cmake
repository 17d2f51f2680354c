# Client build helpers: the base/GUI source lists of each client folder and the check that keeps
# widget classes out of the base library.

set(ZV_CLIENT_BOUNDARY_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/ZvClientBoundary.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/ZvLinkLibraries.cmake")

# Lists the sources of one client folder by library, paths relative to the folder:
#   zv_client_sources(BASE moption.cpp moption.h ... GUI maskwidget.cpp maskwidget.h ...)
# GUI sources are skipped when only the base library is built (ZV_BUILD_CLIENT_GUI=OFF).
function(zv_client_sources)
  cmake_parse_arguments(ARG "" "" "BASE;GUI" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "zv_client_sources: list every file under BASE or GUI: ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  foreach(kind IN ITEMS BASE GUI)
    set(files)
    foreach(file IN LISTS ARG_${kind})
      get_filename_component(file "${file}" ABSOLUTE)
      list(APPEND files "${file}")
    endforeach()
    set_property(GLOBAL APPEND PROPERTY ZV_CLIENT_${kind}_SOURCES ${files})
  endforeach()
  if(ARG_BASE)
    target_sources(orvane_client_base PRIVATE ${ARG_BASE})
  endif()
  if(ARG_GUI AND TARGET orvane_client_gui)
    target_sources(orvane_client_gui PRIVATE ${ARG_GUI})
  endif()
endfunction()

# Checks, after every folder has listed its sources:
# - every source file below src_dir (but main.cpp) is listed under BASE or GUI, so none is left out;
# - at configure time, the base library links no widget module (Qt5::Widgets and the modules built on it);
# - at build time, no base source includes a widget or GUI-thread class, and the built library
#   references none of their symbols (see ZvClientBoundary.cmake). Targets that use the base library
#   depend on this check, so a violation fails the build.
function(zv_check_client_base base_target src_dir)
  get_property(base GLOBAL PROPERTY ZV_CLIENT_BASE_SOURCES)
  get_property(gui GLOBAL PROPERTY ZV_CLIENT_GUI_SOURCES)
  file(GLOB_RECURSE all CONFIGURE_DEPENDS "${src_dir}/*.cpp" "${src_dir}/*.h" "${src_dir}/*.ui" "${src_dir}/*.qrc")
  list(FILTER all EXCLUDE REGEX "/src/main\\.cpp$")
  foreach(file IN LISTS all)
    if(NOT file IN_LIST base AND NOT file IN_LIST gui)
      message(FATAL_ERROR "${file} is in no client library: list it under BASE or GUI in its folder's CMakeLists.txt")
    endif()
  endforeach()

  zv_check_no_widget_links(${base_target})

  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${base_target}_sources.txt")
  string(REPLACE ";" "\n" base_lines "${base}")
  file(WRITE "${list_file}.in" "${base_lines}\n")
  configure_file("${list_file}.in" "${list_file}" COPYONLY)
  set(stamp "${CMAKE_CURRENT_BINARY_DIR}/${base_target}_boundary.stamp")
  add_custom_command(OUTPUT "${stamp}"
    COMMAND "${CMAKE_COMMAND}" -DMODE=includes "-DSOURCES_FILE=${list_file}" -P "${ZV_CLIENT_BOUNDARY_SCRIPT}"
    COMMAND "${CMAKE_COMMAND}" -DMODE=symbols "-DLIBRARY=$<TARGET_FILE:${base_target}>" "-DNM=${CMAKE_NM}"
            -P "${ZV_CLIENT_BOUNDARY_SCRIPT}"
    COMMAND "${CMAKE_COMMAND}" -E touch "${stamp}"
    DEPENDS ${base} "${list_file}" ${base_target} "${ZV_CLIENT_BOUNDARY_SCRIPT}"
    COMMENT "Checking that ${base_target} holds no widget classes"
    VERBATIM)
  add_custom_target(${base_target}_boundary ALL DEPENDS "${stamp}")
endfunction()

# Fails the configuration when `target` links a widget module, directly or through other targets.
function(zv_check_no_widget_links target)
  zv_forbidden_link_libraries(${target} forbidden)
  if(forbidden)
    message(FATAL_ERROR "${target} must not link widget modules, but links: ${forbidden}")
  endif()
endfunction()

# The widget modules found in the link closure of `target` (targets named Qt5::*Widgets*, Qt5::Svg,
# which is built on widgets, and the widget libraries' own file names).
function(zv_forbidden_link_libraries target out)
  set(seen)
  set(pending ${target})
  set(found)
  while(pending)
    list(POP_FRONT pending current)
    if(current IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${current})
    if(current MATCHES "^Qt5::.*Widgets|^Qt5::Svg$|libQt5(.*Widgets|Svg)")
      list(APPEND found ${current})
      continue()
    endif()
    if(TARGET ${current})
      zv_direct_link_libraries(${current} libs)
      list(APPEND pending ${libs})
    endif()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()
