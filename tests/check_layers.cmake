# Holds the folders of src/ to their one-way order:
#   run -> workbook -> report -> stats -> export -> kinds, fields -> errors
# A folder includes its own headers and those of the folders after it;
# kinds and fields, side by side, include neither each other. The platform
# is included by the run flow and by the file readers and writers (export,
# report, workbook) only, and itself includes errors only.
#
#   cmake -DSOURCE_DIR=<src> -P check_layers.cmake
#
# Every quoted #include of every .hpp and .cpp is read; one that runs against
# the order, or names no folder of the list, is printed with its file, and
# the script fails.
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "check_layers.cmake: give -DSOURCE_DIR=<the src folder>")
endif()

set(order run workbook report stats export kinds fields errors)
# The rank of each folder: a folder may include those of a lower rank.
set(rank_run 6)
set(rank_workbook 5)
set(rank_report 4)
set(rank_stats 3)
set(rank_export 2)
set(rank_kinds 1)
set(rank_fields 1)
set(rank_errors 0)
set(platform_users run export report workbook)

function(allowed folder included result)
  set(ok FALSE)
  if(folder STREQUAL included)
    set(ok TRUE)
  elseif(folder STREQUAL "platform")
    if(included STREQUAL "errors")
      set(ok TRUE)
    endif()
  elseif(included STREQUAL "platform")
    if(folder IN_LIST platform_users)
      set(ok TRUE)
    endif()
  elseif(DEFINED rank_${folder} AND DEFINED rank_${included})
    if(rank_${included} LESS rank_${folder})
      set(ok TRUE)
    endif()
  endif()
  set(${result} ${ok} PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.hpp" "${SOURCE_DIR}/*.cpp")
list(SORT files)
set(failures 0)
foreach(file IN LISTS files)
  string(REGEX MATCH "^[^/]+" folder "${file}")
  if(NOT DEFINED rank_${folder} AND NOT folder STREQUAL "platform")
    message("${file}: the folder ${folder} has no place in the order of the folders")
    math(EXPR failures "${failures} + 1")
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" header "${line}")
    string(FIND "${header}" "/" slash)
    if(slash EQUAL -1)
      message("${file}: #include \"${header}\" names no folder")
      math(EXPR failures "${failures} + 1")
      continue()
    endif()
    string(SUBSTRING "${header}" 0 ${slash} included)
    allowed("${folder}" "${included}" ok)
    if(NOT ok)
      message("${file}: #include \"${header}\" runs against the order of the folders "
              "(run -> workbook -> report -> stats -> export -> kinds, fields -> errors; "
              "platform for run, export, report and workbook, using errors only)")
      math(EXPR failures "${failures} + 1")
    endif()
  endforeach()
endforeach()

list(LENGTH files count)
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} include(s) against the order of the folders")
endif()
message("the includes of ${count} files follow the order of the folders")
