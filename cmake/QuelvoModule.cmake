# Each subsystem is one static library made of the sources in its own folder, so that adding a
# file to a subsystem never needs an edit here.
#
# The platform layer is one interface with an implementation per system, side by side: a source
# whose name ends in _windows.cc is built only for Windows, one ending in _linux.cc only for the
# other systems, and every other source for both. Test sources follow the same rule
# (foo_windows_test.cc, foo_linux_test.cc).
#
# The Windows edition also leaves out what QUELVO_WINDOWS_PENDING names (see CMakeLists.txt): a
# whole subsystem and its tests by its name, only its tests as tests/<name>, or one file by its
# path from the project folder.

# Whether the Windows edition leaves out a subsystem or a file for now.
function(quelvo_pending item out)
  set(pending FALSE)
  if(WIN32 AND item IN_LIST QUELVO_WINDOWS_PENDING)
    set(pending TRUE)
  endif()
  set(${out} ${pending} PARENT_SCOPE)
endfunction()

# The sources in the current folder that match the pattern and belong to this system's build.
function(quelvo_sources out pattern)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${pattern})
  if(WIN32)
    list(FILTER sources EXCLUDE REGEX "_linux(_test)?\\.cc$")
  else()
    list(FILTER sources EXCLUDE REGEX "_windows(_test)?\\.cc$")
  endif()
  set(kept)
  foreach(source ${sources})
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source})
    quelvo_pending(${relative} pending)
    if(NOT pending)
      list(APPEND kept ${source})
    endif()
  endforeach()
  set(${out} ${kept} PARENT_SCOPE)
endfunction()

function(quelvo_module name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  quelvo_pending(${name} pending)
  if(pending)
    return()
  endif()
  set_property(GLOBAL APPEND PROPERTY QUELVO_MODULES quelvo_${name})
  quelvo_sources(sources "*.cc")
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
#
# On Linux every test case is a CTest test of its own. A Windows test binary runs under Wine,
# whose start costs seconds, so there each binary is one CTest test per locale instead:
# <name>_tests_zh under a Chinese locale (Wine's ANSI code page 936) and <name>_tests_en under an
# English one (code page 1252). Both must pass: nothing may depend on the ANSI code page.
function(quelvo_test_module name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  quelvo_pending(${name} pending)
  quelvo_pending(tests/${name} tests_pending)
  if(pending OR tests_pending)
    return()
  endif()
  quelvo_sources(sources "*_test.cc")
  if(NOT sources)
    return()
  endif()
  add_executable(${name}_tests ${sources})
  target_link_libraries(${name}_tests PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(WIN32)
    quelvo_add_locale_tests(${name}_tests)
  else()
    gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
  endif()
endfunction()

# The two runs of a Windows test binary. LC_ALL as well as LANG, so that no LC_ variable of the
# caller's changes the locale; QUELVO_EXPECTED_ACP tells the binary which ANSI code page the
# locale should give, so that a test can check that the locale took effect.
# The Windows build has no TLS library to serve with: each run goes through the TLS front
# (tests/support/tls_front.py), a Linux process that holds the test certificates and serves TLS
# in front of the test servers for as long as the program runs. Without python3 and openssl the
# programs run alone, and their https tests skip and say why.
find_program(QUELVO_PYTHON3 python3)
find_program(QUELVO_OPENSSL openssl)
function(quelvo_add_locale_tests target)
  set(command ${target})
  if(CMAKE_CROSSCOMPILING_EMULATOR AND QUELVO_PYTHON3 AND QUELVO_OPENSSL)
    set(command ${QUELVO_PYTHON3} ${PROJECT_SOURCE_DIR}/tests/support/tls_front.py --
                ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${target}>)
  endif()
  foreach(locale "zh;zh_CN.UTF-8;936" "en;en_US.UTF-8;1252")
    list(GET locale 0 suffix)
    list(GET locale 1 lang)
    list(GET locale 2 codepage)
    add_test(NAME ${target}_${suffix} COMMAND ${command} --gtest_color=no)
    set_tests_properties(${target}_${suffix} PROPERTIES
      TIMEOUT 300
      # A program that crashes under Wine may still end with status 0 (winedbg reports the
      # crash and the process exits quietly): the crash report, or any failed test, fails the
      # run whatever the status.
      FAIL_REGULAR_EXPRESSION "Unhandled exception: |\\[  FAILED  \\]"
      ENVIRONMENT_MODIFICATION
        "LANG=set:${lang};LC_ALL=set:${lang};LANGUAGE=unset:;QUELVO_EXPECTED_ACP=set:${codepage}")
  endforeach()
endfunction()

# A header-only library that is installed for the build machine, used by a cross build: its
# headers (a folder, or one file) are copied into the build folder and only that copy is searched, because searching
# the host's whole include folder would put its C library's headers before the cross compiler's.
function(quelvo_use_host_headers target probe folder)
  find_path(QUELVO_HOST_HEADERS_${folder} ${probe} PATHS /usr/include /usr/local/include
            NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT QUELVO_HOST_HEADERS_${folder})
    return()
  endif()
  set(copy ${CMAKE_BINARY_DIR}/host-headers)
  file(COPY ${QUELVO_HOST_HEADERS_${folder}}/${folder} DESTINATION ${copy})
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${copy})
endfunction()
