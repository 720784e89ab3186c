#include "workbook/library_session.hpp"

#include <cerrno>
#include <string>

#include "errors/run_error.hpp"
#include "platform/files.hpp"
#include "platform/runtime_files.hpp"

namespace resumemois {

namespace {

[[noreturn]] void OutOfMemory() {
  throw RunError(OutOfMemoryKind, std::string(OutOfMemoryMessage));
}

// While it lives, the library names its temporary part files with the
// target's prefix. An allocation of the library that fails throws the error
// of memory that runs out, through the library (built to let it pass), from
// wherever it happens: most of the library's callers would go on with the
// null pointer. The workbook is then left as it was, unclosed. A failure of
// its files is judged as it happens (TellRuntimeFileFailure).
class LibrarySettings {
 public:
  explicit LibrarySettings(const std::string& partFilePrefix) {
    lxw_set_file_error_handler(&TellRuntimeFileFailure);
    lxw_set_alloc_failure_handler(&OutOfMemory);
    if (lxw_set_tmpfile_prefix(partFilePrefix.c_str()) != LXW_NO_ERROR) {
      OutOfMemory();
    }
  }
  ~LibrarySettings() {
    lxw_set_file_error_handler(nullptr);
    lxw_set_alloc_failure_handler(nullptr);
    lxw_set_tmpfile_prefix(nullptr);
  }
  LibrarySettings(const LibrarySettings&) = delete;
  LibrarySettings& operator=(const LibrarySettings&) = delete;
};

bool IsOutOfMemory(lxw_error error) {
  return error == LXW_ERROR_MEMORY_MALLOC_FAILED;
}

}  // namespace

lxw_error AddSheets(lxw_workbook* workbook, std::span<const std::string_view> names,
                    std::span<lxw_worksheet*> sheets) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    sheets[i] = workbook_add_worksheet(workbook, std::string(names[i]).c_str());
    // In constant-memory mode a sheet creates its part file at once.
    if (sheets[i] == nullptr) {
      return errno == ENOMEM ? LXW_ERROR_MEMORY_MALLOC_FAILED : LXW_ERROR_CREATING_TMPFILE;
    }
  }
  return LXW_NO_ERROR;
}

void SaveWorkbookWith(const TWorkbookTarget& target,
                      const std::function<lxw_error(lxw_workbook*)>& writeSheets) {
  // The library's own temporary files go beside the report: a bare
  // tmpfile() fails on Windows for users who are not administrators.
  std::string temporaryFolder = FolderPath(target.PartsFolder);
  lxw_workbook_options options{};
  options.tmpdir = temporaryFolder.data();
  // Each row goes to a part file once it is complete, instead of every cell
  // being kept in memory until the end: the workbook's memory does not grow
  // with the days. Strings are then stored in their cells, and charts carry
  // no copy of their values (spreadsheets read them from the sheet).
  options.constant_memory = LXW_TRUE;
  // Not opened by name: a link put at the file's name is not written through.
  options.output_stream = target.Stream;

  const LibrarySettings librarySettings(target.PartFilePrefix);
  lxw_error writeError = LXW_NO_ERROR;
  lxw_error closeError = LXW_NO_ERROR;
  std::string writeMessage;
  bool systemOutOfMemory = false;
  std::string systemMessage;
  {
    // The library prints its own lines about the failures that the run
    // reports itself.
    const SilencedStandardError quiet;
    lxw_workbook* workbook = workbook_new_opt(target.Name.c_str(), &options);
    if (workbook == nullptr) OutOfMemory();
    ClearRuntimeFileError();
    writeError = writeSheets(workbook);
    if (writeError == LXW_ERROR_CREATING_TMPFILE) writeMessage = RuntimeFileErrorMessage();
    // A row that failed to reach its part file is told already, and its
    // failure comes out of the close.
    ClearRuntimeErrno();
    closeError = workbook_close(workbook);
    // Memory can also run out in the C runtime or zlib under the library.
    systemOutOfMemory = errno == ENOMEM;
    systemMessage = RuntimeFileErrorMessage();
  }
  if (IsOutOfMemory(writeError) || IsOutOfMemory(closeError) ||
      (closeError != LXW_NO_ERROR && systemOutOfMemory)) {
    OutOfMemory();
  }
  if (!writeMessage.empty()) ThrowFileError(writeMessage, target.Name);
  if (closeError != LXW_NO_ERROR && !systemMessage.empty()) {
    ThrowFileError(systemMessage, target.Name);
  }
  if (writeError != LXW_NO_ERROR || closeError != LXW_NO_ERROR) {
    ThrowFileError(lxw_strerror(writeError != LXW_NO_ERROR ? writeError : closeError), target.Name);
  }
}

}  // namespace resumemois
