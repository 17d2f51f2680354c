# The boundary of the client's base library, run as a script:
#   cmake -DMODE=includes -DSOURCES_FILE=<file with one source path per line> -P ZvClientBoundary.cmake
#   cmake -DMODE=symbols -DLIBRARY=<static library> [-DNM=nm] -P ZvClientBoundary.cmake
# "includes" fails when a source includes a widget header (QtWidgets, QtSvg and the other *Widgets
# modules, in any spelling) or a QtGui class bound to the GUI thread and its application object
# (QPixmap, QIcon, QCursor, QBitmap, QGuiApplication, QWindow, QScreen, QClipboard, QDesktopServices).
# "symbols" fails when the library references a symbol of those classes, which also catches a header
# that pulls them in indirectly. The base may use QImage and QColor: value classes usable on any thread.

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
else()
  message(FATAL_ERROR "MODE must be includes or symbols")
endif()
