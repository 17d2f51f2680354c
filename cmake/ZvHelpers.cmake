# Adds every direct child folder of the current source folder that has a CMakeLists.txt,
# so a new component needs no edit of its parent.
function(zv_add_child_dirs)
  file(GLOB children LIST_DIRECTORIES true RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/*")
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/${child}" AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt")
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# A GoogleTest executable whose cases CTest runs one by one (in parallel with -j; with RUN_SERIAL
# alone, for cases that measure real-time media rates and must not share the cores).
#   zv_add_gtest(NAME [RUN_SERIAL] sources... LIBS libs...)
function(zv_add_gtest name)
  cmake_parse_arguments(ARG "RUN_SERIAL" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  # ZV_EVENTLOG_TEST: the library's event log builds records but uploads nothing (no test reaches the log service).
  # The label is the test's folder under tests/ ("sdk/core", "platform/kcp", "localserver"), so a
  # pass can pick areas with -L '^sdk'. (A list would be split inside gtest_discover_tests.)
  file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}/tests" "${CMAKE_CURRENT_SOURCE_DIR}")
  set(serial FALSE)
  if(ARG_RUN_SERIAL)
    set(serial TRUE)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300 LABELS "${folder}" ENVIRONMENT "ZV_EVENTLOG_TEST=1" RUN_SERIAL ${serial})
endfunction()

# A Qt Test executable run offscreen by CTest, labelled with its folder under tests/ ("client/zvlog").
# BASE marks a test of the client's base library: it runs on QCoreApplication and also in the
# sanitizer passes (label "client-base"); the others are labelled "client-gui".
#   zv_add_qttest(NAME [BASE] sources... LIBS libs...)
function(zv_add_qttest name)
  cmake_parse_arguments(ARG "BASE" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} Qt5::Test)
  add_test(NAME ${name} COMMAND ${name})
  file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}/tests" "${CMAKE_CURRENT_SOURCE_DIR}")
  if(ARG_BASE)
    set(labels "${folder};client-base")
  else()
    set(labels "${folder};client-gui")
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT 300 LABELS "${labels}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTWEBENGINE_DISABLE_SANDBOX=1;QT_QUICK_BACKEND=software;ZV_EVENTLOG_TEST=1")
endfunction()

# A Qt Test executable that takes screenshots on a real X display (Xvfb) and saves them as PNGs into
# the build folder's "screenshots/DIR" for a reviewer; labelled with its folder and "client-gui".
#   zv_add_screenshot_test(NAME DIR dir sources... LIBS libs...)
function(zv_add_screenshot_test name)
  cmake_parse_arguments(ARG "" "DIR" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} Qt5::Test)
  file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}/tests" "${CMAKE_CURRENT_SOURCE_DIR}")
  add_test(NAME ${name} COMMAND xvfb-run -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:${name}>)
  set_tests_properties(${name} PROPERTIES TIMEOUT 120 LABELS "${folder};client-gui"
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;ZV_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/screenshots/${ARG_DIR}")
endfunction()

# A benchmark program that drives SDK members as processes of their own against the local server
# program: it gets the member program's and the server's paths and the end-to-end folder's headers.
# The member program is built here too when the tests are off.
#   zv_add_driver_bench(NAME sources... LIBS libs...)
function(zv_add_driver_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  set(e2e_dir "${PROJECT_SOURCE_DIR}/tests/sdk/e2e")
  if(NOT TARGET sdk_e2e_driver)
    add_executable(sdk_e2e_driver "${e2e_dir}/sdkdriver.cpp")
    target_link_libraries(sdk_e2e_driver PRIVATE ZvMediaSdk Threads::Threads)
  endif()
  add_executable(${name} ${ARG_SOURCES} ${ARG_UNPARSED_ARGUMENTS})
  target_include_directories(${name} PRIVATE "${e2e_dir}")
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} Threads::Threads)
  add_dependencies(${name} sdk_e2e_driver orvane-localserver)
  target_compile_definitions(${name} PRIVATE
    ZV_SDK_DRIVER="$<TARGET_FILE:sdk_e2e_driver>" ZV_LOCALSERVER="$<TARGET_FILE:orvane-localserver>")
endfunction()
