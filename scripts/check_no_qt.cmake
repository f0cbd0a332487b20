# Fails when Qt reaches code that must stay free of it: a Qt include in a source under apps/ or
# in a public platform header, or a Qt include directory among those files_core compiles with.
#   cmake -DSOURCE_ROOT=<repository> -DINCLUDE_DIRS_FILE=<one directory a line> -P check_no_qt.cmake
if(NOT SOURCE_ROOT OR NOT INCLUDE_DIRS_FILE)
  message(FATAL_ERROR "usage: cmake -DSOURCE_ROOT=DIR -DINCLUDE_DIRS_FILE=FILE -P check_no_qt.cmake")
endif()

set(problems "")

file(GLOB_RECURSE sources LIST_DIRECTORIES false
     "${SOURCE_ROOT}/apps/*.cpp" "${SOURCE_ROOT}/apps/*.hpp" "${SOURCE_ROOT}/apps/*.h"
     "${SOURCE_ROOT}/platform/*/include/*.hpp" "${SOURCE_ROOT}/platform/*/include/*.h")
foreach(source IN LISTS sources)
  # <QImage>, <QtGui/QImage>, <qt6/QtGui/qimage.h>, "qwindow.h": Qt's classes, modules and
  # lower-case headers.
  file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]((qt[0-9]*/)?Qt[A-Za-z]*/|Q[A-Z][A-Za-z]*[>\"]|q[a-z]+\\.h[>\"])")
  foreach(line IN LISTS includes)
    file(RELATIVE_PATH shown "${SOURCE_ROOT}" "${source}")
    string(STRIP "${line}" line)
    string(APPEND problems "  ${shown}: ${line}\n")
  endforeach()
endforeach()

file(STRINGS "${INCLUDE_DIRS_FILE}" directories)
foreach(directory IN LISTS directories)
  if(directory MATCHES "/[Qq]t[0-9]*(/|$)")
    string(APPEND problems "  files_core compiles with the Qt include directory ${directory}\n")
  endif()
endforeach()

if(problems)
  message(FATAL_ERROR "Qt outside the toolkit backend and the thumbnail decoders:\n${problems}")
endif()
