# Holds the folders of src/ to their one-way order:
#   run -> workbook -> table -> stats -> export -> kinds, fields -> errors
# A folder includes its own headers and those of the folders after it;
# kinds and fields, side by side, include neither each other. The platform
# is included by the run flow and by the file readers and writers (export,
# table, workbook) only, and itself includes errors and fields (pure
# conversions) only.
#
# A few headers of the platform are private: each is included only by the
# files named beside it below, and by no other folder of src/. Each says so
# in its comment, with the words "no other folder includes this" or "no other
# file includes this"; a header with those words that is not listed here
# fails, as does a listed one that is gone. The tests (tests/, outside src/)
# are not read: a white-box test may include a private header.
#
# Inside src/workbook/ the files have an order of their own, so that no two
# of them include each other, even through others: a file (its header and
# its source) includes the headers of files of a lower rank only.
#   7 the month's and the year's workbooks
#   6 the year's charts (over the months' sheet and the month's charts)
#   5 the sheets
#   4 the bilans' formulas over the day sheet
#   3 the day sheet's layout, the pages' starts, the library session
#   2 the sheet writer
#   1 the print layout, the sheets' names, the workbook's target
#
#   cmake -DSOURCE_DIR=<src> -P check_layers.cmake
#
# Every quoted #include of every .hpp and .cpp is read; one that runs against
# the order, names no folder of the list, or reaches a private header from a
# file not allowed to include it, is printed with its file, and the script
# fails.
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "check_layers.cmake: give -DSOURCE_DIR=<the src folder>")
endif()

set(order run workbook table stats export kinds fields errors)
# The rank of each folder: a folder may include those of a lower rank.
set(rank_run 6)
set(rank_workbook 5)
set(rank_table 4)
set(rank_stats 3)
set(rank_export 2)
set(rank_kinds 1)
set(rank_fields 1)
set(rank_errors 0)
set(platform_users run export table workbook)
set(workbook_files
  "month_workbook|7" "year_workbook|7"
  "year_chart_sheet|6"
  "day_sheet|5" "chart_sheet|5" "bilan_sheet|5" "year_month_sheet|5"
  "bilan_formulas|4"
  "day_layout|3" "page_starts|3" "library_session|3"
  "sheet_writer|2"
  "workbook_layout|1" "sheet_names|1" "workbook_target|1")
foreach(entry IN LISTS workbook_files)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 stem)
  list(GET parts 1 rank)
  set(file_rank_${stem} ${rank})
endforeach()

# The name of `path` ("workbook/day_sheet.cpp") without its folder and suffix.
function(file_stem path result)
  string(REGEX REPLACE "^.*/([^/.]+)[.][^/]*$" "\\1" stem "${path}")
  set(${result} "${stem}" PARENT_SCOPE)
endfunction()
# A private header, and the start of the path of each file allowed to
# include it.
set(private_headers
  "platform/file_primitives.hpp|platform/"
  "platform/system.hpp|platform/"
  "platform/system_console.hpp|platform/"
  "platform/posix_internal.hpp|platform/posix_"
  "platform/windows_internal.hpp|platform/windows_")

# Sets `result` to TRUE when `header` is private and `file` may not include it.
function(refused_private file header result)
  set(refused FALSE)
  foreach(entry IN LISTS private_headers)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 private)
    list(GET parts 1 users)
    if(header STREQUAL private)
      string(LENGTH "${users}" length)
      string(SUBSTRING "${file}" 0 ${length} start)
      if(NOT start STREQUAL users)
        set(refused TRUE)
      endif()
    endif()
  endforeach()
  set(${result} ${refused} PARENT_SCOPE)
endfunction()

function(allowed folder included result)
  set(ok FALSE)
  if(folder STREQUAL included)
    set(ok TRUE)
  elseif(folder STREQUAL "platform")
    if(included STREQUAL "errors" OR included STREQUAL "fields")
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
set(listed_private "")
foreach(entry IN LISTS private_headers)
  string(REGEX MATCH "^[^|]+" private "${entry}")
  list(APPEND listed_private "${private}")
  if(NOT EXISTS "${SOURCE_DIR}/${private}")
    message("${private}: listed as a private header, but there is no such file")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
foreach(file IN LISTS files)
  if(file MATCHES "[.]hpp$" AND NOT file IN_LIST listed_private)
    file(STRINGS "${SOURCE_DIR}/${file}" private_words REGEX "no other (folder|file) includes this")
    if(private_words)
      message("${file}: says that no other folder or file includes it, but is not a listed private header")
      math(EXPR failures "${failures} + 1")
    endif()
  endif()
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
              "(run -> workbook -> table -> stats -> export -> kinds, fields -> errors; "
              "platform for run, export, table and workbook, using errors and fields only)")
      math(EXPR failures "${failures} + 1")
      continue()
    endif()
    if(folder STREQUAL "workbook" AND included STREQUAL "workbook")
      file_stem("${file}" own)
      file_stem("${header}" other)
      if(NOT own STREQUAL other)
        if(NOT DEFINED file_rank_${own} OR NOT DEFINED file_rank_${other})
          message("${file}: #include \"${header}\": a file with no place in the order of "
                  "the workbook's files")
          math(EXPR failures "${failures} + 1")
        elseif(NOT file_rank_${other} LESS file_rank_${own})
          message("${file}: #include \"${header}\" runs against the order of the workbook's files")
          math(EXPR failures "${failures} + 1")
        endif()
      endif()
    endif()
    refused_private("${file}" "${header}" refused)
    if(refused)
      message("${file}: #include \"${header}\" is a private header of the platform, "
              "which this file may not include")
      math(EXPR failures "${failures} + 1")
    endif()
  endforeach()
endforeach()

list(LENGTH files count)
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} failure(s) of the order of the folders or of its private headers")
endif()
message("the includes of ${count} files follow the order of the folders and its private headers")
