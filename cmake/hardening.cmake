# Build options that harden the tool's checks: sanitizers and the fuzzing instrumentation.

option(LORVENK_SANITIZE "Build everything with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(LORVENK_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
option(LORVENK_SANITIZE_THREAD "Build everything with ThreadSanitizer" OFF)

if(LORVENK_SANITIZE)
  # Any report ends the process, so a finding fails its test instead of scrolling past.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # The instrumentation makes g++ see uninitialised values in the standard library that
    # are not there.
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
endif()

if(LORVENK_SANITIZE_THREAD)
  if(LORVENK_SANITIZE)
    message(FATAL_ERROR "ThreadSanitizer does not combine with AddressSanitizer")
  endif()
  # A data race ends the test that shows it.
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

if(LORVENK_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "LORVENK_FUZZ needs clang (configure with CMAKE_CXX_COMPILER=clang++)")
  endif()
  # Coverage feedback for every library; only the fuzzer executables link the libFuzzer main.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
