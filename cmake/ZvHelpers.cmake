# Test folders (paths under tests/, "platform/rtc") a tree leaves out: a sanitizer pass builds only
# the tests it runs.
set(ZV_SKIP_TEST_FOLDERS "" CACHE STRING "Test folders under tests/ this tree does not build")

# Under AddressSanitizer unoptimised code is about four times larger and much slower: a library that
# most test programs link (the SDK: about 60 programs of 70 MB each, most of it the SDK) or that
# computes much (the KCP transport) builds at -O1 there. Everything else stays at -O0, which builds
# in half the time.
function(zv_optimize_under_address_sanitizer target)
  if(ZV_SANITIZE MATCHES "address")
    target_compile_options(${target} PRIVATE -O1)
  endif()
endfunction()

# Adds every direct child folder of the current source folder that has a CMakeLists.txt,
# so a new component needs no edit of its parent.
function(zv_add_child_dirs)
  file(GLOB children LIST_DIRECTORIES true RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/*")
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/${child}" AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt")
      file(RELATIVE_PATH test_folder "${PROJECT_SOURCE_DIR}/tests" "${CMAKE_CURRENT_SOURCE_DIR}/${child}")
      if(NOT test_folder IN_LIST ZV_SKIP_TEST_FOLDERS)
        add_subdirectory(${child})
      endif()
    endif()
  endforeach()
endfunction()

# Precompiled headers for the test programs, under clang: the programs of one kind (GoogleTest, Qt
# Test of the client's base library, Qt Test of its widgets) reuse one header their tree precompiles
# once, which took a client test unit from 3.3 s to 1.0 s. clang accepts the header only under the
# flags it was made with, so every program of a kind and the kind's header build with
# position-independent code and threads on (tests/CMakeLists.txt sets their optimisation).
# Their units skip the compiler cache: it hashes the whole header (46 MB) for each unit, so a hit
# cost about as much as compiling the unit (1.0 s against 2.2 s, 1.4 s against 1.0 s for an empty
# one) and a miss two and a half times that.
option(ZV_TEST_PCH "Test programs reuse one precompiled header per kind (clang only)" ON)
set(ZV_TEST_PCH_FLAGS -fPIC -pthread)

#   zv_add_test_pch(KIND LIBS libs... HEADERS headers...): the target zv_test_pch_<KIND> makes the
#   header of HEADERS, with the macros and flags that linking LIBS gives.
function(zv_add_test_pch kind)
  if(NOT ZV_TEST_PCH OR NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "HEADERS;LIBS" ${ARGN})
  set(source "${CMAKE_CURRENT_BINARY_DIR}/zv_test_pch_${kind}.cpp")
  file(CONFIGURE OUTPUT "${source}" CONTENT "// Only here to carry the precompiled header of the ${kind} test programs.\n")
  add_library(zv_test_pch_${kind} OBJECT "${source}")
  set_target_properties(zv_test_pch_${kind} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF UNITY_BUILD OFF)
  target_link_libraries(zv_test_pch_${kind} PRIVATE ${ARG_LIBS})
  target_compile_options(zv_test_pch_${kind} PRIVATE ${ZV_TEST_PCH_FLAGS})
  set_target_properties(zv_test_pch_${kind} PROPERTIES CXX_COMPILER_LAUNCHER "")
  target_precompile_headers(zv_test_pch_${kind} PRIVATE ${ARG_HEADERS})
endfunction()

# zv_use_test_pch(TARGET KIND): TARGET's units start from the KIND programs' precompiled header.
function(zv_use_test_pch target kind)
  if(NOT TARGET zv_test_pch_${kind})
    return()
  endif()
  target_compile_options(${target} PRIVATE ${ZV_TEST_PCH_FLAGS})
  target_precompile_headers(${target} REUSE_FROM zv_test_pch_${kind})
  set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER "")
  # A test program's moc output goes into its sources ("#include \"x.moc\""), so the file AUTOMOC
  # compiles on its own is nearly always empty (113 of 116 programs): with the header it took 0.26 s,
  # bare 0.13 s.
  get_target_property(automoc ${target} AUTOMOC)
  if(automoc)
    set_source_files_properties("${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp"
      PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
endfunction()

# moc reads every header a file includes, the C++ standard library's as well, though its output
# depends only on Qt's declarations and ours: for each of the project's 356 moc files it is the same
# without the compiler's own include folders, and moc takes half the CPU (the client library's
# headers: 100 s to 45 s). zv_use_quick_moc(), after a folder's find_package(Qt5), points that
# folder's moc at a wrapper that leaves those folders out.
function(zv_use_quick_moc)
  if(NOT TARGET Qt5::moc)
    return()
  endif()
  set(wrapper "${CMAKE_BINARY_DIR}/zv-quick-moc")
  get_target_property(moc Qt5::moc IMPORTED_LOCATION)
  if(moc STREQUAL wrapper)
    return()
  endif()
  set(ZV_MOC "${moc}")
  set(ZV_MOC_SKIPPED_DIRS "")
  foreach(dir IN LISTS CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES)
    string(APPEND ZV_MOC_SKIPPED_DIRS " \"${dir}\"")
  endforeach()
  configure_file("${PROJECT_SOURCE_DIR}/cmake/zv-quick-moc.in" "${wrapper}" @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set_target_properties(Qt5::moc PROPERTIES IMPORTED_LOCATION "${wrapper}")
endfunction()

# Test functions or cases one CTest entry runs in one process: starting a test program (its local
# server, peers, web engine, media engine) costs more than most of its cases.
set(ZV_TEST_GROUP 6 CACHE STRING "Test functions or cases one CTest entry runs in one process")

# COSTS arguments "name seconds name seconds ..." as the discovery scripts take them: "name=seconds,...".
function(zv_cost_pairs out)
  set(pairs "")
  set(args ${ARGN})
  while(args)
    list(POP_FRONT args name seconds)
    list(APPEND pairs "${name}=${seconds}")
  endwhile()
  list(JOIN pairs "," pairs)
  set(${out} "${pairs}" PARENT_SCOPE)
endfunction()

# A GoogleTest executable whose cases CTest runs a few at a time in one process, in parallel with -j
# (cmake/ZvGTestDiscovery.cmake lists them after each build). Cases whose suite or test name
# contains "Realtime" run a mechanism at its product periods: they run alone and also get the label
# "realtime", which the sanitizer passes leave out (-LE realtime). SINGLE: every case runs alone, for
# programs whose cases each need a fresh process. COSTS: a case whose full name contains NAME runs
# alone and CTest starts it first (entries by cost), so a long case does not become a pass's tail.
# NO_OWNER: the program's main owns no parts, its cases make and end the owner themselves.
#   zv_add_gtest(NAME [SINGLE] [NO_OWNER] sources... LIBS libs... [COSTS name seconds ...])
function(zv_add_gtest name)
  cmake_parse_arguments(ARG "SINGLE;NO_OWNER" "" "SOURCES;LIBS;COSTS" ${ARGN})
  zv_cost_pairs(costs ${ARG_COSTS})
  set(group ${ZV_TEST_GROUP})
  if(ARG_SINGLE)
    set(group 1)
  endif()
  # The label is the test's folder under tests/ ("sdk/core", "platform/kcp", "localserver"), so a
  # pass can pick areas with -L '^sdk'.
  file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}/tests" "${CMAKE_CURRENT_SOURCE_DIR}")
  # A program that uses the library runs inside the owner of its parts, as a program's main does:
  # the library's tests and every program linking the library or its test support (the local
  # server's) own a zuva::ZvSdkOwner, the engine's own an ave::EngineOwner. Named, not looked up
  # through the link graph: tests/localserver is configured before tests/sdk defines its support.
  set(main zv_gtest_main)
  if(ARG_NO_OWNER)
  elseif(folder MATCHES "^sdk(/|$)" OR ARG_LIBS MATCHES "(^|;)(zvmediasdk_static|sdk_test_support|sdk_localserver_test_support)(;|$)")
    set(main zv_sdk_gtest_main)
  elseif(folder MATCHES "^platform/rtc(/|$)")
    set(main zv_rtc_gtest_main)
  endif()
  add_executable(${name} ${ARG_SOURCES} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock ${main} Threads::Threads)
  zv_use_test_pch(${name} gtest)
  # ZV_EVENTLOG_TEST: the library's event log builds records but uploads nothing (no test reaches the log service).
  set(tests_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_gtests.cmake")
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND "${CMAKE_COMMAND}" -D "PROGRAM=$<TARGET_FILE:${name}>" -D "LABEL=${folder}" -D TIMEOUT=300
            -D "GROUP=${group}" -D "COSTS=${costs}" -D "OUTPUT=${tests_file}"
            -P "${PROJECT_SOURCE_DIR}/cmake/ZvGTestDiscovery.cmake"
    VERBATIM)
  zv_include_discovered_tests(${name} "${tests_file}")
endfunction()

# Makes the folder's CTestTestfile include TESTS_FILE once the build has written it; before the
# program is built there is nothing to list: one entry says so and fails.
function(zv_include_discovered_tests name tests_file)
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_tests_include.cmake")
  file(WRITE "${include_file}"
    "if(EXISTS \"${tests_file}\")\n"
    "  include(\"${tests_file}\")\n"
    "else()\n"
    "  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# Launcher of a test on an X display of its own: ${ZV_XVFB_RUN} "-screen 0 WxHxD" program args...
# (Xvfb picks a free display itself, so such tests run side by side).
set(ZV_XVFB_RUN "${PROJECT_SOURCE_DIR}/tests/support/xvfb-run-free.sh")

# Of the client's widget tests (label "client-gui") a tree can build only those labelled "gui-threads":
# widgets or their parts fed from the library's, the engine's, the capture layer's or the recorder
# program's threads (zv_add_qttest THREADS, or the label given to zv_discover_qttests). The thread
# sanitizer's tree builds those alone: the rest would cost that tree most of its build. A test whose
# code meets another thread must carry the label, or that pass never checks it.
option(ZV_GUI_THREAD_TESTS_ONLY "Of the client's widget tests build only those labelled gui-threads" OFF)

# CTest entries for the test functions of a Qt Test program, listed with the program's "-functions"
# after each build (cmake/ZvQtTestDiscovery.cmake), so a new function needs no edit here. An entry
# runs up to ZV_TEST_GROUP functions in one process, in the program's order, and is named
# "<program>.<function>+<function>..."; a function whose name contains "Realtime" (label
# "realtime") or that has a cost runs alone. COSTS function seconds ... tells CTest which entries
# to start first.
# SINGLE gives every function an entry of its own, for programs whose functions each expect a fresh
# process; SINGLE_CLASSES i ... only to the classes of a runTestClasses program with those indexes
# (from 0, in the program's order). WHOLE keeps one entry for the whole program, for programs whose
# functions build on each other (a log-in, then what the logged-in member does); its functions
# cannot be "realtime" on their own.
function(zv_discover_qttests name)
  cmake_parse_arguments(ARG "WHOLE;SINGLE" "TIMEOUT;RESOURCE_LOCK" "LABELS;ENVIRONMENT;LAUNCHER;COSTS;FIXTURES;SINGLE_CLASSES"
                        ${ARGN})
  if(ZV_GUI_THREAD_TESTS_ONLY AND "client-gui" IN_LIST ARG_LABELS AND NOT "gui-threads" IN_LIST ARG_LABELS)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
    return()
  endif()
  if("client-base" IN_LIST ARG_LABELS)
    zv_use_test_pch(${name} qtbase)
  else()
    zv_use_test_pch(${name} qt)
  endif()
  if(ARG_WHOLE)
    add_test(NAME ${name} COMMAND ${ARG_LAUNCHER} $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${ARG_LABELS}"
      ENVIRONMENT "${ARG_ENVIRONMENT}" FIXTURES_REQUIRED "${ARG_FIXTURES}" SKIP_RETURN_CODE 77)
    if(ARG_RESOURCE_LOCK)
      set_tests_properties(${name} PROPERTIES RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
    endif()
    return()
  endif()
  zv_cost_pairs(costs ${ARG_COSTS})
  list(JOIN ARG_LABELS "," labels)
  list(JOIN ARG_ENVIRONMENT "|" environment)
  list(JOIN ARG_LAUNCHER "," launcher)
  list(JOIN ARG_FIXTURES "," fixtures)
  set(single_classes "")
  if(ARG_SINGLE_CLASSES)
    list(JOIN ARG_SINGLE_CLASSES "," joined)
    set(single_classes -D "SINGLE_CLASSES=${joined}")
  endif()
  set(group ${ZV_TEST_GROUP})
  if(ARG_SINGLE)
    set(group 1)
  endif()
  set(tests_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_qttests.cmake")
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND "${CMAKE_COMMAND}" -D "PROGRAM=$<TARGET_FILE:${name}>" -D "NAME=${name}" -D "LABELS=${labels}"
            -D "ENVIRONMENT=${environment}" -D "TIMEOUT=${ARG_TIMEOUT}" -D "LAUNCHER=${launcher}"
            -D "COSTS=${costs}" -D "RESOURCE_LOCK=${ARG_RESOURCE_LOCK}" -D "FIXTURES=${fixtures}"
            -D "GROUP=${group}" ${single_classes} -D "OUTPUT=${tests_file}"
            -P "${PROJECT_SOURCE_DIR}/cmake/ZvQtTestDiscovery.cmake"
    VERBATIM)
  zv_include_discovered_tests(${name} "${tests_file}")
endfunction()

# A Qt Test executable run offscreen by CTest, labelled with its folder under tests/ ("client/zvlog").
# BASE marks a test of the client's base library: it runs on QCoreApplication and also in the
# sanitizer passes (label "client-base"); the others are labelled "client-gui".
# The sign-on key every client test's local server starts with (tests/client/support/localwebserver.h):
# made once per run by the entry "signon_key_prepare", which CTest runs before any test that needs it.
# Those servers also hash their demo accounts at 1000 iterations: hundreds of entries each start one,
# and the product's 100,000 cost 0.2 s of CPU a start (a start at the real count is tested on its own).
set(ZV_TEST_SIGNON_KEY "${CMAKE_BINARY_DIR}/test-keys/signon-private.pem")
function(zv_add_signon_key_fixture)
  add_test(NAME signon_key_prepare
    COMMAND "${CMAKE_COMMAND}" -D "OUTPUT=${ZV_TEST_SIGNON_KEY}" -P "${PROJECT_SOURCE_DIR}/cmake/ZvSignOnKey.cmake")
  set_tests_properties(signon_key_prepare PROPERTIES FIXTURES_SETUP signon_key TIMEOUT 120)
endfunction()

# CTest entries of a few test functions each ("tst_client_foo.first+second", see zv_discover_qttests).
# THREADS: a widget test that also carries the label "gui-threads" (see ZV_GUI_THREAD_TESTS_ONLY).
#   zv_add_qttest(NAME [BASE] [THREADS] [WHOLE|SINGLE] sources... LIBS libs... [COSTS function seconds ...]
#                 [SINGLE_CLASSES index ...])
function(zv_add_qttest name)
  cmake_parse_arguments(ARG "BASE;THREADS;WHOLE;SINGLE" "" "SOURCES;LIBS;COSTS;SINGLE_CLASSES" ${ARGN})
  set(whole "")
  if(ARG_WHOLE)
    set(whole WHOLE)
  elseif(ARG_SINGLE)
    set(whole SINGLE)
  endif()
  add_executable(${name} ${ARG_SOURCES} ${ARG_UNPARSED_ARGUMENTS})
  # client_test_main (tests/client/support): every program ends through execTestsThenEndSdks.
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} client_test_main Qt5::Test)
  file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}/tests" "${CMAKE_CURRENT_SOURCE_DIR}")
  if(ARG_BASE)
    set(labels "${folder};client-base")
  else()
    set(labels "${folder};client-gui")
  endif()
  if(ARG_THREADS)
    list(APPEND labels gui-threads)
  endif()
  zv_discover_qttests(${name} ${whole} TIMEOUT 300 LABELS ${labels} COSTS ${ARG_COSTS} FIXTURES signon_key
    SINGLE_CLASSES ${ARG_SINGLE_CLASSES}
    ENVIRONMENT QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 QT_QUICK_BACKEND=software ZV_EVENTLOG_TEST=1
                ZV_RTC_SYNTHETIC_DEVICES=1
                ZV_TEST_SIGNON_KEY=${ZV_TEST_SIGNON_KEY}
                ORVANE_SEED_PASSWORD_ITERATIONS=1000)
endfunction()

# A Qt Test executable that takes screenshots on a real X display (Xvfb) and saves them as PNGs into
# the build folder's "screenshots/DIR" for inspection; labelled with its folder and "client-gui".
# Its CTest entries (see zv_discover_qttests) each run on an X display of their own (ZV_XVFB_RUN).
#   zv_add_screenshot_test(NAME [SINGLE] DIR dir sources... LIBS libs...)
function(zv_add_screenshot_test name)
  cmake_parse_arguments(ARG "SINGLE" "DIR" "SOURCES;LIBS" ${ARGN})
  set(single "")
  if(ARG_SINGLE)
    set(single SINGLE)
  endif()
  add_executable(${name} ${ARG_SOURCES} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} client_test_main Qt5::Test)
  file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}/tests" "${CMAKE_CURRENT_SOURCE_DIR}")
  zv_discover_qttests(${name} ${single} TIMEOUT 120 LABELS ${folder} client-gui FIXTURES signon_key
    LAUNCHER ${ZV_XVFB_RUN} "-screen 0 1280x1024x24"
    ENVIRONMENT QT_QPA_PLATFORM=xcb ZV_RTC_SYNTHETIC_DEVICES=1 ZV_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/screenshots/${ARG_DIR}
                ZV_TEST_SIGNON_KEY=${ZV_TEST_SIGNON_KEY} ORVANE_SEED_PASSWORD_ITERATIONS=1000)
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
