# Module helpers.
#
# A module compiles once, into an object library that talo4 and the
# tests share. Object files of object libraries are only linked where
# the library is named directly, so executables get the closure of their
# module dependencies computed once every folder has been read.

define_property(GLOBAL PROPERTY TALO4_MODULES BRIEF_DOCS "modules" FULL_DOCS "all modules")
define_property(GLOBAL PROPERTY TALO4_EXECUTABLES BRIEF_DOCS "executables" FULL_DOCS "executables to link")

# talo4_module(<name> SOURCES ... [DEPS ...] [LIBS ...] [NOT_IN_IMAGE])
#   DEPS: other modules; LIBS: system libraries.
function(talo4_module name)
  cmake_parse_arguments(M "NOT_IN_IMAGE" "" "SOURCES;DEPS;LIBS" ${ARGN})
  add_library(${name} OBJECT ${M_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  if(M_DEPS)
    target_link_libraries(${name} PUBLIC ${M_DEPS})
  endif()
  if(M_LIBS)
    target_link_libraries(${name} PUBLIC ${M_LIBS})
  endif()
  set_property(TARGET ${name} PROPERTY TALO4_DEPS "${M_DEPS}")
  if(NOT M_NOT_IN_IMAGE)
    set_property(GLOBAL APPEND PROPERTY TALO4_MODULES ${name})
  elseif(NOT TALO4_TESTS)
    # Test benches: built only where something still links them.
    set_property(TARGET ${name} PROPERTY EXCLUDE_FROM_ALL ON)
  endif()
endfunction()

# talo4_executable(<name> SOURCES ... DEPS ...): links the module closure;
# DEPS __ALL__ stands for every module of the image.
# A fixture many tests share (the talo4 process, the online controller)
# compiles once, into a library of its own (talo4_fixture_library): named
# among an executable's sources, it is linked instead.
function(talo4_executable name)
  cmake_parse_arguments(E "" "" "SOURCES;DEPS;LIBS" ${ARGN})
  get_property(fixtures GLOBAL PROPERTY TALO4_FIXTURES)
  set(sources)
  foreach(s IN LISTS E_SOURCES)
    get_filename_component(abs ${s} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(FIND fixtures ${abs} i)
    if(i EQUAL -1)
      list(APPEND sources ${s})
    else()
      math(EXPR i "${i} + 1")
      list(GET fixtures ${i} lib)
      list(APPEND E_LIBS ${lib})
    endif()
  endforeach()
  add_executable(${name} ${sources})
  if(E_LIBS)
    target_link_libraries(${name} PRIVATE ${E_LIBS})
  endif()
  set_property(TARGET ${name} PROPERTY TALO4_DIRECT "${E_DEPS}")
  set_property(GLOBAL APPEND PROPERTY TALO4_EXECUTABLES ${name})
endfunction()

# talo4_fixture_library(<name> <source> [LIBS ...] [DEFINES ...]): the
# shared fixture <source>, compiled once as test code.
define_property(GLOBAL PROPERTY TALO4_FIXTURES BRIEF_DOCS "fixtures" FULL_DOCS "shared fixture sources and libraries")
function(talo4_fixture_library name source)
  cmake_parse_arguments(F "" "" "LIBS;DEFINES;DEPENDS" ${ARGN})
  get_filename_component(abs ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  set_property(GLOBAL APPEND PROPERTY TALO4_FIXTURES ${abs} ${name})
  add_library(${name} STATIC EXCLUDE_FROM_ALL ${abs})
  get_filename_component(dir ${abs} DIRECTORY)
  target_include_directories(${name} PUBLIC ${dir})
  target_compile_options(${name} PRIVATE -Og)
  if(F_LIBS)
    target_link_libraries(${name} PUBLIC ${F_LIBS})
  endif()
  if(F_DEFINES)
    target_compile_definitions(${name} PRIVATE ${F_DEFINES})
  endif()
  if(F_DEPENDS)
    add_dependencies(${name} ${F_DEPENDS})
  endif()
endfunction()

# Parsing GoogleTest and the standard library is most of what compiling a
# test file costs: every test reuses one precompiled header of them, built
# once with the tests' options.
option(TALO4_TEST_PCH "Tests share one precompiled header" ON)
function(_talo4_test_pch name)
  if(NOT TALO4_TEST_PCH)
    return()
  endif()
  if(NOT TARGET talo4_test_pch)
    add_library(talo4_test_pch OBJECT ${CMAKE_SOURCE_DIR}/cmake/pch/TestPch.cpp)
    target_link_libraries(talo4_test_pch PRIVATE GTest::gtest)
    target_compile_options(talo4_test_pch PRIVATE -Og)
    target_precompile_headers(talo4_test_pch PRIVATE
      <gtest/gtest.h> <algorithm> <chrono> <cstdio> <cstring> <filesystem> <fstream>
      <functional> <map> <memory> <sstream> <string> <thread> <vector>)
  endif()
  target_precompile_headers(${name} REUSE_FROM talo4_test_pch)
endfunction()

# What share of the processors a test takes, for a CTest that is given a
# resource file (scripts/test writes one): a processor is four slots of
# the resource "cpu". A test that computes takes a whole processor; an
# end-to-end test, whose talo4 mostly waits on its clock (a tenth of a
# processor, measured; some a half), half of one (set in talo4_test), so
# that while such tests wait others run beside them. A quarter was too
# little on two processors: eight talo4s booting at once there made boots
# miss their bounds. Without a resource file CTest ignores the shares and
# runs -j tests.
set(TALO4_CPU_SLOTS_PER_PROCESSOR 4)
function(_talo4_test_processor_shares_at_end)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(t IN LISTS tests)
    get_test_property(${t} RESOURCE_GROUPS groups)
    if(NOT groups)
      set_tests_properties(${t} PROPERTIES RESOURCE_GROUPS "cpu:${TALO4_CPU_SLOTS_PER_PROCESSOR}")
    endif()
  endforeach()
endfunction()
# Gives every test of the calling folder that has no share of its own a
# whole processor once the folder has been read (tests added by add_test
# as well), once per folder.
function(_talo4_test_processor_shares)
  get_property(done DIRECTORY PROPERTY TALO4_TEST_SHARES_DEFERRED)
  if(NOT done)
    set_property(DIRECTORY PROPERTY TALO4_TEST_SHARES_DEFERRED ON)
    cmake_language(DEFER CALL _talo4_test_processor_shares_at_end)
  endif()
endfunction()

# talo4_test(<name> SOURCES ... DEPS ... [LIBS ...] [LABELS ...])
# A GoogleTest binary run by CTest; its main starts the host layer.
function(talo4_test name)
  if(NOT TALO4_TESTS)
    # A target outside the build, so that its folder may still set its
    # properties; neither built nor run.
    cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;DEPS;LIBS;LABELS" ${ARGN})
    add_executable(${name} EXCLUDE_FROM_ALL ${T_SOURCES})
    return()
  endif()
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;DEPS;LIBS;LABELS" ${ARGN})
  talo4_executable(${name} SOURCES ${T_SOURCES} DEPS ${T_DEPS} talo4_testmain
                   LIBS GTest::gtest GTest::gmock ${T_LIBS})
  # A test's own sources are most of the build's compile time and little of
  # its run time (the firmware they test is built once, optimised, in its
  # module): they are optimised only as far as is cheap to compile.
  target_compile_options(${name} PRIVATE -Og)
  _talo4_test_pch(${name})
  add_test(NAME ${name} COMMAND ${name})
  _talo4_test_processor_shares()
  # A test that starts talo4 holds the controllers' lock.
  set(_t4_process ${T_SOURCES})
  list(FILTER _t4_process INCLUDE REGEX "Talo4Process\\.cpp$")
  if(_t4_process)
    talo4_controller_tests(${name})
    # Mostly waiting on talo4's clock (a boot, a run-up, a bus phase): half
    # a processor.
    set_tests_properties(${name} PROPERTIES RESOURCE_GROUPS "cpu:2")
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

# talo4_e2e(<name> SOURCES ... [DEPS ...] [LIBS ...] [LABELS ...] [TIMEOUT s])
# An end-to-end test: talo4 started on a temporary copy of the default card
# by Talo4Process, which it is built with; it knows talo4's binary and card
# template, is built after talo4 and holds the controllers' lock.
function(talo4_e2e name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;DEPS;LIBS;LABELS" ${ARGN})
  set(_t4_more)
  if(T_TIMEOUT)
    list(APPEND _t4_more TIMEOUT ${T_TIMEOUT})
  endif()
  if(T_LABELS)
    list(APPEND _t4_more LABELS ${T_LABELS})
  endif()
  talo4_test(${name} SOURCES ${T_SOURCES} ${CMAKE_SOURCE_DIR}/Platform/main/test/Talo4Process.cpp
             DEPS ${T_DEPS} talo4_os LIBS ${T_LIBS} ${_t4_more})
  talo4_uses_talo4(${name})
endfunction()

# Gives a test or benchmark talo4's binary and card template.
function(talo4_uses_talo4 name)
  if(TARGET ${name})
    target_compile_definitions(${name} PRIVATE
      TALO4_BIN="$<TARGET_FILE:talo4>" TALO4_CARD_TEMPLATE="${CMAKE_SOURCE_DIR}/card")
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/Platform/main/test)
    add_dependencies(${name} talo4)
  endif()
endfunction()

# talo4_bench(<name> SOURCES ... DEPS ...): Google Benchmark, run on demand.
function(talo4_bench name)
  if(NOT TALO4_BENCH OR NOT benchmark_FOUND)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;DEPS;LIBS" ${ARGN})
  talo4_executable(${name} SOURCES ${B_SOURCES} DEPS ${B_DEPS}
                   LIBS benchmark::benchmark ${B_LIBS})
endfunction()

function(_talo4_closure out)
  set(todo ${ARGN})
  set(seen "")
  while(todo)
    list(POP_FRONT todo m)
    if(m IN_LIST seen)
      continue()
    endif()
    if(NOT TARGET ${m})
      message(FATAL_ERROR "unknown module ${m}")
    endif()
    list(APPEND seen ${m})
    get_property(d TARGET ${m} PROPERTY TALO4_DEPS)
    list(APPEND todo ${d})
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(talo4_finish)
  get_property(exes GLOBAL PROPERTY TALO4_EXECUTABLES)
  foreach(e IN LISTS exes)
    get_property(direct TARGET ${e} PROPERTY TALO4_DIRECT)
    if("__ALL__" IN_LIST direct)
      list(REMOVE_ITEM direct "__ALL__")
      get_property(image GLOBAL PROPERTY TALO4_MODULES)
      list(APPEND direct ${image})
    endif()
    _talo4_closure(all ${direct})
    # Naming each module directly links its objects whole, so entry
    # functions found only by name are never dropped.
    target_link_libraries(${e} PRIVATE ${all})
  endforeach()
endfunction()

# talo4_fuzz(<name> SOURCES ... DEPS ... [LIBS ...] CORPUS <dir> [REPLAY_ONLY])
# A fuzz target (LLVMFuzzerTestOneInput) builds two ways. In every build a
# replay binary <name>_replay feeds each file of the corpus to the target
# and is a CTest test. With clang, and TALO4_FUZZ on, also a libFuzzer
# binary <name>_fuzzer. Targets place their input in front of a guard
# page, so a read past the end faults also without AddressSanitizer.
# REPLAY_ONLY keeps a target out of scripts/fuzz's timed runs (its binary
# is still built) while a finding of it waits for its mend.
option(TALO4_FUZZ "Build libFuzzer binaries (clang only)" OFF)
# With TALO4_SANITIZE (scripts/fuzz sets it) every file is checked by
# UndefinedBehaviorSanitizer, which stops at its first report, and by
# AddressSanitizer, except the low memory (Platform/mem): its heap stands
# in for malloc below 2 GiB, so ASan's own allocator never runs; the heap
# marks for ASan which bytes it has handed out. Calls through a function
# pointer of another type (FUNCPTR, the operating system's way to pass
# entry points) are not reported, nor misaligned members: memory pools lay
# their blocks out on 4-byte boundaries, as on the 32-bit board, also for
# records that hold 8-byte host pointers (x86 reads them all the same).
option(TALO4_SANITIZE "Sanitizers in the libFuzzer build" OFF)
if(TALO4_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # Coverage for the code under test, not only for the target's own file.
  add_compile_options(-fsanitize=fuzzer-no-link)
  if(TALO4_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize=function,alignment -fno-sanitize-recover=all)
    add_link_options(-fsanitize=address,undefined)
  endif()
endif()

function(talo4_fuzz name)
  cmake_parse_arguments(F "REPLAY_ONLY" "CORPUS;UNIT_SECONDS" "SOURCES;DEPS;LIBS" ${ARGN})
  if(TALO4_TESTS)
    talo4_executable(${name}_replay
      SOURCES ${F_SOURCES} ${CMAKE_SOURCE_DIR}/cmake/fuzz/FuzzReplay.cpp
      DEPS ${F_DEPS} LIBS ${F_LIBS})
    target_include_directories(${name}_replay PRIVATE ${CMAKE_SOURCE_DIR}/cmake/fuzz)
    add_test(NAME ${name}_replay COMMAND ${name}_replay ${F_CORPUS})
    _talo4_test_processor_shares()
    set_tests_properties(${name}_replay PROPERTIES TIMEOUT 120)
  endif()
  if(TALO4_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    talo4_executable(${name}_fuzzer SOURCES ${F_SOURCES} DEPS ${F_DEPS} LIBS ${F_LIBS})
    target_include_directories(${name}_fuzzer PRIVATE ${CMAKE_SOURCE_DIR}/cmake/fuzz)
    target_link_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer)
    # scripts/fuzz finds each libFuzzer binary and its corpus here.
    if(NOT F_REPLAY_ONLY)
      file(WRITE ${CMAKE_BINARY_DIR}/fuzz/${name}.corpus "${F_CORPUS}")
      # A target's own limit for one input (UNIT_SECONDS), else the script's.
      if(F_UNIT_SECONDS)
        file(WRITE ${CMAKE_BINARY_DIR}/fuzz/${name}.timeout "${F_UNIT_SECONDS}")
      else()
        file(REMOVE ${CMAKE_BINARY_DIR}/fuzz/${name}.timeout)
      endif()
    endif()
  endif()
endfunction()

# talo4_controller_tests(<test>...): tests that start talo4 (talo4_test
# sees them by Talo4Process.cpp among their sources) or drive its UDP block
# driver. Each controller takes one of the four UDP ports 1740-1743 of
# loopback, and the name-service tests must see no controller but their
# own: where the host lets a test have a network namespace of its own
# (probed once, below), each such test gets one and they run side by side;
# elsewhere they hold one lock and run one after another.
if(NOT DEFINED TALO4_TEST_NETNS)
  execute_process(COMMAND id -u OUTPUT_VARIABLE _t4_uid OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(_t4_uid STREQUAL "0")
    set(_t4_unshare unshare -n true)
  else()
    set(_t4_unshare unshare -r -n true)
  endif()
  execute_process(COMMAND ${_t4_unshare} RESULT_VARIABLE _t4_netns OUTPUT_QUIET ERROR_QUIET)
  if(_t4_netns EQUAL 0)
    set(_t4_netns ON)
  else()
    set(_t4_netns OFF)
  endif()
  set(TALO4_TEST_NETNS ${_t4_netns} CACHE BOOL
      "Tests that start controllers run each in a network namespace of its own, side by side")
endif()
function(talo4_controller_tests)
  foreach(t IN LISTS ARGN)
    if(NOT TEST ${t})
      continue()
    endif()
    if(TALO4_TEST_NETNS)
      set_property(TEST ${t} APPEND PROPERTY ENVIRONMENT TALO4_TEST_NETNS=1)
    else()
      set_tests_properties(${t} PROPERTIES RESOURCE_LOCK talo4_controller)
    endif()
  endforeach()
endfunction()
