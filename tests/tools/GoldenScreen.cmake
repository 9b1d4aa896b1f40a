# Runs the replay tool on one recorded byte file and compares its screen dump with NAME.txt,
# the colours and attributes of its cells with NAME.attrs, and, when NAME.sent exists, the bytes
# the terminal sent with it. NAME.args, when present, holds extra options for the tool (for
# example a grid size). FEED=bytewise feeds the bytes one at a time instead of through the
# receive pump; both ways must give the same files.
#   cmake -DTOOL=... -DINPUT=dir/NAME.bin -DOUT_DIR=... [-DFEED=bytewise] -P GoldenScreen.cmake
foreach(var TOOL INPUT OUT_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "GoldenScreen: ${var} is not set")
  endif()
endforeach()

get_filename_component(dir "${INPUT}" DIRECTORY)
get_filename_component(name "${INPUT}" NAME_WE)
if(FEED STREQUAL "bytewise")
  set(OUT_DIR "${OUT_DIR}/bytewise")
endif()
file(MAKE_DIRECTORY "${OUT_DIR}")

set(args "")
if(EXISTS "${dir}/${name}.args")
  file(READ "${dir}/${name}.args" argsText)
  string(STRIP "${argsText}" argsText)
  separate_arguments(args UNIX_COMMAND "${argsText}")
endif()
if(FEED STREQUAL "bytewise")
  list(APPEND args --bytewise)
endif()
set(actualSent "${OUT_DIR}/${name}.sent")
file(REMOVE "${actualSent}")
if(EXISTS "${dir}/${name}.sent")
  list(APPEND args --sent "${actualSent}")
endif()
set(actualAttrs "${OUT_DIR}/${name}.attrs")
file(REMOVE "${actualAttrs}")
list(APPEND args --attrs "${actualAttrs}")

set(actual "${OUT_DIR}/${name}.txt")
execute_process(COMMAND "${TOOL}" ${args} "${INPUT}"
                OUTPUT_FILE "${actual}" ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${name}: replay failed (${rc}): ${err}")
endif()

function(compare expected got what)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${expected}" "${got}"
                  RESULT_VARIABLE differs)
  if(differs)
    find_program(DIFF diff)
    if(DIFF)
      execute_process(COMMAND "${DIFF}" -u "${expected}" "${got}" OUTPUT_VARIABLE d)
    else()
      file(READ "${got}" d)
    endif()
    message(FATAL_ERROR "${name}: ${what} not as in ${expected}:\n${d}")
  endif()
endfunction()

compare("${dir}/${name}.txt" "${actual}" "screen")
compare("${dir}/${name}.attrs" "${actualAttrs}" "colours and attributes")
if(EXISTS "${dir}/${name}.sent")
  compare("${dir}/${name}.sent" "${actualSent}" "sent bytes")
endif()
