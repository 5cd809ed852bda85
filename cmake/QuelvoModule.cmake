# Each subsystem is one static library made of the sources in its own folder, so that adding a
# file to a subsystem never needs an edit here.
function(quelvo_module name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cc)
  # A system's own implementation of an interface sits beside the other's: foo_linux.cc and
  # foo_windows.cc; only the one for the system being built for is compiled.
  if(WIN32)
    list(FILTER sources EXCLUDE REGEX "_linux\\.cc$")
  else()
    list(FILTER sources EXCLUDE REGEX "_windows\\.cc$")
  endif()
  if(sources)
    add_library(quelvo_${name} STATIC ${sources})
    target_include_directories(quelvo_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(quelvo_${name} PUBLIC ${ARG_DEPS})
  else()
    # A subsystem that has only headers so far.
    add_library(quelvo_${name} INTERFACE)
    target_include_directories(quelvo_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(quelvo_${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# One GoogleTest binary per subsystem, from every test source in the folder.
function(quelvo_test_module name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cc)
  if(NOT sources)
    return()
  endif()
  add_executable(${name}_tests ${sources})
  target_link_libraries(${name}_tests PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endfunction()
