# The boundary of the client's base library, run as a script:
#   cmake -DMODE=includes -DSOURCES_FILE=<file with one source path per line> -P ZvClientBoundary.cmake
#   cmake -DMODE=symbols -DLIBRARY=<static library> [-DNM=nm] -P ZvClientBoundary.cmake
#   cmake -DMODE=layers -DRULE=<below-client|below-sdk|common|folders> -DSOURCES_FILE=<file> -DCLIENT_SRC=<client/src> -P ...
# "includes" fails when a source includes a widget header (QtWidgets, QtSvg and the other *Widgets
# modules, in any spelling) or a QtGui class bound to the GUI thread and its application object
# (QPixmap, QIcon, QCursor, QBitmap, QGuiApplication, QWindow, QScreen, QClipboard, QDesktopServices).
# "symbols" fails when the library references a symbol of those classes, which also catches a header
# that pulls them in indirectly. The base may use QImage and QColor: value classes usable on any thread.
# "layers" fails when a source includes a header of a layer above its own (wired by ZvLayers.cmake):
# RULE below-client for platform/ and sdk/ (nothing of client/), RULE below-sdk for platform/
# (nothing of sdk/), RULE common for client/src/common/
# (nothing of wapper/, room/, roomlist/, nor the application's windows and controller directly in
# client/src), RULE folders for the other folders under client/src (room/, roomlist/, detection/,
# settings/, ...: nothing directly in client/src, as the controller and the application's windows make
# the pages, not the other way round).
# An include is resolved as the compiler would find it: next to the source, else from
# client/src (sdk/ for RULE below-sdk), else from the project's root.

set(forbidden_classes
  QWidget QApplication QDialog QMainWindow QAbstractButton QPushButton QLabel QLayout QStyle
  QPixmap QIcon QCursor QBitmap QGuiApplication QWindow QScreen QClipboard QDesktopServices)
list(JOIN forbidden_classes "|" class_pattern)

if(MODE STREQUAL "includes")
  if(NOT EXISTS "${SOURCES_FILE}")
    message(FATAL_ERROR "no source list: ${SOURCES_FILE}")
  endif()
  file(STRINGS "${SOURCES_FILE}" sources)
  set(header_pattern "^[ \t]*#[ \t]*include[ \t]*[<\"]((Qt[A-Za-z]*Widgets|QtSvg)(/|>|\")|(QtGui/)?(${class_pattern})[>\"]|QtGui[>\"]|QtWidgets[>\"])")
  set(offences)
  foreach(source IN LISTS sources)
    if(source STREQUAL "" OR NOT EXISTS "${source}")
      continue()
    endif()
    file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS lines)
      if(line MATCHES "${header_pattern}")
        string(STRIP "${line}" line)
        list(APPEND offences "${source}: ${line}")
      endif()
    endforeach()
  endforeach()
  if(offences)
    # One plain line per offence: error messages are re-wrapped by CMake, so a long path would split
    # what a reader (or the check's own tests) looks for.
    foreach(offence IN LISTS offences)
      message(NOTICE "boundary: includes a widget or GUI-thread class: ${offence}")
    endforeach()
    message(FATAL_ERROR "the client base library must not include widget or GUI-thread classes "
                        "(move the class to orvane_client_gui or hand out a QImage)")
  endif()
elseif(MODE STREQUAL "symbols")
  if(NOT NM)
    set(NM nm)
  endif()
  execute_process(COMMAND "${NM}" -C --undefined-only "${LIBRARY}"
    OUTPUT_VARIABLE symbols RESULT_VARIABLE status ERROR_QUIET)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot list the symbols of ${LIBRARY}")
  endif()
  string(REGEX MATCHALL "[^\n]*[ (:<,]((${class_pattern})(::|[ *&>,)])|QtWidgets::)[^\n]*" offences "${symbols}")
  if(offences)
    list(REMOVE_DUPLICATES offences)
    foreach(offence IN LISTS offences)
      string(STRIP "${offence}" offence)
      message(NOTICE "boundary: references a widget or GUI-thread class: ${offence}")
    endforeach()
    message(FATAL_ERROR "${LIBRARY} references widget or GUI-thread classes")
  endif()
elseif(MODE STREQUAL "layers")
  if(NOT EXISTS "${SOURCES_FILE}" OR NOT IS_DIRECTORY "${CLIENT_SRC}")
    message(FATAL_ERROR "layers: needs SOURCES_FILE and CLIENT_SRC")
  endif()
  if(RULE STREQUAL "below-client")
    set(refusal "includes a header of client/")
  elseif(RULE STREQUAL "below-sdk")
    set(refusal "includes a header of sdk/")
  elseif(RULE STREQUAL "common")
    set(refusal "includes a header of a layer above client/src/common/")
  elseif(RULE STREQUAL "folders")
    set(refusal "includes the controller or an application window (directly in client/src)")
  else()
    message(FATAL_ERROR "layers: RULE must be below-client, below-sdk, common or folders")
  endif()
  get_filename_component(client_src "${CLIENT_SRC}" REALPATH)
  get_filename_component(client_root "${client_src}" DIRECTORY)
  get_filename_component(project_root "${client_root}" DIRECTORY)
  # Where the layer's own includes are found besides the source's folder.
  set(search_dir "${client_src}")
  if(RULE STREQUAL "below-sdk")
    set(search_dir "${project_root}/sdk")
  endif()
  file(STRINGS "${SOURCES_FILE}" sources)
  set(offences)
  foreach(source IN LISTS sources)
    if(source STREQUAL "" OR NOT EXISTS "${source}")
      continue()
    endif()
    get_filename_component(source_dir "${source}" DIRECTORY)
    file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"][^>\"]+[>\"]")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*$" "\\1" included "${line}")
      if(EXISTS "${source_dir}/${included}")
        get_filename_component(resolved "${source_dir}/${included}" REALPATH)
      elseif(EXISTS "${search_dir}/${included}")
        get_filename_component(resolved "${search_dir}/${included}" REALPATH)
      elseif(EXISTS "${project_root}/${included}")
        get_filename_component(resolved "${project_root}/${included}" REALPATH)
      else()
        continue()
      endif()
      set(offending FALSE)
      if(RULE STREQUAL "below-client")
        file(RELATIVE_PATH relative "${client_root}" "${resolved}")
        if(NOT relative MATCHES "^\\.\\./")
          set(offending TRUE)
        endif()
      elseif(RULE STREQUAL "below-sdk")
        file(RELATIVE_PATH relative "${project_root}/sdk" "${resolved}")
        if(NOT relative MATCHES "^\\.\\./")
          set(offending TRUE)
        endif()
      else()
        file(RELATIVE_PATH relative "${client_src}" "${resolved}")
        if(NOT relative MATCHES "/")
          set(offending TRUE)  # directly in client/src
        elseif(RULE STREQUAL "common" AND relative MATCHES "^(wapper|room|roomlist)/")
          set(offending TRUE)
        endif()
      endif()
      if(offending)
        string(STRIP "${line}" line)
        list(APPEND offences "${source}: ${line}")
      endif()
    endforeach()
  endforeach()
  if(offences)
    foreach(offence IN LISTS offences)
      message(NOTICE "boundary: ${refusal}: ${offence}")
    endforeach()
    message(FATAL_ERROR "an include runs up a layer (platform, sdk, client base, client GUI): move the code it "
                        "needs down a layer or pass it in")
  endif()
else()
  message(FATAL_ERROR "MODE must be includes, symbols or layers")
endif()
