# Unity builds: a library's sources are compiled a batch at a time, so that the headers they share
# are read, and the templates they share are compiled, once a batch instead of once a file. From
# scratch that is about three times quicker; after a change to one file its whole batch is compiled
# again, so it is off unless asked for (./brovix asks for it). File-local helpers of the libraries
# therefore need names no other file of the library uses.
option(BROVIX_UNITY_BUILD "Compile the sources of each library and test program in batches" OFF)
set(BROVIX_UNITY_BATCH_SIZE 16 CACHE STRING "Source files in one batch of a unity build")

# GCC takes a type of a file's anonymous namespace, used by a class of that file, for one of a header
# once the file is included into a batch, and warns: that warning means nothing here.
function(brovix_unity_options target)
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()

function(brovix_unity_library target)
  if(BROVIX_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${BROVIX_UNITY_BATCH_SIZE})
    brovix_unity_options(${target})
  endif()
endfunction()

# Test sources are written as programs of their own (every file has its `Stage`, its `fixture()`):
# in a batch each file is put into a namespace of its own. Every header the target's sources include
# is read first, outside those namespaces, from a prelude, so that a file's own #include lines find
# them already read.
function(brovix_unity_tests target)
  if(NOT BROVIX_UNITY_BUILD)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  set(absolute "")
  foreach(source ${sources})
    get_filename_component(source ${source} ABSOLUTE)
    list(APPEND absolute ${source})
  endforeach()
  set(prelude ${CMAKE_CURRENT_BINARY_DIR}/${target}_unity_prelude.h)
  set(script ${PROJECT_SOURCE_DIR}/cmake/BrovixUnityPrelude.cmake)
  set(listing ${CMAKE_CURRENT_BINARY_DIR}/${target}_unity_sources.txt)
  file(CONFIGURE OUTPUT ${listing} CONTENT "${absolute}" @ONLY)
  # Written now, so that the first build finds it, and again whenever a source changes.
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCES_FILE=${listing} -DOUTPUT=${prelude} -P ${script})
  add_custom_command(OUTPUT ${prelude}
    COMMAND ${CMAKE_COMMAND} -DSOURCES_FILE=${listing} -DOUTPUT=${prelude} -P ${script}
    DEPENDS ${absolute} ${listing} ${script}
    COMMENT "Listing the headers of ${target}" VERBATIM)
  target_sources(${target} PRIVATE ${prelude})
  set_target_properties(${target} PROPERTIES
    UNITY_BUILD ON
    UNITY_BUILD_BATCH_SIZE 8
    UNITY_BUILD_CODE_BEFORE_INCLUDE "#include \"${prelude}\"\nnamespace BROVIX_UNITY_JOIN(brovix_unity_, __COUNTER__) {"
    UNITY_BUILD_CODE_AFTER_INCLUDE "}")
  brovix_unity_options(${target})
endfunction()
