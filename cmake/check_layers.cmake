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
#   - tracking includes nothing of the other layers;
#   - desk (the installation's files) reaches only dbase and platform;
#   - parcels never reaches the shell (only its help hand-off), the
#     setup program's screens or the tools;
#   - the shell never reaches the tools, save the day end's library, which
#     vok runs from its menu;
#   - the day end (tools/vokday) and vokrate reach no screen and no shell;
#   - the record screens (parcels/) and the shell keep no state in globals:
#     their headers declare no extern objects; the run is passed in.
# The same rules hold for the link lines of the CMakeLists.txt files: a
# library or program of a folder links no library of a folder it may not
# include (test, benchmark and fuzzing targets aside).
# Run as: cmake -DSOURCE_DIR=<top of the tree> -P check_layers.cmake
cmake_minimum_required(VERSION 3.20)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

# Folder of a file relative to the top, and the folders it may not include.
set(_forbidden_platform screen dbase desk)
set(_forbidden_screen dbase desk)
set(_forbidden_dbase screen report desk rating parcels shell setup help tools)
set(_forbidden_desk screen report rating parcels shell setup help tools)
set(_forbidden_report screen)
set(_forbidden_tracking platform dbase desk screen report rating parcels shell setup help tools)
set(_forbidden_parcels shell help tools)
set(_forbidden_shell tools)
set(_forbidden_tools/vokday screen shell)
set(_forbidden_tools/vokrate screen shell)
set(_allowed_report screen/text.h)
set(_allowed_parcels shell/help_handoff.h)
set(_allowed_shell tools/vokday/day_end.h)
set(_forbidden_rating screen parcels shell report setup help tools tracking platform desk)
set(_allowed_rating platform/dos.h)
# Libraries that stand for a header or two of a folder they may use.
set(_allowed_link_report vok_text)
set(_allowed_link_parcels vok_shell_help)
set(_allowed_link_shell vokday_lib)
set(_allowed_link_rating vok_dos)
# The layer of a file: its top folder, or the tool's folder below tools/
# when that tool has rules of its own.
function(layer_of file out)
  string(REGEX MATCH "^[^/]+" _layer "${file}")
  if(file MATCHES "^tools/[^/]+/")
    string(REGEX MATCH "^tools/[^/]+" _sub "${file}")
    if(DEFINED _forbidden_${_sub})
      set(_layer ${_sub})
    endif()
  endif()
  set(${out} ${_layer} PARENT_SCOPE)
endfunction()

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
  layer_of("${f}" _top)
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

# State is passed in: no header of parcels/ or shell/ (tests aside)
# declares an object for other files to share.
foreach(f ${_files})
  if(NOT f MATCHES "^(parcels|shell)/" OR f MATCHES "/tests/" OR NOT f MATCHES "\\.h$")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${f} _externs REGEX "^[ \t]*extern[ \t]+[^\"( \t]")
  if(_externs)
    list(APPEND _faults "${f}: declares a global object with extern: pass the state in instead")
  endif()
endforeach()

# The link lines: the folder of every library, then each link line checked
# against the folder of the CMakeLists.txt it is in.
file(GLOB_RECURSE _lists RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*/CMakeLists.txt)
list(FILTER _lists EXCLUDE REGEX "^build")
foreach(l ${_lists})
  string(REGEX MATCH "^[^/]+" _top "${l}")
  file(READ ${SOURCE_DIR}/${l} _text)
  string(REGEX MATCHALL "add_library\\([ \t\n]*[A-Za-z0-9_]+" _libs "${_text}")
  foreach(lib ${_libs})
    string(REGEX REPLACE "add_library\\([ \t\n]*" "" lib "${lib}")
    set(_folder_of_${lib} ${_top})
  endforeach()
endforeach()
if(NOT DEFINED _folder_of_vok_dbase OR NOT DEFINED _folder_of_vok_screen)
  message(FATAL_ERROR "no libraries found in the CMakeLists.txt files: the check has lost its way")
endif()
foreach(l ${_lists})
  layer_of("${l}" _top)
  if(NOT DEFINED _forbidden_${_top})
    continue()
  endif()
  file(READ ${SOURCE_DIR}/${l} _text)
  string(REGEX MATCHALL "target_link_libraries\\([^)]*\\)" _links "${_text}")
  foreach(link ${_links})
    string(REGEX REPLACE "^target_link_libraries\\([ \t\n]*|\\)$" "" link "${link}")
    string(REGEX REPLACE "[ \t\n]+" ";" _words "${link}")
    list(POP_FRONT _words _target)
    if(_target MATCHES "test|bench|fuzz|driver|probe")
      continue()
    endif()
    foreach(w ${_words})
      if(DEFINED _folder_of_${w} AND _folder_of_${w} IN_LIST _forbidden_${_top}
         AND NOT w IN_LIST _allowed_link_${_top})
        list(APPEND _faults "${l}: ${_target} links ${w} of ${_folder_of_${w}}/")
      endif()
    endforeach()
  endforeach()
endforeach()

list(LENGTH _internal _n)
include(${CMAKE_CURRENT_LIST_DIR}/faults.cmake)
report_faults("layer rules broken" "layer rules hold (${_n} internal platform headers)" ${_faults})
