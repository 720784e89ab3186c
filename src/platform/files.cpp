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

// The folder part of a path, its separator kept; "" for a bare name (the
// current directory).
std::string FolderOfPath(const std::string& path) {
  const std::size_t folderEnd = path.find_last_of("/\\");
  return folderEnd == std::string::npos ? std::string() : path.substr(0, folderEnd + 1);
}

}  // namespace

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

// `mayBeHeld` tells the failures that may come from such a hold; `held`
// says whether the failure given is one.
template <class Call, class MayBeHeld>
TIoError RetriedWhile(Call&& call, MayBeHeld&& mayBeHeld, bool& held) {
  unsigned pause = FirstPause;
  for (unsigned waited = 0;; waited += pause, pause = std::min(2 * pause, LongestPause)) {
    const TIoError error = call();
    held = error && mayBeHeld(error);
    if (!held || waited >= HeldFor) return error;
    if (!faults::TakesPause(pause)) primitive::PauseBeforeRetry(pause);
  }
}

template <class Call>
TIoError RetriedWhileHeld(Call&& call) {
  bool held = false;
  return RetriedWhile(call, primitive::MayBeHeldForAMoment, held);
}

// One try of a removal: a read-only file (Windows) is refused before it.
TIoError RemoveOnce(const std::string& path) {
  TIoError error = Enter(TFileCall::Remove, path);
  if (!error) error = primitive::RefusesRemoval(path);
  return error ? error : primitive::Remove(path);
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

// A look of a new file's checks, at the open file or at a name.
TIoError LookAt(primitive::THandle handle, primitive::TFileIdentity& identity) {
  if (const TIoError error = Enter(TFileCall::Stat)) return error;
  return primitive::IdentityOf(handle, identity);
}

TIoError LookAt(const std::string& path, primitive::TFileIdentity& identity) {
  if (const TIoError error = Enter(TFileCall::Stat, path)) return error;
  return primitive::IdentityAt(path, identity);
}

// What stands at `path`, told against the open file `handle`, created on
// `device`. The number is the open file's own, which no other file can take
// while it is open; the device is the one it was created on, which a rename
// in its folder keeps (wine gives none for a handle whose file was renamed).
TAtName FoundAt(primitive::THandle handle, std::uint64_t device, const std::string& path) {
  primitive::TFileIdentity open, named;
  if (const TIoError error = LookAt(handle, open)) return {TAtName::Unknown, 0, error};
  if (const TIoError error = LookAt(path, named)) {
    if (error.Kind() == TIoErrorKind::FileNotFound) return {TAtName::NoFile, 0, TIoError()};
    return {TAtName::Unknown, 0, error};
  }
  if (named.Link) return {TAtName::Link, 0, TIoError()};
  if (named.Folder) return {TAtName::Folder, 0, TIoError()};
  if (!named.Regular || named.Device != device || named.Number != open.Number) {
    return {TAtName::OtherFile, 0, TIoError()};
  }
  return {TAtName::ThisFile, named.Links, TIoError()};
}

// Creates the name exclusively, where nothing stands any more.
TIoError CreateExclusive(const std::string& path, primitive::THandle& handle) {
  if (const TIoError error = Enter(TFileCall::Create, path)) return error;
  return primitive::CreateExclusive(path, handle);
}

// Removes whatever an earlier run left at `path` (a file, a symbolic or hard
// link: the link, never its target), then creates the name exclusively, so
// that nothing is ever written through a name that already existed. A file
// that another program holds refuses its removal for a while (Windows), or
// lets it be removed and keeps its name until that program closes it (a
// virus scanner that shares the deletion): the creation then meets it still
// there. Both are tried again, the removal and the creation, as a held
// file's removal is; `held` says that the failure given is such a hold, past
// every try.
TIoError RemoveAndCreate(const std::string& path, primitive::THandle& handle, bool& held) {
  bool creating = false;
  return RetriedWhile(
      [&] {
        creating = false;
        if (const TIoError removed = RemoveOnce(path)) return removed;
        creating = true;
        return CreateExclusive(path, handle);
      },
      [&](const TIoError& failure) {
        return creating ? primitive::NameStillStands(path, failure)
                        : primitive::MayBeHeldForAMoment(failure);
      },
      held);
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
  return path.find('\0') == std::string::npos && primitive::NamesOpenFile(handle_, path);
}

bool InputFile::IsNamedBy(const std::string& path) const {
  primitive::TFileIdentity named, open;
  return path.find('\0') == std::string::npos && !primitive::IdentityAt(path, named) &&
         !primitive::IdentityOf(handle_, open) && named.SameFileAs(open);
}

bool InputFile::IsSameFileAs(const InputFile& other) const {
  primitive::TFileIdentity mine, theirs;
  return !primitive::IdentityOf(handle_, mine) && !primitive::IdentityOf(other.handle_, theirs) &&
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
  folder_ = FolderOfPath(path);
  primitive::THandle handle = primitive::NoHandle;
  bool held = false;
  if (const TIoError error = RemoveAndCreate(path, handle, held)) {
    // A file at the name that is still held after every try is named
    // itself: the one the user can look for (held by another program, or a
    // hard link to the export that this run holds open). Its removal refused
    // or its name still standing, another program has it: access denied.
    if (held) ThrowFileError(TIoError(TIoErrorKind::AccessDenied), ShownNameOf(path));
    Fail(error);
  }
  handle_ = handle;
  primitive::TFileIdentity created;
  if (const TIoError error = LookAt(handle_, created)) {
    (void)primitive::Close(std::exchange(handle_, primitive::NoHandle));
    (void)RemoveFile(path);
    Fail(error);
  }
  device_ = created.Device;
}

void OutputFile::Write(std::string_view bytes) {
  TIoError error = Enter(TFileCall::Write);
  if (!error) error = primitive::Write(handle_, bytes);
  if (error && IsCutShortByAFullDisk(error, folder_)) error = TIoError(TIoErrorKind::DiskFull);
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

const char* TAtName::Found() const {
  switch (What) {
    case Link:
      return "a symbolic link";
    case Folder:
      return "a folder";
    case OtherFile:
      return "another file";
    case NoFile:
      return "no file";
    case ThisFile:
    case Unknown:
      break;
  }
  return "";
}

TAtName OutputFile::WhatStandsAt(const std::string& path) const {
  if (path.find('\0') != std::string::npos) return {TAtName::Unknown, 0, primitive::InvalidName()};
  return FoundAt(handle_, device_, path);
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
  return RetriedWhileHeld([&] { return RemoveOnce(path); });
}

TIoError RenameOver(const std::string& from, const std::string& to) {
  return RetriedWhileHeld([&] {
    const TIoError error = Enter(TFileCall::Rename, from, to);
    return error ? error : primitive::Rename(from, to);
  });
}

namespace {

// An empty file created at `temporary`, checked to stand there alone,
// renamed over `path` and checked again there, through its open handle. A
// link swapped in at the temporary name before the rename leaves `path` as
// it was (`swapped`); once the rename is made (`renamed`), whatever then
// stands at `path` is not the run's to change.
TIoError PlaceEmptyFile(const std::string& temporary, const std::string& path, bool& swapped,
                        bool& renamed) {
  primitive::THandle handle = primitive::NoHandle;
  bool held = false;
  if (const TIoError error = RemoveAndCreate(temporary, handle, held)) return error;
  const auto closing = [&](const TIoError& error) {
    const TIoError closed = CheckedClose(handle);
    return error ? error : closed;
  };
  primitive::TFileIdentity identity;
  if (const TIoError error = LookAt(handle, identity)) return closing(error);
  const TAtName created = FoundAt(handle, identity.Device, temporary);
  if (!created.ThisFileAlone()) {
    swapped = created.What != TAtName::Unknown;
    return closing(created.What == TAtName::Unknown ? created.Error
                                                    : TIoError(TIoErrorKind::AccessDenied));
  }
  if (const TIoError error = RenameOver(temporary, path)) return closing(error);
  renamed = true;
  const TAtName placed = FoundAt(handle, identity.Device, path);
  if (placed.What == TAtName::ThisFile) return closing(TIoError());
  return closing(placed.What == TAtName::Unknown ? placed.Error
                                                 : TIoError(TIoErrorKind::AccessDenied));
}

}  // namespace

TIoError ReplaceWithEmptyFile(const std::string& temporary, const std::string& path) {
  TIoError error;
  for (int tried = 0; tried < 4; ++tried) {
    bool swapped = false, renamed = false;
    error = PlaceEmptyFile(temporary, path, swapped, renamed);
    // Renamed into place: the empty report, or another program's file that
    // stood at the temporary name, which stays as it is.
    if (!error || renamed) return error;
    // Only a link swapped in is tried again: a held file was, already.
    if (!swapped) break;
  }
  // A scanner that holds the fresh empty file past every try, or a failing
  // rename, would leave a complete report beside no workbook: it is emptied
  // where it stands instead; a link put there, removed and the name created
  // empty.
  if (!EmptyInPlace(path)) return TIoError();
  primitive::THandle handle = primitive::NoHandle;
  bool held = false;
  if (RemoveAndCreate(path, handle, held)) return error;
  return CheckedClose(handle);
}

TIoError CheckReplaceable(const std::string& path) {
  const TIoError error = Enter(TFileCall::Check, path);
  return error ? error : primitive::CheckReplaceable(path);
}

TIoError CheckStillReplaceable(const std::string& path) {
  return RetriedWhileHeld([&] { return CheckReplaceable(path); });
}

TIoError FileNamesIn(const std::string& folder, std::vector<std::string>& names) {
  const TIoError error = Enter(TFileCall::List, folder);
  return error ? error : primitive::ListFolder(folder, names);
}

TIoError SyncFolder(const std::string& folder) {
  const TIoError error = Enter(TFileCall::Sync, folder);
  return error ? error : primitive::SyncFolder(folder);
}

bool IsCutShortByAFullDisk(const TIoError& writeFailure, const std::string& folder) {
  if (!primitive::MayBeCutShort(writeFailure)) return false;
  // The fault point's failure stands for the disk's answer.
  TIoError room = Enter(TFileCall::Space, folder);
  if (!room) room = primitive::RoomLeftIn(folder);
  return room.Kind() == TIoErrorKind::DiskFull;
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
