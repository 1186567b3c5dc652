# Checks an installation of the tool, run as: cmake -DSTEP=... -DPREFIX=... -P install_check.cmake
#   STEP=install      BUILD_DIR: a fresh `cmake --install` of the build tree into PREFIX
#   STEP=run          BINDIR, EXAMPLES, SCRATCH, BUILT_TOOL: the installed tool, found on PATH,
#                     prints what the built one prints and measures the example pair exactly
#   STEP=manual_page  MANDIR: the installed manual page renders without a warning
#   STEP=example      MEASURE, GOLDEN: the example client prints the tool's band lines
#   STEP=pkg_config   LIBDIR, SOURCE, SCRATCH, GOLDEN, C_COMPILER, C_FLAGS: the example built
#                     against the prefix with pkg-config alone (no loader path) prints the
#                     tool's band lines
#   STEP=find_package CONSUMER, SOURCE, SCRATCH, GOLDEN, C_COMPILER, C_FLAGS: the same, built by
#                     a CMake project with find_package(lorvenk) and lorvenk::lorvenk
#   STEP=exports      LIBRARY, OBJDUMP, NM, SANITIZED: the shared library has its SONAME and
#                     exports the interface's symbols only
#   STEP=static_names LIBRARY, NM: every name the static library defines for its users is the
#                     interface's (lorvenk_...) or lies in the namespace lorvenk::

function(require_equal what actual expected)
  if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "${what} differs.\n--- expected:\n${expected}\n--- actual:\n${actual}")
  endif()
endfunction()

# Golden runs without flags: the band lines of their results entries are what the example prints.
set(example_cases
  "8000|sp1_8k.raw|sp1_8k_compand.raw|sp1_8k_compand"
  "16000|sp1_16k.raw|sp1_16k_x2.raw|sp1_16k_x2"
  "48000|sp1_48k.raw|sp1_48k_gain+6.raw|sp1_48k_gain+6"
  "48000|sine4000_48k.raw|sine4000_48k_lp3400.raw|edge_sine4000_lp3400_48k"
  "8000|short100_8k.raw|short100_8k.raw|edge_short100_both_8k")

# Runs the example program `measure` on every case and compares its output with the entry.
function(expect_tool_band_lines measure)
  foreach(case IN LISTS example_cases)
    string(REPLACE "|" ";" fields "${case}")
    list(GET fields 0 rate)
    list(GET fields 1 reference)
    list(GET fields 2 processed)
    list(GET fields 3 id)
    execute_process(COMMAND "${measure}" "${GOLDEN}/signals/${reference}"
                            "${GOLDEN}/signals/${processed}" "${rate}"
                    RESULT_VARIABLE status OUTPUT_VARIABLE printed ERROR_VARIABLE errors)
    require_equal("status of measure on ${id} (${errors})" "${status}" "0")
    file(STRINGS "${GOLDEN}/expected/${id}.results" entry_lines REGEX "^Ener Ratio")
    set(expected "")
    foreach(line IN LISTS entry_lines)
      string(APPEND expected "${line}\n")
    endforeach()
    require_equal("band lines of ${id}" "${printed}" "${expected}")
  endforeach()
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
  # The tool's page, and one page per subcommand, as git has them; and the bash completion.
  set(completion "${PREFIX}/${DATADIR}/bash-completion/completions/lorvenk")
  if(NOT EXISTS "${completion}")
    message(FATAL_ERROR "not installed: ${completion}")
  endif()
  find_program(GROFF groff)
  foreach(name lorvenk lorvenk-summary lorvenk-check lorvenk-report)
    set(page "${PREFIX}/${MANDIR}/man1/${name}.1")
    if(NOT EXISTS "${page}")
      message(FATAL_ERROR "not installed: ${page}")
    endif()
    if(NOT GROFF)
      continue()
    endif()
    execute_process(COMMAND "${GROFF}" -man -Tutf8 -ww "${page}"
                    RESULT_VARIABLE status OUTPUT_VARIABLE text ERROR_VARIABLE warnings)
    require_equal("groff status of ${name}.1" "${status}" "0")
    require_equal("groff warnings of ${name}.1" "${warnings}" "")
    string(ASCII 8 backspace)
    string(REGEX REPLACE ".${backspace}" "" plain "${text}")  # undo the overstrike of bold text
    set(headings SYNOPSIS OPTIONS "EXIT STATUS")
    if(name STREQUAL "lorvenk")
      list(APPEND headings EXAMPLES)
    endif()
    foreach(heading IN LISTS headings)
      string(FIND "${plain}" "\n${heading}\n" at)
      if(at EQUAL -1)
        message(FATAL_ERROR "rendered page ${name}.1 lacks the section ${heading}:\n${plain}")
      endif()
    endforeach()
  endforeach()
  if(NOT GROFF)
    message(STATUS "groff not found: manual page not rendered")
  endif()
elseif(STEP STREQUAL "example")
  expect_tool_band_lines("${MEASURE}")

