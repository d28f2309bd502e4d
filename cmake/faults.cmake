# The end of a check script: fails with `title` and each fault on a line of
# its own when `faults` (a list) holds any, and says `passed` otherwise.
function(report_faults title passed)
  if(ARGN)
    string(REPLACE ";" "\n  " _text "${ARGN}")
    message(FATAL_ERROR "${title}:\n  ${_text}")
  endif()
  message(STATUS "${passed}")
endfunction()
