# The check of the folders' order fails on an upward include (between
# folders, or between the workbook's files), and on an
# include of a private header of the platform from a file not allowed to
# include it: a copy of src/ gets one planted include at a time, and
# check_layers.cmake must fail on it, naming the file and the include. It
# also fails on a header that calls itself private without being listed, and
# on a listed private header that is gone.
#
#   cmake -DSOURCE_DIR=<src> -DWORK_DIR=<scratch folder> -P check_layers_catches.cmake
cmake_minimum_required(VERSION 3.25)
set(check "${CMAKE_CURRENT_LIST_DIR}/check_layers.cmake")

# file, included header: each against the order.
set(plants
  "fields/fields.cpp|workbook/month_workbook.hpp"
  "table/bilan.cpp|workbook/sheet_writer.hpp"
  "workbook/day_sheet.cpp|run/month_files.hpp"
  "fields/calendar.hpp|kinds/sensor_kinds.hpp"
  "kinds/sensor_kinds.cpp|fields/fields.hpp"
  "errors/run_error.cpp|fields/fields.hpp"
  "export/sensors.cpp|stats/day_stats.hpp"
  "stats/day_stats.cpp|table/day_table.hpp"
  "stats/day_loop.cpp|platform/files.hpp"
  "table/csv_report.cpp|run/run.hpp"
  "platform/key_filter.cpp|kinds/sensor_kinds.hpp"
  "platform/console_text.cpp|stats/day_stats.hpp"
  "fields/fields.hpp|platform/console.hpp"
  "table/day_table.cpp|day_table.hpp"
  "run/run.cpp|platform/file_primitives.hpp"
  "export/export_reader.cpp|platform/system.hpp"
  "table/csv_report.cpp|platform/system_console.hpp"
  "run/month_files.hpp|platform/posix_internal.hpp"
  "platform/files.cpp|platform/posix_internal.hpp"
  "platform/posix_console.cpp|platform/windows_internal.hpp"
  "workbook/day_layout.cpp|workbook/day_sheet.hpp"
  "workbook/sheet_writer.hpp|workbook/month_workbook.hpp"
  "workbook/chart_sheet.cpp|workbook/bilan_sheet.hpp"
  "workbook/year_chart_sheet.hpp|workbook/year_workbook.hpp"
  "workbook/sheet_names.hpp|workbook/workbook_layout.hpp"
  "workbook/day_sheet.cpp|workbook/new_sheet.hpp")

execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${SOURCE_DIR} -P ${check}
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the tree itself fails the check:\n${out}")
endif()

# A fresh copy of the tree in WORK_DIR, for one change.
function(fresh_copy)
  file(REMOVE_RECURSE "${WORK_DIR}")
  file(COPY "${SOURCE_DIR}/" DESTINATION "${WORK_DIR}")
endfunction()

# The check must fail on the changed copy, and print `expected` (`what` is the
# change, in the message when it does not).
function(expect_caught what expected)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${WORK_DIR} -P ${check}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(result EQUAL 0)
    message(FATAL_ERROR "${what}: passed the check")
  endif()
  string(FIND "${out}" "${expected}" named)
  if(named EQUAL -1)
    message(FATAL_ERROR "${what}: the check does not name it:\n${out}")
  endif()
endfunction()

foreach(plant IN LISTS plants)
  string(REPLACE "|" ";" parts "${plant}")
  list(GET parts 0 file)
  list(GET parts 1 header)
  fresh_copy()
  file(APPEND "${WORK_DIR}/${file}" "#include \"${header}\"\n")
  expect_caught("${file} including ${header}" "${file}: #include \"${header}\"")
endforeach()

# A header that says it is private, but is not listed; a listed one removed.
set(changes
  "platform/console.hpp|// Between the files of this folder: no other folder includes this.|platform/console.hpp: says"
  "platform/posix_internal.hpp||platform/posix_internal.hpp: listed")
foreach(change IN LISTS changes)
  string(REPLACE "|" ";" parts "${change}")
  list(GET parts 0 file)
  list(GET parts 1 words)
  list(GET parts 2 expected)
  fresh_copy()
  if(words STREQUAL "")
    file(REMOVE "${WORK_DIR}/${file}")
  else()
    file(APPEND "${WORK_DIR}/${file}" "${words}\n")
  endif()
  expect_caught("${file}" "${expected}")
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
list(LENGTH plants count)
message("each of ${count} planted includes, and each changed private header, fails the check")
