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

using faults::TFileCall;

std::string PathIn(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "/" + name;
}

std::string FolderPath(const std::string& folder) {
  return folder.empty() ? std::string(".") : folder;
}

std::string ShownNameOf(const std::string& path) {
  const std::size_t folderEnd = path.find_last_of("/\\");
  return folderEnd == std::string::npos ? path : path.substr(folderEnd + 1);
}

namespace {

// The one entry of every call of a primitive. The system takes a name as cut
// at its first NUL byte, so that it would reach another file: no such name
// reaches it.
TIoError Enter(TFileCall kind, const std::string& path = {}, const std::string& other = {}) {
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
TIoError RetriedWhileHeld(Call&& call) {
  unsigned pause = FirstPause;
  for (unsigned waited = 0;; waited += pause, pause = std::min(2 * pause, LongestPause)) {
    const TIoError error = call();
    if (!error || waited >= HeldFor || !primitive::MayBeHeldForAMoment(error)) return error;
    if (!faults::TakesPause(pause)) primitive::PauseBeforeRetry(pause);
  }
}

// Closed through a checked call: a Close whose fault is armed still
// releases the file.
TIoError CheckedClose(std::intptr_t& handle) {
  const primitive::THandle closing = handle;
  handle = primitive::NoHandle;
  const TIoError fault = Enter(TFileCall::Close);
  const TIoError error = primitive::Close(closing);
  return fault ? fault : error;
}

// Creates the name exclusively, where nothing stands any more.
TIoError CreateExclusive(const std::string& path, primitive::THandle& handle) {
  if (const TIoError error = Enter(TFileCall::Create, path)) return error;
  return primitive::CreateExclusive(path, handle);
}

// Removes whatever an earlier run left at `path` (a file, a symbolic or hard
// link: the link, never its target), then creates the name exclusively, so
// that nothing is ever written through a name that already existed.
TIoError CreateNew(const std::string& path, primitive::THandle& handle) {
  if (const TIoError removed = RemoveFile(path)) return removed;
  return CreateExclusive(path, handle);
}

// Cuts the file at `path` to no bytes where it stands: only a regular file
// of that one name, never through a link, created empty when none is there.
TIoError EmptyInPlace(const std::string& path) {
  primitive::THandle handle = primitive::NoHandle;
  const TIoError opened = RetriedWhileHeld([&] {
    const TIoError fault = Enter(TFileCall::Open, path);
    return fault ? fault : primitive::OpenInPlace(path, handle);
  });
  if (opened) return opened;
  TIoError error = Enter(TFileCall::Write);
  if (!error) error = primitive::Truncate(handle);
  const TIoError closed = CheckedClose(handle);
  return error ? error : closed;
}

}  // namespace

InputFile::~InputFile() {
  if (handle_ != primitive::NoHandle) (void)primitive::Close(handle_);
}

TIoError InputFile::Open(const std::string& path) {
  if (const TIoError error = Enter(TFileCall::Open, path)) return error;
  primitive::THandle handle = primitive::NoHandle;
  if (const TIoError error = primitive::OpenForReading(path, handle)) return error;
  handle_ = handle;
  shownName_ = ShownNameOf(path);
  return TIoError();
}

bool InputFile::IsSameFile(const std::string& path) const {
  return path.find('\0') == std::string::npos && primitive::NamesOpenFile(handle_, path, true);
}

bool InputFile::IsNamedBy(const std::string& path) const {
  primitive::TFileIdentity named, open;
  return path.find('\0') == std::string::npos && primitive::IdentityAt(path, named) &&
         primitive::IdentityOf(handle_, open) && named.SameFileAs(open);
}

bool InputFile::IsSameFileAs(const InputFile& other) const {
  primitive::TFileIdentity mine, theirs;
  return primitive::IdentityOf(handle_, mine) && primitive::IdentityOf(other.handle_, theirs) &&
         mine.SameFileAs(theirs);
}

void InputFile::Lock() {
  TIoError error = Enter(TFileCall::Lock);
  if (!error) error = primitive::Lock(handle_);
  if (error) ThrowFileError(error, shownName_);
}

std::size_t InputFile::Read(char* buffer, std::size_t size) {
  std::size_t got = 0;
  TIoError error = Enter(TFileCall::Read);
  if (!error) error = primitive::Read(handle_, buffer, size, got);
  if (error) ThrowFileError(error, shownName_);
  return got;
}

void InputFile::Close() {
  if (const TIoError error = CheckedClose(handle_)) ThrowFileError(error, shownName_);
}

OutputFile::~OutputFile() {
  if (handle_ != primitive::NoHandle) (void)primitive::Close(handle_);
}

void OutputFile::Fail(const TIoError& error) const {
  ThrowFileError(error, shownName_);
}

void OutputFile::CreateNew(const std::string& path, std::string_view shownName) {
  shownName_.assign(shownName);
  // A file at the name that is still held after every try is named itself:
  // the one the user can look for (held by another program, or a hard link
  // to the export that this run holds open).
  if (const TIoError removed = RemoveFile(path)) {
    if (primitive::MayBeHeldForAMoment(removed)) ThrowFileError(removed, ShownNameOf(path));
    Fail(removed);
  }
  primitive::THandle handle = primitive::NoHandle;
  if (const TIoError error = CreateExclusive(path, handle)) Fail(error);
  handle_ = handle;
  primitive::TFileIdentity created;
  if (primitive::IdentityOf(handle_, created)) {
    identity_[0] = created.Device;
    identity_[1] = created.Number;
  }
}

void OutputFile::Write(std::string_view bytes) {
  TIoError error = Enter(TFileCall::Write);
  if (!error) error = primitive::Write(handle_, bytes);
  if (error) Fail(error);
}

std::FILE* OutputFile::OpenStream() const {
  std::FILE* stream = nullptr;
  // Counted with the creations: it makes the file's writer, as CreateNew does.
  TIoError error = Enter(TFileCall::Create);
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
  TIoError error = Enter(TFileCall::Sync);
  if (!error) error = primitive::Sync(handle_);
  if (error) Fail(error);
}

void OutputFile::Close() {
  if (const TIoError error = CheckedClose(handle_)) Fail(error);
}

TIoError RemoveFile(const std::string& path) {
  return RetriedWhileHeld([&] {
    TIoError error = Enter(TFileCall::Remove, path);
    if (!error) error = primitive::RefusesRemoval(path);
    return error ? error : primitive::Remove(path);
  });
}

TIoError RenameOver(const std::string& from, const std::string& to) {
  return RetriedWhileHeld([&] {
    const TIoError error = Enter(TFileCall::Rename, from, to);
    return error ? error : primitive::Rename(from, to);
  });
}

namespace {

// An empty file created at `temporary` and renamed over `path`, then checked
// to stand there: a link swapped in at the temporary name meanwhile would be
// renamed into place instead (`swapped`).
TIoError PlaceEmptyFile(const std::string& temporary, const std::string& path, bool& swapped) {
  primitive::THandle handle = primitive::NoHandle;
  if (const TIoError error = CreateNew(temporary, handle)) return error;
  primitive::TFileIdentity created, placed;
  const bool known = primitive::IdentityOf(handle, created);
  if (const TIoError error = CheckedClose(handle)) return error;
  if (const TIoError error = RenameOver(temporary, path)) return error;
  if (known && primitive::IdentityAt(path, placed) && placed.Regular && placed.Links == 1 &&
      placed.SameFileAs(created)) {
    return TIoError();
  }
  swapped = true;
  return TIoError(TIoErrorKind::AccessDenied);
}

}  // namespace

TIoError ReplaceWithEmptyFile(const std::string& temporary, const std::string& path) {
  TIoError error;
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
  if (!EmptyInPlace(path)) return TIoError();
  primitive::THandle handle = primitive::NoHandle;
  if (CreateNew(path, handle)) return error;
  return CheckedClose(handle);
}

TIoError CheckReplaceable(const std::string& path) {
  const TIoError error = Enter(TFileCall::Check, path);
  return error ? error : primitive::CheckReplaceable(path);
}

TIoError FileNamesIn(const std::string& folder, std::vector<std::string>& names) {
  const TIoError error = Enter(TFileCall::List, folder);
  return error ? error : primitive::ListFolder(folder, names);
}

TIoError SyncFolder(const std::string& folder) {
  const TIoError error = Enter(TFileCall::Sync, folder);
  return error ? error : primitive::SyncFolder(folder);
}

FolderLock::~FolderLock() {
  Release();
}

// Not at the fault point: a folder that cannot be locked leaves the export's
// own lock to serve alone, as a file system without locks does.
void FolderLock::Lock(const std::string& folder) {
  if (handle_ != primitive::NoHandle || folder.find('\0') != std::string::npos) return;
  primitive::THandle handle = primitive::NoHandle;
  if (!primitive::LockFolder(folder, handle)) handle_ = handle;
}

void FolderLock::Release() {
  if (handle_ != primitive::NoHandle)
    (void)primitive::Close(std::exchange(handle_, primitive::NoHandle));
}

}  // namespace resumemois
