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
#include <functional>
#include <iterator>

#include "platform/files.hpp"

namespace resumemois::faults {

// The kinds of call, each once: CALL(name) for each in turn. Check is
// CheckReplaceable's look at a name; Sync also counts the sync of a folder;
// Stat is a look of a new file's checks (OutputFile::WhatStandsAt, the empty
// report's placing): at the open file itself, or at a name; Space is the
// question of a disk's room after a write failed with a code that a full
// disk may give (Windows only): a failure given there with the kind DiskFull
// is the disk's answer that it has no room left.
// clang-format off
#define RESUMEMOIS_FILE_CALLS(CALL) \
  CALL(Open) CALL(Create) CALL(Read) CALL(Write) CALL(Sync) CALL(Close) \
  CALL(Rename) CALL(Remove) CALL(Lock) CALL(Check) CALL(List) CALL(Stat) CALL(Space)
// clang-format on

#define RESUMEMOIS_FILE_CALL_ENUMERATOR(name) name,
enum class TFileCall { RESUMEMOIS_FILE_CALLS(RESUMEMOIS_FILE_CALL_ENUMERATOR) };
#undef RESUMEMOIS_FILE_CALL_ENUMERATOR

#define RESUMEMOIS_FILE_CALL_VALUE(name) TFileCall::name,
inline constexpr TFileCall EveryFileCall[] = {RESUMEMOIS_FILE_CALLS(RESUMEMOIS_FILE_CALL_VALUE)};
#undef RESUMEMOIS_FILE_CALL_VALUE
inline constexpr std::size_t FileCallKinds = std::size(EveryFileCall);

// The kind's name, as tests show it: "Open" for TFileCall::Open.
constexpr const char* NameOf(TFileCall kind) {
#define RESUMEMOIS_FILE_CALL_NAME(name) #name,
  constexpr const char* names[] = {RESUMEMOIS_FILE_CALLS(RESUMEMOIS_FILE_CALL_NAME)};
#undef RESUMEMOIS_FILE_CALL_NAME
  return names[static_cast<std::size_t>(kind)];
}

// Sets every count to zero and disarms the fault.
void Reset();
// The calls of `kind` since the last Reset.
std::size_t CallsOf(TFileCall kind);
// Makes calls `nth` to `nth + times - 1` of `kind` from now on (counted from
// 1) fail with `error` instead of reaching the system; a Close still releases
// its file, as a close that fails does. One fault at a time: arming replaces
// the one before.
void Fail(TFileCall kind, std::size_t nth, const TIoError& error, std::size_t times = 1);
// Runs `act` when call `nth` of `kind` from now on (counted from 1) arrives,
// before it reaches the system (and before an armed failure is given): a
// test does there what another process would do at that moment, replace a
// file, say. One such act at a time, beside the armed fault; Reset drops it.
// It runs on the thread of the call, which is counted already: Fail with
// `nth` 0 from the act fails that very call (a second failure of one
// moment: the disk asked after the write that failed).
void At(TFileCall kind, std::size_t nth, std::function<void()> act);
// Whether the armed fault has failed a call yet.
bool HasFailed();
// The pauses before a call is tried again after a failure given here, in
// milliseconds since the last Reset. They are counted and not waited: no
// other program holds the file.
std::size_t PausedMilliseconds();

// What files.cpp calls on every call of a primitive. Counts a call of `kind`
// and gives the armed failure when it is this call's.
TIoError Arrive(TFileCall kind);
// Whether the call that just failed was failed here: its pause before the
// next try is then counted instead of waited.
bool TakesPause(unsigned milliseconds);

}  // namespace resumemois::faults