elseif(STEP STREQUAL "pkg_config")
  file(REMOVE_RECURSE "${SCRATCH}")
  file(MAKE_DIRECTORY "${SCRATCH}")
  set(ENV{PKG_CONFIG_PATH} "${PREFIX}/${LIBDIR}/pkgconfig")
  execute_process(COMMAND pkg-config --cflags --libs lorvenk
                  RESULT_VARIABLE status OUTPUT_VARIABLE flags ERROR_VARIABLE errors
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  require_equal("pkg-config status (${errors})" "${status}" "0")
  separate_arguments(flags UNIX_COMMAND "${flags}")
  separate_arguments(extra UNIX_COMMAND "${C_FLAGS}")
  execute_process(COMMAND "${C_COMPILER}" ${extra} "${SOURCE}" ${flags} -o "${SCRATCH}/measure"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  require_equal("compiling with pkg-config flags ${flags}:\n${out}\nstatus" "${status}" "0")
  # Started as it is, with no loader path set: what pkg-config gave is enough.
  unset(ENV{LD_LIBRARY_PATH})
  expect_tool_band_lines("${SCRATCH}/measure")
  file(REMOVE_RECURSE "${SCRATCH}")

elseif(STEP STREQUAL "find_package")
  file(REMOVE_RECURSE "${SCRATCH}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${CONSUMER}" -B "${SCRATCH}"
                          "-DCMAKE_PREFIX_PATH=${PREFIX}" "-DMEASURE_SOURCE=${SOURCE}"
                          "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_C_FLAGS=${C_FLAGS}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  require_equal("configuring the consumer:\n${out}\nstatus" "${status}" "0")
  execute_process(COMMAND "${CMAKE_COMMAND}" --build "${SCRATCH}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  require_equal("building the consumer:\n${out}\nstatus" "${status}" "0")
  expect_tool_band_lines("${SCRATCH}/measure")
  file(REMOVE_RECURSE "${SCRATCH}")

elseif(STEP STREQUAL "exports")
  execute_process(COMMAND "${OBJDUMP}" -p "${LIBRARY}" OUTPUT_VARIABLE headers)
  if(NOT headers MATCHES "SONAME +liblorvenk\\.so\\.1\n")
    message(FATAL_ERROR "no SONAME liblorvenk.so.1:\n${headers}")
  endif()
  execute_process(COMMAND "${NM}" -D --defined-only "${LIBRARY}" OUTPUT_VARIABLE symbols)
  string(REPLACE "\n" ";" symbols "${symbols}")
  set(api "")
  foreach(line IN LISTS symbols)
    if(line STREQUAL "")
      continue()
    endif()
    string(REGEX REPLACE "^.* " "" name "${line}")
    if(name MATCHES "^lorvenk_")
      list(APPEND api "${name}")
    elseif(NOT (SANITIZED AND name MATCHES "^_*(asan|ubsan|odr_asan)"))
      message(FATAL_ERROR "exported beyond the interface: ${line}")
    endif()
  endforeach()
  list(SORT api)
  string(REPLACE ";" " " api "${api}")
  require_equal("exported symbols" "${api}"
    "lorvenk_bands_listed lorvenk_bands_reached lorvenk_create lorvenk_create_wide lorvenk_destroy lorvenk_error_message lorvenk_feed lorvenk_feed_flags lorvenk_feed_float lorvenk_feed_pairs lorvenk_frame_length lorvenk_get_band lorvenk_get_band_detail lorvenk_get_band_detail_sized lorvenk_get_band_edges lorvenk_get_frames lorvenk_get_wide_band lorvenk_get_wide_band_sized lorvenk_set_frame_callback lorvenk_set_threads lorvenk_set_wide_range lorvenk_version")

elseif(STEP STREQUAL "module_exports")
  execute_process(COMMAND "${NM}" -D --defined-only "${LIBRARY}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE symbols ERROR_VARIABLE errors)
  require_equal("nm status (${errors})" "${status}" "0")
  string(REPLACE "\n" ";" symbols "${symbols}")
  set(exported "")
  foreach(line IN LISTS symbols)
    if(line STREQUAL "")
      continue()
    endif()
    string(REGEX REPLACE "^.* " "" name "${line}")
    if(NOT (SANITIZED AND name MATCHES "^_*(asan|ubsan|odr_asan)"))
      list(APPEND exported "${name}")
    endif()
  endforeach()
  string(REPLACE ";" " " exported "${exported}")
  require_equal("the module's exported symbols" "${exported}" "PyInit__lorvenk")

elseif(STEP STREQUAL "static_names")
  execute_process(COMMAND "${NM}" -g --defined-only --demangle "${LIBRARY}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE symbols ERROR_VARIABLE errors)
  require_equal("nm status (${errors})" "${status}" "0")
  string(REPLACE "\n" ";" symbols "${symbols}")
  set(interface 0)
  foreach(line IN LISTS symbols)
    # "ADDRESS TYPE NAME"; member headers ("x.o:") and blank lines have no type. Weak and
    # unique symbols are the inline functions and templates of the headers used (std::...).
    if(NOT line MATCHES "^[0-9a-f]+ ([A-Za-z]) (.*)$")
      continue()
    endif()
    set(type "${CMAKE_MATCH_1}")
    set(name "${CMAKE_MATCH_2}")
    if(type MATCHES "^[VWvwu]$")
      continue()
    endif()
    if(name MATCHES "^lorvenk_")
      math(EXPR interface "${interface} + 1")
    elseif(NOT name MATCHES "^lorvenk::")
      message(FATAL_ERROR "the static library defines a global name: ${line}")
    endif()
  endforeach()
  if(interface EQUAL 0)
    message(FATAL_ERROR "no interface function found in ${LIBRARY}")
  endif()

else()
  message(FATAL_ERROR "unknown STEP '${STEP}'")
endif()
