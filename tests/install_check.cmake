# Checks an installation of the tool, run as: cmake -DSTEP=... -DPREFIX=... -P install_check.cmake
#   STEP=install      BUILD_DIR: a fresh `cmake --install` of the build tree into PREFIX
#   STEP=run          BINDIR, EXAMPLES, SCRATCH, BUILT_TOOL: the installed tool, found on PATH,
#                     prints what the built one prints and measures the example pair exactly
#   STEP=manual_page  MANDIR: the installed manual page renders without a warning

function(require_equal what actual expected)
  if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "${what} differs.\n--- expected:\n${expected}\n--- actual:\n${actual}")
  endif()
endfunction()

if(STEP STREQUAL "install")
  file(REMOVE_RECURSE "${PREFIX}")
  execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake --install failed (${status}):\n${out}")
  endif()

elseif(STEP STREQUAL "run")
  set(tool "${PREFIX}/${BINDIR}/lorvenk")
  if(NOT EXISTS "${tool}")
    message(FATAL_ERROR "not installed: ${tool}")
  endif()
  file(REMOVE_RECURSE "${SCRATCH}")
  file(MAKE_DIRECTORY "${SCRATCH}")
  file(COPY "${EXAMPLES}/speech_16k.raw" "${EXAMPLES}/speech_16k_lowpass3400.raw"
       DESTINATION "${SCRATCH}")

  # Called by name, as a user on whose PATH the prefix lies would call it.
  set(ENV{PATH} "${PREFIX}/${BINDIR}:$ENV{PATH}")
  execute_process(COMMAND lorvenk WORKING_DIRECTORY "${SCRATCH}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE usage)
  execute_process(COMMAND "${BUILT_TOOL}" WORKING_DIRECTORY "${SCRATCH}"
                  OUTPUT_VARIABLE built_usage)
  require_equal("status without arguments" "${status}" "2")
  require_equal("console without arguments" "${usage}" "${built_usage}")
  if(NOT usage MATCHES "\n Usage: lorvenk  -i original_f")
    message(FATAL_ERROR "no usage text:\n${usage}")
  endif()

  execute_process(COMMAND lorvenk -i speech_16k.raw -o speech_16k_lowpass3400.raw
                          -t results.txt -r 16000
                  WORKING_DIRECTORY "${SCRATCH}" RESULT_VARIABLE status OUTPUT_VARIABLE console)
  require_equal("status of the example run" "${status}" "0")
  # (execute_process turns the counter's last "\r\n" into "\n".)
  if(NOT console MATCHES " Frame:   186\r?\n Done\\.\n\n$")
    message(FATAL_ERROR "the example run did not finish:\n${console}")
  endif()
  file(READ "${SCRATCH}/results.txt" entry)
  string(REPEAT "-" 126 separator)
  require_equal("results entry of the example run" "${entry}"
"lorvenk -i speech_16k.raw -o speech_16k_lowpass3400.raw -t results.txt -r 16000 
For all Frames
Ener Ratio (Out/In) for critical band  0 (    0 Hz -  4000 Hz) =  -0.087242 dB  (  -1.99%)
Ener Ratio (Out/In) for critical band  1 ( 4000 Hz -  8000 Hz) = -11.897400 dB  ( -93.54%)

${separator}

")
  file(REMOVE_RECURSE "${SCRATCH}")

elseif(STEP STREQUAL "manual_page")
  set(page "${PREFIX}/${MANDIR}/man1/lorvenk.1")
  if(NOT EXISTS "${page}")
    message(FATAL_ERROR "not installed: ${page}")
  endif()
  find_program(GROFF groff)
  if(NOT GROFF)
    message(STATUS "groff not found: manual page not rendered")
    return()
  endif()
  execute_process(COMMAND "${GROFF}" -man -Tutf8 -ww "${page}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE text ERROR_VARIABLE warnings)
  require_equal("groff status" "${status}" "0")
  require_equal("groff warnings" "${warnings}" "")
  string(ASCII 8 backspace)
  string(REGEX REPLACE ".${backspace}" "" plain "${text}")  # undo the overstrike of bold text
  foreach(heading SYNOPSIS OPTIONS "EXIT STATUS" EXAMPLES)
    string(FIND "${plain}" "\n${heading}\n" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "rendered page lacks the section ${heading}:\n${plain}")
    endif()
  endforeach()

else()
  message(FATAL_ERROR "unknown STEP '${STEP}'")
endif()
