# Batched gtest entries (VDL_TEST_BATCHES, set by the asan and tsan presets).
#
# A sanitizer build's process start-up costs far more than most cases, so each
# test executable's cases run in a few processes: whole suites (never a suite
# split, so suite-level set-up keeps working) grouped into batches of up to
# VDL_TEST_BATCH_CASES cases, one ctest entry each, named
# <target>.batch-NN.<K>-cases. As with gtest_discover_tests' PRE_TEST mode the
# cases are listed at test time (--gtest_list_tests), again whenever the
# executable changes. scripts/gtest-batches.py lists, groups and runs them; a
# batch that crashes, hangs or ends on a sanitizer report prints
# "FAILED CASE: Suite.Name (...)" for the case that was running.
#
# The normal build keeps one process per case: it is the proof that every
# case passes alone.

set(VDL_TEST_BATCH_CASES 40 CACHE STRING "Cases per batched test entry (whole suites; VDL_TEST_BATCHES)")
# Seconds a batch may run before the runner names the running case and ends
# it: below the entries' ctest TIMEOUT (300), so the runner, not ctest, reports.
set(VDL_TEST_BATCH_TIMEOUT 270)

# Suites whose cases run one per entry, as in the normal build, as
# <target>:<suite>, each with its reason: a suite that cannot share a process,
# or one whose cases are so long that together they near the batch time-out
# (start-up is nothing beside them).
set(VDL_TEST_ALONE
  # Four HUD frames rendered on llvmpipe, 27-62 s each under ASan+UBSan,
  # 25-68 s under ThreadSanitizer.
  GR4_tests:HUD/MesaHUDStates
  # Each case runs the game driver's own processes (headless runs on
  # llvmpipe): up to 23 s a case under ThreadSanitizer, about 100 s as one
  # batch at 4 jobs (169 s before the driver's calls went untracked).
  GR4_driver_tests:GameDriver
)

set(_vdl_test_batches_runner ${CMAKE_CURRENT_LIST_DIR}/../scripts/gtest-batches.py)
cmake_path(NORMAL_PATH _vdl_test_batches_runner)

function(vdl_add_test_batches target labels)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(alone)
  foreach(entry IN LISTS VDL_TEST_ALONE)
    if(entry MATCHES "^${target}:(.+)$")
      list(APPEND alone ${CMAKE_MATCH_1})
    endif()
  endforeach()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_batches.cmake)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_batches_include.cmake)
  # One argument each (names such as TIMEOUT are execute_process keywords).
  string(REPLACE ";" "," labels "${labels}")
  set(properties --labels=${labels} --ctest-timeout=300)
  if(VDL_TEST_ENVIRONMENT)
    list(APPEND properties "--environment=${VDL_TEST_ENVIRONMENT}")
  endif()
  set(command "${Python3_EXECUTABLE}" "${_vdl_test_batches_runner}" list
              "--exe=$<TARGET_FILE:${target}>" --target=${target} "--out=${out}"
              "--workdir=${CMAKE_CURRENT_BINARY_DIR}"
              --cases=${VDL_TEST_BATCH_CASES} --timeout=${VDL_TEST_BATCH_TIMEOUT}
              ${properties})
  if(alone)
    list(APPEND command --alone ${alone})
  endif()
  set(quoted)
  foreach(argument IN LISTS command)
    string(APPEND quoted " [==[${argument}]==]")
  endforeach()
  # ctest reads this file: it lists the cases again when the executable, the
  # runner or this file (the settings above) is newer than the entries.
  file(GENERATE OUTPUT ${include_file} CONTENT
"set(_exe [==[$<TARGET_FILE:${target}>]==])
set(_out [==[${out}]==])
if(NOT EXISTS \"\${_exe}\")
  add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])
else()
  if(NOT EXISTS \"\${_out}\" OR \"\${_exe}\" IS_NEWER_THAN \"\${_out}\"
     OR [==[${_vdl_test_batches_runner}]==] IS_NEWER_THAN \"\${_out}\"
     OR [==[${include_file}]==] IS_NEWER_THAN \"\${_out}\")
    execute_process(COMMAND${quoted} RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR \"listing the cases of ${target} failed\")
    endif()
  endif()
  include(\"\${_out}\")
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
