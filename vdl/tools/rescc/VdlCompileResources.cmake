# vdl_compile_resources(<target> SOURCE_DIR <dir> OUTPUT_DIR <dir>
#                       [TEXT_EXT <ext>] [BINARY_EXT <ext>] [ZLIB] [ALL])
#
# Compiles every text resource under SOURCE_DIR (files ending in .<TEXT_EXT>,
# default "txt", in any sub-folder) into a binary resource file under
# OUTPUT_DIR at the same relative path, with the extension <BINARY_EXT>
# (default "qnt"). Each file is rebuilt when its text or the compiler changes,
# and each compiled file is read back and compared (--check). <target> builds
# them all; with ALL it is part of the default build. The list of outputs is
# left in the variable <target>_OUTPUTS of the caller, and written, one a
# line, to resource-listings/<target>.files in the top binary folder (outside
# any output folder a build step may clear; rewritten only when it changes;
# its path in <target>_LISTING), which
# VdlPruneFolder.cmake (its path in <target>_PRUNE_SCRIPT) takes to drop
# outputs whose text is gone.
function(vdl_compile_resources target)
  cmake_parse_arguments(R "ZLIB;ALL" "SOURCE_DIR;OUTPUT_DIR;TEXT_EXT;BINARY_EXT" "" ${ARGN})
  if(NOT R_SOURCE_DIR OR NOT R_OUTPUT_DIR)
    message(FATAL_ERROR "vdl_compile_resources: SOURCE_DIR and OUTPUT_DIR are required")
  endif()
  if(NOT R_TEXT_EXT)
    set(R_TEXT_EXT txt)
  endif()
  if(NOT R_BINARY_EXT)
    set(R_BINARY_EXT qnt)
  endif()
  set(flags --check)
  if(R_ZLIB)
    list(APPEND flags --zlib)
  endif()
  file(GLOB_RECURSE texts CONFIGURE_DEPENDS RELATIVE ${R_SOURCE_DIR} ${R_SOURCE_DIR}/*.${R_TEXT_EXT})
  set(outputs)
  foreach(relative ${texts})
    string(REGEX REPLACE "\\.${R_TEXT_EXT}$" ".${R_BINARY_EXT}" binary ${relative})
    set(output ${R_OUTPUT_DIR}/${binary})
    get_filename_component(folder ${output} DIRECTORY)
    add_custom_command(
      OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
      COMMAND vdl-rescc compile ${R_SOURCE_DIR}/${relative} ${output} ${flags}
      DEPENDS ${R_SOURCE_DIR}/${relative} vdl-rescc
      COMMENT "Compiling resource ${relative}"
      VERBATIM)
    list(APPEND outputs ${output})
  endforeach()
  if(R_ALL)
    add_custom_target(${target} ALL DEPENDS ${outputs})
  else()
    add_custom_target(${target} DEPENDS ${outputs})
  endif()
  string(REPLACE ";" "\n" listing "${outputs}")
  set(listing_file ${CMAKE_BINARY_DIR}/resource-listings/${target}.files)
  file(CONFIGURE OUTPUT ${listing_file} CONTENT "${listing}\n" @ONLY)
  set(${target}_OUTPUTS ${outputs} PARENT_SCOPE)
  set(${target}_LISTING ${listing_file} PARENT_SCOPE)
  set(${target}_PRUNE_SCRIPT ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/VdlPruneFolder.cmake PARENT_SCOPE)
endfunction()
