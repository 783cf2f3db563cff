# cmake -DFOLDER=<dir> -DKEEP=<file>[,<file>...] -P VdlPruneFolder.cmake
#
# Removes every file below FOLDER whose path is not listed in one of the KEEP
# files (comma-separated; one absolute path a line), then the folders left
# empty, so that a staging folder mirrors its sources exactly.
if(NOT FOLDER OR NOT KEEP)
  message(FATAL_ERROR "VdlPruneFolder: FOLDER and KEEP are required")
endif()
string(REPLACE "," ";" keep_files "${KEEP}")
set(keep)
foreach(listing IN LISTS keep_files)
  file(STRINGS "${listing}" listed)
  list(APPEND keep ${listed})
endforeach()
file(GLOB_RECURSE present LIST_DIRECTORIES false "${FOLDER}/*")
foreach(path IN LISTS present)
  list(FIND keep "${path}" index)
  if(index EQUAL -1)
    file(REMOVE "${path}")
  endif()
endforeach()
# Deepest folders first, so a folder emptied by its subfolders goes too.
file(GLOB_RECURSE folders LIST_DIRECTORIES true "${FOLDER}/*")
list(SORT folders ORDER DESCENDING)
foreach(path IN LISTS folders)
  if(IS_DIRECTORY "${path}")
    file(GLOB inside "${path}/*")
    if(NOT inside)
      file(REMOVE_RECURSE "${path}")
    endif()
  endif()
endforeach()
