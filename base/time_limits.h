// The time limits of requests and transfers, in one table: each limit has a
// name (a request's is the label its trace lines carry) and its nominal
// length. Tests shorten them; nothing else changes them.
#pragma once

#include "base/trace_texts.h"

#include <cstdint>

namespace wqx {

struct TNamedLimit {
  const char *name;
  uint32_t nominalMs;
};

namespace limits {

// The requests: the wait for the answer.
inline constexpr TNamedLimit kDigestKey{texts::kDigestKeyRequest, 10000};
inline constexpr TNamedLimit kReset{texts::kResetRequest, 1000};
inline constexpr TNamedLimit kWqxInfo{texts::kWqxInfoRequest, 5000};
inline constexpr TNamedLimit kBufferInfo{texts::kBufferInfoRequest, 5000};
inline constexpr TNamedLimit kFileRead{texts::kFileReadRequest, 5000};
inline constexpr TNamedLimit kFileWrite{texts::kFileWriteRequest, 5000};
inline constexpr TNamedLimit kFreeMemSize{texts::kFreeMemSizeRequest, 5000};
inline constexpr TNamedLimit kAppInfo{texts::kAppInfoRequest, 5000};
inline constexpr TNamedLimit kFileList{texts::kFileListRequest, 10000};
inline constexpr TNamedLimit kFileDelete{texts::kFileDeleteRequest, 10000};
inline constexpr TNamedLimit kFileRename{texts::kFileRenameRequest, 10000};
inline constexpr TNamedLimit kMakeDir{texts::kMakeDirRequest, 10000};
inline constexpr TNamedLimit kDeleteDir{texts::kDeleteDirRequest, 10000};
inline constexpr TNamedLimit kBatteryLevel{texts::kBatteryLevelRequest, 10000};
inline constexpr TNamedLimit kUserCmd{texts::kUserCmdRequest, 10000};
inline constexpr TNamedLimit kPacketMode{texts::kPacketModeRequest, 10000};
inline constexpr TNamedLimit kPacketModeEnd{texts::kPacketModeEndRequest, 5000};

// The waits of the transfers.
inline constexpr TNamedLimit kListData{"WAIT FILE LIST DATA", 50000};
inline constexpr TNamedLimit kReadData{"WAIT READ DATA", 10000};
inline constexpr TNamedLimit kReadStopAnswer{"WAIT READ STOP ANSWER", 1000};
inline constexpr TNamedLimit kReadStopAll{"WAIT READ STOP ALL", 10000};
inline constexpr TNamedLimit kResumeDone{"WAIT RESUME DONE", 60000};
inline constexpr TNamedLimit kWriteDone{"WAIT WRITE DONE", 30000};
inline constexpr TNamedLimit kWriteStopAnswer{"WAIT WRITE FILE STOP ANSWER", 60000};

// The link's: one pipe write; a stop's wait for a receive callback that runs.
inline constexpr TNamedLimit kPipeWrite{"PIPE WRITE", 60000};
inline constexpr TNamedLimit kCallbackEnd{"WAIT CALLBACK END", 5000};

// The emulator's: the rest of a request whose header has arrived.
inline constexpr TNamedLimit kRequestRest{"PHONE REQUEST REST", 1000};

inline constexpr const TNamedLimit *kAll[] = {
    &kDigestKey,    &kReset,       &kWqxInfo,        &kBufferInfo,    &kFileRead,   &kFileWrite,
    &kFreeMemSize,  &kAppInfo,     &kFileList,       &kFileDelete,    &kFileRename, &kMakeDir,
    &kDeleteDir,    &kBatteryLevel, &kUserCmd,       &kPacketMode,    &kPacketModeEnd,
    &kListData,     &kReadData,    &kReadStopAnswer, &kReadStopAll,   &kResumeDone, &kWriteDone,
    &kWriteStopAnswer, &kPipeWrite, &kCallbackEnd,   &kRequestRest};

} // namespace limits

// The limit in force: the length a test set for its name, otherwise the
// nominal length divided by the divisor (never below 1 ms).
uint32_t TimeLimit(const TNamedLimit &limit);

// For tests: every limit becomes nominal / divisor (1 restores them), so a
// test never sleeps out a real limit of 10, 50 or 60 seconds.
void SetTimeLimitDivisor(uint32_t divisor);

// For tests: the limit of the table named name becomes limitMs and every
// other limit keeps its length, so that only the wait meant to run out is
// shortened. A limitMs of 0 restores it; RestoreTimeLimits restores every
// named limit. False, and nothing set, for a name the table does not hold.
[[nodiscard]] bool SetTimeLimit(const char *name, uint32_t limitMs);
void RestoreTimeLimits();

} // namespace wqx
