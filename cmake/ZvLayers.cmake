# One-way layers: platform/ -> sdk/ -> the client's base -> the client's GUI, the local server beside.
# A layer includes and links only what lies below it; ZvClientBoundary.cmake (MODE=layers) reads the
# includes.

set(ZV_LAYERS_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/ZvClientBoundary.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/ZvLinkLibraries.cmake")

# zv_check_layers(ROOT <project root> [TARGET_DIRS dir...]) fails the configuration, and the build
# once a source has changed, when
# - a source under platform/ or sdk/ includes a header of client/;
# - a source under platform/ includes a header of sdk/;
# - a source under client/src/common/ includes wapper/, room/, roomlist/ or the application's windows
#   and controller (the files directly in client/src);
# - a source in any other folder under client/src/ (the pages room/, roomlist/, detection/, settings/,
#   ...) includes the application's windows and controller;
# - a target defined in TARGET_DIRS (default: ROOT's platform and sdk folders, with their sub-folders)
#   links a target defined under ROOT's client/, or a target defined under ROOT's platform/ links one
#   defined under ROOT's sdk/ (configure time only).
function(zv_check_layers)
  cmake_parse_arguments(ARG "" "ROOT" "TARGET_DIRS" ${ARGN})
  set(root "${ARG_ROOT}")
  if(NOT ARG_TARGET_DIRS)
    foreach(dir IN ITEMS platform sdk)
      if(IS_DIRECTORY "${root}/${dir}")
        list(APPEND ARG_TARGET_DIRS "${root}/${dir}")
      endif()
    endforeach()
  endif()
  file(GLOB_RECURSE below CONFIGURE_DEPENDS "${root}/platform/*.c" "${root}/platform/*.cpp" "${root}/platform/*.h"
       "${root}/sdk/*.c" "${root}/sdk/*.cpp" "${root}/sdk/*.h")
  file(GLOB_RECURSE platform CONFIGURE_DEPENDS "${root}/platform/*.c" "${root}/platform/*.cpp" "${root}/platform/*.h")
  file(GLOB_RECURSE common CONFIGURE_DEPENDS "${root}/client/src/common/*.cpp" "${root}/client/src/common/*.h")
  set(folders)
  file(GLOB client_dirs LIST_DIRECTORIES true CONFIGURE_DEPENDS "${root}/client/src/*")
  foreach(dir IN LISTS client_dirs)
    get_filename_component(name "${dir}" NAME)
    if(IS_DIRECTORY "${dir}" AND NOT name STREQUAL "common")
      file(GLOB_RECURSE dir_sources CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
      list(APPEND folders ${dir_sources})
    endif()
  endforeach()

  set(stamps)
  set(failures)
  foreach(rule IN ITEMS below-client below-sdk common folders)
    if(rule STREQUAL "below-client")
      set(sources ${below})
    elseif(rule STREQUAL "below-sdk")
      set(sources ${platform})
    elseif(rule STREQUAL "common")
      set(sources ${common})
    else()
      set(sources ${folders})
    endif()
    set(list_file "${CMAKE_CURRENT_BINARY_DIR}/zv_layers_${rule}.txt")
    string(REPLACE ";" "\n" lines "${sources}")
    file(WRITE "${list_file}.in" "${lines}\n")
    configure_file("${list_file}.in" "${list_file}" COPYONLY)
    set(command "${CMAKE_COMMAND}" -DMODE=layers -DRULE=${rule} "-DSOURCES_FILE=${list_file}"
                "-DCLIENT_SRC=${root}/client/src" -P "${ZV_LAYERS_SCRIPT}")
    execute_process(COMMAND ${command} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT status EQUAL 0)
      string(APPEND failures "${output}")
    endif()
    # Again at build time, when a source has changed since the configuration.
    set(stamp "${CMAKE_CURRENT_BINARY_DIR}/zv_layers_${rule}.stamp")
    add_custom_command(OUTPUT "${stamp}" COMMAND ${command} COMMAND "${CMAKE_COMMAND}" -E touch "${stamp}"
      DEPENDS ${sources} "${list_file}" "${ZV_LAYERS_SCRIPT}"
      COMMENT "Checking that no include runs up a layer (${rule})" VERBATIM)
    list(APPEND stamps "${stamp}")
  endforeach()
  if(failures)
    message(NOTICE "${failures}")
    message(FATAL_ERROR "an include runs up a layer (see the boundary lines above)")
  endif()
  add_custom_target(zv_layers_check ALL DEPENDS ${stamps})

  set(targets)
  while(ARG_TARGET_DIRS)
    list(POP_FRONT ARG_TARGET_DIRS dir)
    get_property(dir_targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    list(APPEND targets ${dir_targets})
    list(APPEND ARG_TARGET_DIRS ${subdirs})
  endwhile()
  foreach(target IN LISTS targets)
    zv_client_targets_linked(${target} "${root}/client" found)
    if(found)
      message(FATAL_ERROR "boundary: ${target} links targets of client/: ${found}")
    endif()
    get_target_property(source_dir ${target} SOURCE_DIR)
    string(FIND "${source_dir}/" "${root}/platform/" in_platform)
    if(in_platform EQUAL 0)
      zv_client_targets_linked(${target} "${root}/sdk" found)
      if(found)
        message(FATAL_ERROR "boundary: ${target} links targets of sdk/: ${found}")
      endif()
    endif()
  endforeach()
endfunction()

# The targets defined under `client_dir` (client/, or another layer's folder) in the link closure of
# `target`.
function(zv_client_targets_linked target client_dir out)
  set(seen)
  set(pending ${target})
  set(found)
  while(pending)
    list(POP_FRONT pending current)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" current "${current}")
    if(current IN_LIST seen OR NOT TARGET ${current})
      continue()
    endif()
    list(APPEND seen ${current})
    get_target_property(imported ${current} IMPORTED)
    if(imported)
      continue()
    endif()
    get_target_property(source_dir ${current} SOURCE_DIR)
    string(FIND "${source_dir}/" "${client_dir}/" at)
    if(at EQUAL 0)
      list(APPEND found ${current})
      continue()
    endif()
    zv_direct_link_libraries(${current} libs)
    list(APPEND pending ${libs})
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()
