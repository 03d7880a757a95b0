# Helpers shared by the project's CMake files.

# Warnings as errors on our own code only.
function(qelt_warnings target)
  get_target_property(kind ${target} TYPE)
  if(kind STREQUAL "INTERFACE_LIBRARY")
    return()
  endif()
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror -Wno-missing-field-initializers)
endfunction()

# qelt_library(NAME DIR [RECURSE] [EXCLUDE files...]): a static library of every .cpp file in DIR
# (and below it with RECURSE). A folder without sources yet gives an interface library, so the
# targets that link it still configure.
function(qelt_library name dir)
  cmake_parse_arguments(ARG "RECURSE" "" "EXCLUDE" ${ARGN})
  if(ARG_RECURSE)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${dir}/*.cpp")
  else()
    file(GLOB sources CONFIGURE_DEPENDS "${dir}/*.cpp")
  endif()
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${excluded}$")
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}/src" "${CMAKE_SOURCE_DIR}")
    qelt_warnings(${name})
    set(QELT_LIB_SCOPE PUBLIC PARENT_SCOPE)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${CMAKE_SOURCE_DIR}/src" "${CMAKE_SOURCE_DIR}")
    set(QELT_LIB_SCOPE INTERFACE PARENT_SCOPE)
  endif()
endfunction()

# qelt_test_dir(DIR LIBS...): one GoogleTest executable per folder of tests/native that holds
# *_test.cpp files, named after its path below tests/native (tests/native/main/desktop gives
# qelt_test_main_desktop).
function(qelt_test_dir dir)
  file(GLOB sources CONFIGURE_DEPENDS "${dir}/*_test.cpp")
  if(NOT sources)
    return()
  endif()
  file(RELATIVE_PATH area "${CMAKE_SOURCE_DIR}/tests/native" "${dir}")
  string(REPLACE "/" "_" area "${area}")
  set(target qelt_test_${area})
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${target} PRIVATE QELT_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                                 QELT_TESTDATA_DIR="${QELT_TESTDATA_DIR}")
  qelt_warnings(${target})
  gtest_discover_tests(${target} PROPERTIES LABELS native DISCOVERY_TIMEOUT 60)
endfunction()
