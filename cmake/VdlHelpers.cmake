# vdl_add_test(<target> SOURCES ... LIBS ... [LABELS ...])
# One test executable per library; every gtest case becomes its own ctest entry.
function(vdl_add_test target)
  if(NOT VDL_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${target} ${T_SOURCES})
  target_link_libraries(${target} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  set(environment)
  if(VDL_TEST_ENVIRONMENT)
    set(environment ENVIRONMENT "${VDL_TEST_ENVIRONMENT}")
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS "${T_LABELS}" TIMEOUT 300 ${environment}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  # The executable's name is a label too, so that a run can pick whole test
  # executables (scripts/test.sh's sanitizer subset). gtest_discover_tests
  # passes one label only: a file read after the discovered list sets them all.
  list(APPEND T_LABELS ${target})
  set(label_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake)
  file(WRITE ${label_file}
       "if(${target}_TESTS)\n  set_tests_properties(\${${target}_TESTS} PROPERTIES LABELS \"${T_LABELS}\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${label_file})
endfunction()

# Tests declared with add_test get VDL_TEST_ENVIRONMENT too: the wrapper
# declares the test as add_test does, then adds the environment to it. Only
# defined when there is an environment to add.
if(VDL_TEST_ENVIRONMENT)
  function(add_test)
    _add_test(${ARGV})
    if(ARGV0 STREQUAL "NAME")
      set_property(TEST ${ARGV1} APPEND PROPERTY ENVIRONMENT "${VDL_TEST_ENVIRONMENT}")
    else()
      set_property(TEST ${ARGV0} APPEND PROPERTY ENVIRONMENT "${VDL_TEST_ENVIRONMENT}")
    endif()
  endfunction()
endif()

# vdl_add_benchmark(<target> SOURCES ... LIBS ...): built, never run by CI.
function(vdl_add_benchmark target)
  if(NOT VDL_BUILD_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${B_SOURCES})
  target_link_libraries(${target} PRIVATE ${B_LIBS} benchmark::benchmark)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# vdl_add_fuzzer(<target> SOURCES ... LIBS ...): libFuzzer target with VDL_FUZZ and
# clang. In the other test builds the same sources are linked, under the same
# target name, with the replay main (cmake/fuzzreplay), and the test
# <target>.replay runs every input of the corpus <first source's folder>/corpus/<target>
# once (label fuzz-replay).
function(vdl_add_fuzzer target)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  if(VDL_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
      return()
    endif()
    add_executable(${target} ${F_SOURCES})
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${target} PRIVATE ${F_LIBS})
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  elseif(VDL_BUILD_TESTS AND TARGET vdl_fuzz_replay_main)
    list(GET F_SOURCES 0 first_source)
    get_filename_component(fuzz_dir ${first_source} DIRECTORY)
    add_executable(${target} ${F_SOURCES})
    target_link_libraries(${target} PRIVATE ${F_LIBS} vdl_fuzz_replay_main)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz-replay)
    add_dependencies(vdl_fuzz_replay ${target})
    add_test(NAME ${target}.replay COMMAND ${target} ${fuzz_dir}/corpus/${target}
             WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
    set_tests_properties(${target}.replay PROPERTIES LABELS fuzz-replay TIMEOUT 300)
  endif()
endfunction()

# vdl_package_library(<name> [DEPS ...]): a publisher library laid out as
# include/<name>, source/*.cpp, tests/*.cpp (one gtest executable <name>_tests),
# bench/*.cpp (one benchmark each) and fuzz/*.cpp (one libFuzzer target each,
# corpus in fuzz/corpus/<target>/). Files are picked up by folder.
function(vdl_package_library name)
  cmake_parse_arguments(P "" "" "DEPS" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/source/*.cpp)
  if(NOT sources)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${dir}/include)
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${dir}/include PRIVATE ${dir}/source)
  target_link_libraries(${name} PUBLIC ${P_DEPS})

  file(GLOB tests CONFIGURE_DEPENDS ${dir}/tests/*.cpp)
  if(tests)
    vdl_add_test(${name}_tests SOURCES ${tests} LIBS ${name})
    if(TARGET ${name}_tests)
      target_include_directories(${name}_tests PRIVATE ${dir}/source ${dir}/tests)
    endif()
  endif()
  file(GLOB benches CONFIGURE_DEPENDS ${dir}/bench/*.cpp)
  foreach(src ${benches})
    get_filename_component(bench ${src} NAME_WE)
    vdl_add_benchmark(${name}_bench_${bench} SOURCES ${src} LIBS ${name})
  endforeach()
  file(GLOB fuzzers CONFIGURE_DEPENDS ${dir}/fuzz/*.cpp)
  foreach(src ${fuzzers})
    get_filename_component(fuzzer ${src} NAME_WE)
    vdl_add_fuzzer(${fuzzer} SOURCES ${src} LIBS ${name})
  endforeach()
endfunction()
