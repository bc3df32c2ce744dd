# kv_area(NAME deps...) makes the static library kv_NAME from src/NAME (without ui/).
# An area with no sources yet becomes an interface library, so the tree always configures.
function(kv_area name)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/src/${name}/*.cpp ${CMAKE_SOURCE_DIR}/src/${name}/*.h)
  list(FILTER srcs EXCLUDE REGEX "/ui/")
  set(cpp ${srcs})
  list(FILTER cpp INCLUDE REGEX "\\.cpp$")
  if(cpp)
    add_library(kv_${name} STATIC ${srcs})
    target_include_directories(kv_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(kv_${name} PUBLIC ${ARGN})
  else()
    add_library(kv_${name} INTERFACE)
    target_include_directories(kv_${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(kv_${name} INTERFACE ${ARGN})
  endif()
endfunction()

# kv_gtest(AREA [ONE_PROCESS] libs...) builds tests/AREA/*.cpp into test_AREA and registers each
# test case. ONE_PROCESS registers the program as one test instead, for tests that share
# something costly to set up once per program (a database server).
function(kv_gtest area)
  cmake_parse_arguments(PARSE_ARGV 1 kv "ONE_PROCESS" "" "")
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${area}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(test_${area} ${srcs})
  set_property(GLOBAL APPEND PROPERTY KV_GTEST_PROGRAMS test_${area})
  target_link_libraries(test_${area} PRIVATE ${kv_UNPARSED_ARGUMENTS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(test_${area} PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src)
  # The checkout's folder reaches the tests through the environment, not the compile line, so
  # the test objects are the same in every checkout and the compiler cache serves them all.
  if(kv_ONE_PROCESS)
    add_test(NAME test_${area} COMMAND test_${area})
    set_tests_properties(test_${area} PROPERTIES LABELS ${area} ENVIRONMENT "KV_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  else()
    gtest_discover_tests(test_${area} DISCOVERY_MODE PRE_TEST
                         PROPERTIES LABELS ${area} ENVIRONMENT "KV_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  endif()
endfunction()
