# Reads the #include lines of every source and header and checks the rules
# between the layers:
#   - nothing outside platform/ includes a header internal to the platform
#     layer (one whose opening comment says "Internal to the platform layer");
#   - a folder's own internal.h (screen/internal.h, report/internal.h) is
#     included only by the files of that folder;
#   - platform never includes screen or dbase;
#   - screen never includes dbase;
#   - dbase never includes screen or report;
#   - report never includes screen, except its display-free text routines;
#   - rating (its tests and benchmarks aside) includes only dbase and the DOS file services
#     below it: no screen, no record screens, no program;
#   - tracking includes nothing of the other layers.
# Run as: cmake -DSOURCE_DIR=<top of the tree> -P check_layers.cmake
cmake_minimum_required(VERSION 3.20)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

# Folder of a file relative to the top, and the folders it may not include.
set(_forbidden_platform screen dbase)
set(_forbidden_screen dbase)
set(_forbidden_dbase screen report)
set(_forbidden_report screen)
set(_forbidden_tracking platform dbase screen report rating parcels shell setup help tools)
set(_allowed_report screen/text.h)
set(_forbidden_rating screen parcels shell report setup help tools tracking platform)
set(_allowed_rating platform/dos.h)

file(GLOB _platform_headers RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/platform/*.h)
set(_internal "")
foreach(h ${_platform_headers})
  file(STRINGS ${SOURCE_DIR}/${h} _head LIMIT_COUNT 12)
  string(REPLACE ";" " " _head "${_head}")
  string(REGEX REPLACE "[ /]+" " " _head "${_head}")
  if(_head MATCHES "Internal to the platform layer")
    list(APPEND _internal ${h})
  endif()
endforeach()
if(NOT _internal)
  message(FATAL_ERROR "no internal platform headers found: the marker comment has changed")
endif()

file(GLOB_RECURSE _files RELATIVE ${SOURCE_DIR}
  ${SOURCE_DIR}/*.cpp ${SOURCE_DIR}/*.h ${SOURCE_DIR}/*.hpp)
set(_faults "")
foreach(f ${_files})
  if(f MATCHES "^build")
    continue()
  endif()
  string(REGEX MATCH "^[^/]+" _top "${f}")
  file(STRINGS ${SOURCE_DIR}/${f} _includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line ${_includes})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" _inc "${line}")
    string(REGEX MATCH "^[^/]+" _inc_top "${_inc}")
    if(NOT _top STREQUAL "platform" AND _inc IN_LIST _internal)
      list(APPEND _faults "${f}: includes ${_inc}, which is internal to the platform layer")
    endif()
    if(_inc MATCHES "^[^/]+/internal\\.h$" AND NOT _inc_top STREQUAL _top)
      list(APPEND _faults "${f}: includes ${_inc}, which is internal to ${_inc_top}/")
    endif()
    if(DEFINED _forbidden_${_top} AND _inc_top IN_LIST _forbidden_${_top}
       AND NOT _inc IN_LIST _allowed_${_top} AND NOT f MATCHES "^rating/(tests|bench)/")
      list(APPEND _faults "${f}: ${_top} includes ${_inc}")
    endif()
  endforeach()
endforeach()

if(_faults)
  string(REPLACE ";" "\n  " _text "${_faults}")
  message(FATAL_ERROR "layer rules broken:\n  ${_text}")
endif()
list(LENGTH _internal _n)
message(STATUS "layer rules hold (${_n} internal platform headers)")
