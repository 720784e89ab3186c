#pragma once

// For tests only: the program never arms it. A test makes one call of the
// file primitives fail with the failure it chooses, in process, the way a
// failing disk or another program holding a file would: the Nth call of a
// kind from the moment it is armed. Every call of a primitive passes here
// (files.cpp), whose cost is one count; the reading of an export's lines
// makes none (the reader reads large blocks). Nothing outside the process
// can arm it: there is no environment variable or file that does. The year's
// run reads its exports on several threads: their calls are counted, and
// may be failed, from any of them; a test arms and resets it between runs.
//
// What it cannot reach: the calls that the C runtime and the workbook's
// library make themselves (the library writes its part files and the
// workbook through the C runtime); the strace sweep of the month's files
// fails those.
#include <cstddef>

#include "platform/files.hpp"

namespace resumemois::faults {

// The kinds of call. Check is CheckReplaceable's look at a name; Sync also
// counts the sync of a folder.
enum class TFileCall { Open, Create, Read, Write, Sync, Close, Rename, Remove, Lock, Check, List };
inline constexpr std::size_t FileCallKinds = 11;
inline constexpr TFileCall EveryFileCall[FileCallKinds] = {
    TFileCall::Open, TFileCall::Create, TFileCall::Read,   TFileCall::Write,
    TFileCall::Sync, TFileCall::Close,  TFileCall::Rename, TFileCall::Remove,
    TFileCall::Lock, TFileCall::Check,  TFileCall::List};
const char* NameOf(TFileCall kind);

// Sets every count to zero and disarms the fault.
void Reset();
// The calls of `kind` since the last Reset.
std::size_t CallsOf(TFileCall kind);
// Makes calls `nth` to `nth + times - 1` of `kind` from now on (counted from
// 1) fail with `error` instead of reaching the system; a Close still releases
// its file, as a close that fails does. One fault at a time: arming replaces
// the one before.
void Fail(TFileCall kind, std::size_t nth, const TIoError& error, std::size_t times = 1);
// Whether the armed fault has failed a call yet.
bool HasFailed();
// The pauses before a call is tried again after a failure given here, in
// milliseconds since the last Reset. They are counted and not waited: no
// other program holds the file.
std::size_t PausedMilliseconds();

}  // namespace resumemois::faults
