# cmake -DREPLAY=<probe executable> -DWORK=<folder> -DCASE=<case> -P CheckReplay.cmake
# Writes a small corpus for CASE into WORK, replays it and checks the outcome:
#   clean     two harmless inputs: exit 0, both counted
#   empty     no input at all: fails, says so
#   segv, abort, exit, hang, overread: the corpus also holds one input that
#             fails that way; the replay fails and names that input
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
if(NOT CASE STREQUAL "empty")
  file(WRITE ${WORK}/a-harmless "hello")
  file(WRITE ${WORK}/z-harmless "")
endif()
if(NOT CASE MATCHES "^(clean|empty)$")
  file(WRITE ${WORK}/m-${CASE}-input "${CASE} and more")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E env VDL_REPLAY_INPUT_SECONDS=2 ${REPLAY} ${WORK}
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(all "${out}${err}")
message(STATUS "replay ended with '${result}':\n${all}")

if(CASE STREQUAL "clean")
  if(NOT result EQUAL 0 OR NOT all MATCHES "2 inputs ran")
    message(FATAL_ERROR "a harmless corpus should replay with exit 0 and count 2 inputs")
  endif()
elseif(CASE STREQUAL "empty")
  if(result EQUAL 0 OR NOT all MATCHES "no input")
    message(FATAL_ERROR "an empty corpus should fail and say that it found no input")
  endif()
else()
  if(result EQUAL 0)
    message(FATAL_ERROR "a corpus with a failing input should fail the replay")
  endif()
  # The last line of the replay's own names the failing input, whatever
  # ended the process.
  string(REGEX MATCHALL "fuzz-replay: [^\n]*" named "${all}")
  list(POP_BACK named last)
  if(NOT last MATCHES "/m-${CASE}-input$")
    message(FATAL_ERROR "the replay's last line should name the failing input m-${CASE}-input, not: ${last}")
  endif()
  # The handlers' own line says what happened, where one runs.
  if(NOT CASE STREQUAL "overread" AND NOT SANITIZED AND NOT all MATCHES "on input [^\n]*/m-${CASE}-input")
    message(FATAL_ERROR "the replay should say what happened on input m-${CASE}-input")
  endif()
endif()
