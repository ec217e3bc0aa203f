if(BROVIX_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(BROVIX_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT BROVIX_SANITIZE STREQUAL "")
  message(FATAL_ERROR "Unknown BROVIX_SANITIZE value '${BROVIX_SANITIZE}'")
endif()
# GCC 12's flow analysis, lightly optimised and instrumented, takes the standard library's own moves of
# std::optional and the states of std::regex for reads of uninitialised memory (false alarms); the
# optimised build, where it sees through them, keeps the warning.
if(NOT BROVIX_SANITIZE STREQUAL "" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-Wno-maybe-uninitialized)
endif()

# Fuzzing: every library is instrumented for libFuzzer's coverage feedback; the fuzz targets link
# libFuzzer itself (fuzz/CMakeLists.txt).
if(BROVIX_BUILD_FUZZERS)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
