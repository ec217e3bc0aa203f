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
  set(lines "")
  foreach(source ${sources})
    get_filename_component(folder ${source} DIRECTORY)
    file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(include ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"].*$" "\\1;\\2" parts "${include}")
      list(GET parts 0 kind)
      list(GET parts 1 name)
      if(name MATCHES "\\.(cpp|moc)$")
        continue()
      endif()
      if(kind STREQUAL "\"" AND EXISTS ${folder}/${name})
        get_filename_component(name ${folder}/${name} ABSOLUTE)
        set(line "#include \"${name}\"")
      elseif(kind STREQUAL "\"")
        set(line "#include \"${name}\"")
      else()
        set(line "#include <${name}>")
      endif()
      list(APPEND lines "${line}")
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES lines)
  list(JOIN lines "\n" content)
  set(prelude ${CMAKE_CURRENT_BINARY_DIR}/${target}_unity_prelude.h)
  file(CONFIGURE OUTPUT ${prelude} CONTENT "#pragma once\n${content}\n
#define BROVIX_UNITY_JOIN2(a, b) a##b
#define BROVIX_UNITY_JOIN(a, b) BROVIX_UNITY_JOIN2(a, b)\n" @ONLY)
  set_target_properties(${target} PROPERTIES
    UNITY_BUILD ON
    UNITY_BUILD_BATCH_SIZE 8
    UNITY_BUILD_CODE_BEFORE_INCLUDE "#include \"${prelude}\"\nnamespace BROVIX_UNITY_JOIN(brovix_unity_, __COUNTER__) {"
    UNITY_BUILD_CODE_AFTER_INCLUDE "}")
  brovix_unity_options(${target})
endfunction()
