// The file policies, written once for both systems over the primitives of
// each (file_primitives.hpp): every call enters through one place, which
// refuses a name holding a NUL and passes the fault point; a new file is
// created only where nothing stands any more; a removal or rename that
// another program's hold may refuse for a moment is tried again; a report
// that cannot be replaced by an empty file is emptied where it stands.
#include "platform/files.hpp"

#include <algorithm>
#include <utility>

#include "platform/fault_point.hpp"
#include "platform/file_primitives.hpp"
#include "platform/system.hpp"

namespace resumemois {

using faults::FileCall;

std::string PathIn(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "/" + name;
}

std::string ShownNameOf(const std::string& path) {
  const std::size_t folderEnd = path.find_last_of("/\\");
  return folderEnd == std::string::npos ? path : path.substr(folderEnd + 1);
}

namespace {

// The one entry of every call of a primitive. The system takes a name as cut
// at its first NUL byte, so that it would reach another file: no such name
// reaches it.
IoError Enter(FileCall kind, const std::string& path = {}, const std::string& other = {}) {
  if (path.find('\0') != std::string::npos || other.find('\0') != std::string::npos) {
    return primitive::InvalidName();
  }
  return faults::Arrive(kind);
}

// A call that another program may refuse while it holds the file for a
// moment, tried again for about five seconds: a virus scanner may hold a
// fresh file for more than one. The first waits are short, so that a hold
// of a few milliseconds costs no more.
constexpr unsigned FirstPause = 10;
constexpr unsigned LongestPause = 500;
constexpr unsigned HeldFor = 5000;

template <class Call>
IoError RetriedWhileHeld(Call&& call) {
  unsigned pause = FirstPause;
  for (unsigned waited = 0;; waited += pause, pause = std::min(2 * pause, LongestPause)) {
    const IoError error = call();
    if (!error || waited >= HeldFor || !primitive::MayBeHeldForAMoment(error)) return error;
    if (!faults::TakesPause(pause)) primitive::PauseBeforeRetry(pause);
  }
}

// Closed through a checked call: a Close whose fault is armed still
// releases the file.
IoError CheckedClose(std::intptr_t& handle) {
  const primitive::Handle closing = handle;
  handle = primitive::NoHandle;
  const IoError fault = Enter(FileCall::Close);
  const IoError error = primitive::Close(closing);
  return fault ? fault : error;
}

// Creates the name exclusively, where nothing stands any more.
IoError CreateExclusive(const std::string& path, primitive::Handle& handle) {
  if (const IoError error = Enter(FileCall::Create, path)) return error;
  return primitive::CreateExclusive(path, handle);
}

// Removes whatever an earlier run left at `path` (a file, a symbolic or hard
// link: the link, never its target), then creates the name exclusively, so
// that nothing is ever written through a name that already existed.
IoError CreateNew(const std::string& path, primitive::Handle& handle) {
  if (const IoError removed = RemoveFile(path)) return removed;
  return CreateExclusive(path, handle);
}

// Cuts the file at `path` to no bytes where it stands: only a regular file
// of that one name, never through a link, created empty when none is there.
IoError EmptyInPlace(const std::string& path) {
  primitive::Handle handle = primitive::NoHandle;
  if (const IoError error = RetriedWhileHeld([&] {
        const IoError error = Enter(FileCall::Open, path);
        return error ? error : primitive::OpenInPlace(path, handle);
      })) {
    return error;
  }
  IoError error = Enter(FileCall::Write);
  if (!error) error = primitive::Truncate(handle);
  const IoError closed = CheckedClose(handle);
  return error ? error : closed;
}

}  // namespace

InputFile::~InputFile() {
  if (handle_ != primitive::NoHandle) (void)primitive::Close(handle_);
}

IoError InputFile::Open(const std::string& path) {
  if (const IoError error = Enter(FileCall::Open, path)) return error;
  primitive::Handle handle = primitive::NoHandle;
  if (const IoError error = primitive::OpenForReading(path, handle)) return error;
  handle_ = handle;
  shownName_ = ShownNameOf(path);
  return IoError();
}

bool InputFile::IsSameFile(const std::string& path) const {
  return path.find('\0') == std::string::npos && primitive::NamesOpenFile(handle_, path, true);
}

bool InputFile::IsNamedBy(const std::string& path) const {
  primitive::TFileIdentity named, open;
  return path.find('\0') == std::string::npos && primitive::IdentityAt(path, named) &&
         primitive::IdentityOf(handle_, open) && named.SameFileAs(open);
}

void InputFile::Lock() {
  IoError error = Enter(FileCall::Lock);
  if (!error) error = primitive::Lock(handle_);
  if (error) ThrowFileError(error, shownName_);
}

std::size_t InputFile::Read(char* buffer, std::size_t size) {
  std::size_t got = 0;
  IoError error = Enter(FileCall::Read);
  if (!error) error = primitive::Read(handle_, buffer, size, got);
  if (error) ThrowFileError(error, shownName_);
  return got;
}

void InputFile::Close() {
  if (const IoError error = CheckedClose(handle_)) ThrowFileError(error, shownName_);
}

OutputFile::~OutputFile() {
  if (handle_ != primitive::NoHandle) (void)primitive::Close(handle_);
}

void OutputFile::Fail(const IoError& error) const {
  ThrowFileError(error, shownName_);
}

void OutputFile::CreateNew(const std::string& path, std::string_view shownName) {
  shownName_.assign(shownName);
  // A file at the name that is still held after every try is named itself:
  // the one the user can look for (held by another program, or a hard link
  // to the export that this run holds open).
  if (const IoError removed = RemoveFile(path)) {
    if (primitive::MayBeHeldForAMoment(removed)) ThrowFileError(removed, ShownNameOf(path));
    Fail(removed);
  }
  primitive::Handle handle = primitive::NoHandle;
  if (const IoError error = CreateExclusive(path, handle)) Fail(error);
  handle_ = handle;
  primitive::TFileIdentity created;
  if (primitive::IdentityOf(handle_, created)) {
    identity_[0] = created.Device;
    identity_[1] = created.Number;
  }
}

void OutputFile::Write(std::string_view bytes) {
  IoError error = Enter(FileCall::Write);
  if (!error) error = primitive::Write(handle_, bytes);
  if (error) Fail(error);
}

std::FILE* OutputFile::OpenStream() const {
  std::FILE* stream = nullptr;
  // Counted with the creations: it makes the file's writer, as CreateNew does.
  IoError error = Enter(FileCall::Create);
  if (!error) error = primitive::OpenStream(handle_, stream);
  if (error) Fail(error);
  return stream;
}

bool OutputFile::IsAt(const std::string& path) const {
  if (path.find('\0') != std::string::npos) return false;
  if (handle_ != primitive::NoHandle) return primitive::NamesOpenFile(handle_, path, false);
  primitive::TFileIdentity named;
  return primitive::IdentityAt(path, named) && named.Regular && named.Links == 1 &&
         named.Device == identity_[0] && named.Number == identity_[1];
}

void OutputFile::Sync() {
  IoError error = Enter(FileCall::Sync);
  if (!error) error = primitive::Sync(handle_);
  if (error) Fail(error);
}

void OutputFile::Close() {
  if (const IoError error = CheckedClose(handle_)) Fail(error);
}

IoError RemoveFile(const std::string& path) {
  return RetriedWhileHeld([&] {
    IoError error = Enter(FileCall::Remove, path);
    if (!error) error = primitive::RefusesRemoval(path);
    return error ? error : primitive::Remove(path);
  });
}

IoError RenameOver(const std::string& from, const std::string& to) {
  return RetriedWhileHeld([&] {
    const IoError error = Enter(FileCall::Rename, from, to);
    return error ? error : primitive::Rename(from, to);
  });
}

namespace {

// An empty file created at `temporary` and renamed over `path`, then checked
// to stand there: a link swapped in at the temporary name meanwhile would be
// renamed into place instead (`swapped`).
IoError PlaceEmptyFile(const std::string& temporary, const std::string& path, bool& swapped) {
  primitive::Handle handle = primitive::NoHandle;
  if (const IoError error = CreateNew(temporary, handle)) return error;
  primitive::TFileIdentity created, placed;
  const bool known = primitive::IdentityOf(handle, created);
  if (const IoError error = CheckedClose(handle)) return error;
  if (const IoError error = RenameOver(temporary, path)) return error;
  if (known && primitive::IdentityAt(path, placed) && placed.Regular && placed.Links == 1 &&
      placed.SameFileAs(created)) {
    return IoError();
  }
  swapped = true;
  return IoError(IoErrorKind::AccessDenied);
}

}  // namespace

IoError ReplaceWithEmptyFile(const std::string& temporary, const std::string& path) {
  IoError error;
  for (int tried = 0; tried < 4; ++tried) {
    bool swapped = false;
    error = PlaceEmptyFile(temporary, path, swapped);
    if (!error) return error;
    // Only a link swapped in is tried again: a held file was, already.
    if (!swapped) break;
  }
  // A scanner that holds the fresh empty file past every try, or a failing
  // rename, would leave a complete report beside no workbook: it is emptied
  // where it stands instead; a link put there, removed and the name created
  // empty.
  if (!EmptyInPlace(path)) return IoError();
  primitive::Handle handle = primitive::NoHandle;
  if (CreateNew(path, handle)) return error;
  return CheckedClose(handle);
}

IoError CheckReplaceable(const std::string& path) {
  const IoError error = Enter(FileCall::Check, path);
  return error ? error : primitive::CheckReplaceable(path);
}

IoError FileNamesIn(const std::string& folder, std::vector<std::string>& names) {
  const IoError error = Enter(FileCall::List, folder);
  return error ? error : primitive::ListFolder(folder, names);
}

IoError SyncFolder(const std::string& folder) {
  const IoError error = Enter(FileCall::Sync, folder);
  return error ? error : primitive::SyncFolder(folder);
}

FolderLock::~FolderLock() {
  Release();
}

// Not at the fault point: a folder that cannot be locked leaves the export's
// own lock to serve alone, as a file system without locks does.
void FolderLock::Lock(const std::string& folder) {
  if (handle_ != primitive::NoHandle || folder.find('\0') != std::string::npos) return;
  primitive::Handle handle = primitive::NoHandle;
  if (!primitive::LockFolder(folder, handle)) handle_ = handle;
}

void FolderLock::Release() {
  if (handle_ != primitive::NoHandle)
    (void)primitive::Close(std::exchange(handle_, primitive::NoHandle));
}

}  // namespace resumemois
