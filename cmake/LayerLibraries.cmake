# vdl_layer_libraries(<prefix> TABLE <layers.txt> ROOT <folder> SOURCES ...
#                     [NO_LINK_CHECK])
#
# One static library per layer of a layer table (the format
# scripts/include-layers.py reads: "layers NAME ...", then "PATH LAYER"
# lines, the longest path matching a file wins): <prefix>_<layer>, made of
# the SOURCES (paths under ROOT) that fall in the layer, each linking the
# library of the layer below it (and so every lower one), never one above.
# A source no path places fails the configuration.
#
# Each layer is also linked alone, whole, into a shared library
# <prefix>_<layer>_links_alone with no undefined symbol allowed, against the
# layers below it and what they link: a call from a layer into one above it
# (a function, a class's member or its type information defined there) fails
# the build, naming the symbol, whatever order the linker would have taken
# the libraries in otherwise. NO_LINK_CHECK leaves these out (the sanitizer
# builds: their runtime stays undefined in a shared library until an
# executable brings it).
#
# Sets <prefix>_LAYERS (the layers that have sources, lowest first) in the
# caller's scope. The caller adds include paths, definitions and the lowest
# layer's own links to the libraries.
function(vdl_layer_libraries prefix)
  cmake_parse_arguments(L "NO_LINK_CHECK" "TABLE;ROOT" "SOURCES" ${ARGN})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${L_TABLE})
  file(STRINGS ${L_TABLE} lines)
  set(layers)
  set(paths)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "#.*" "" line "${line}")
    string(STRIP "${line}" line)
    if(line STREQUAL "")
      continue()
    endif()
    if(line STREQUAL "exceptions")
      break()
    endif()
    string(REGEX REPLACE "[ \t]+" ";" words "${line}")
    list(GET words 0 first)
    if(first STREQUAL "layers")
      list(SUBLIST words 1 -1 layers)
    else()
      list(GET words 1 layer)
      list(APPEND paths "${first}=${layer}")
    endif()
  endforeach()
  foreach(layer IN LISTS layers)
    set(sources_${layer})
  endforeach()
  foreach(source IN LISTS L_SOURCES)
    file(RELATIVE_PATH relative ${L_ROOT} ${source})
    string(REGEX REPLACE "\\.[^./]*$" "" stem "${relative}")
    set(best "")
    set(best_layer "")
    foreach(entry IN LISTS paths)
      string(REGEX REPLACE "=.*" "" path "${entry}")
      string(REGEX REPLACE ".*=" "" layer "${entry}")
      string(LENGTH "${path}" length)
      string(LENGTH "${best}" best_length)
      string(FIND "${relative}" "${path}/" at)
      if((stem STREQUAL path OR at EQUAL 0) AND length GREATER best_length)
        set(best "${path}")
        set(best_layer "${layer}")
      endif()
    endforeach()
    if(best_layer STREQUAL "")
      message(FATAL_ERROR "${source}: no path of ${L_TABLE} places it in a layer")
    endif()
    list(APPEND sources_${best_layer} ${source})
  endforeach()

  set(made)
  set(below)
  set(alone_source ${CMAKE_CURRENT_BINARY_DIR}/${prefix}_links_alone.cpp)
  file(CONFIGURE OUTPUT ${alone_source} CONTENT "// A layer linked alone (cmake/LayerLibraries.cmake).\n")
  foreach(layer IN LISTS layers)
    if(NOT sources_${layer})
      continue()
    endif()
    add_library(${prefix}_${layer} STATIC ${sources_${layer}})
    # Linked alone into a shared library below.
    set_target_properties(${prefix}_${layer} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    if(below)
      target_link_libraries(${prefix}_${layer} PUBLIC ${below})
    endif()
    if(NOT L_NO_LINK_CHECK)
      add_library(${prefix}_${layer}_links_alone SHARED ${alone_source})
      target_link_libraries(${prefix}_${layer}_links_alone PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${prefix}_${layer}>")
      # Only the symbols count: no debug information is written.
      target_link_options(${prefix}_${layer}_links_alone PRIVATE -Wl,--no-undefined -Wl,--strip-debug)
    endif()
    set(below ${prefix}_${layer})
    list(APPEND made ${layer})
  endforeach()
  set(${prefix}_LAYERS ${made} PARENT_SCOPE)
endfunction()
