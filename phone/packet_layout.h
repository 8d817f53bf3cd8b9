// Where the phone finds and puts things inside packets: the answer codes, the
// fields of the records it sends and takes, the parts of a signed request's
// AuthBlock, and the widths of the numbers on the wire. The header, the
// command codes and the record sizes are the library's and the phone's
// common ones (protocol/wire.h); what only the phone needs is here.
#pragma once

#include "protocol/wire.h"

#include <cstddef>
#include <cstdint>
#include <limits>

namespace wqx::phone {

// The phone answers most requests with the request's code plus one (the
// answer codes that have names follow the rule too: WQX_CMD_RSP_FILE_DELETE
// is WQX_CMD_REQ_FILE_DELETE + 1). The reset is answered with
// WQX_CMD_RSP_WQX_RESET and the write with WQX_CMD_TRANSFER_START instead.
constexpr uint16_t AnswerCode(uint16_t request) { return static_cast<uint16_t>(request + 1); }

// The largest values of the wire's u16 and u32 fields: a count or size that
// does not fit is cut to them (or refused).
constexpr uint64_t kMaxU16 = std::numeric_limits<uint16_t>::max();
constexpr uint64_t kMaxU32 = std::numeric_limits<uint32_t>::max();

// A FileEntry record (141 bytes): the name from byte 0, its zero at 128, the
// u32 at 129 (a file's size; a folder record's name length), and at 133 the
// kind of a listed entry.
constexpr uint32_t kEntryNameField = 0;
constexpr uint32_t kEntryKindField = kFileEntrySizeField + 4;
constexpr uint8_t kEntryKindFile = 0;
constexpr uint8_t kEntryKindFolder = 1;
// A rename carries two records: the present name, then the new one.
constexpr uint32_t kRenameTargetRecord = kFileEntrySize;

// The device information (77 bytes): the buffer length (u32) at 0, the
// solution version (u16) at 5; the rest is zero.
constexpr uint32_t kConfigBufferLengthField = 0;
constexpr uint32_t kConfigSolutionVersionField = 5;

// The buffer information (12 bytes): three u32, the buffer length, Rx, Tx.
constexpr uint32_t kBufferInfoFirstField = 0;
constexpr uint32_t kBufferInfoRxField = 4;
constexpr uint32_t kBufferInfoTxField = 8;

// A signed request: the header, then its AuthBlock of 24 bytes, which holds
// a 12-byte digest, the key spread over 8 bytes and the check value spread
// over 4, each byte one 4-bit group; the payload follows.
constexpr size_t kSignedPrefix = kHeaderSize + kAuthBlockSize;
constexpr size_t kAuthDigestSize = 12;
constexpr size_t kAuthKeyField = kHeaderSize + kAuthDigestSize;
constexpr size_t kAuthKeySize = 8;
constexpr size_t kAuthCheckField = kAuthKeyField + kAuthKeySize;
constexpr size_t kAuthCheckSize = 4;
constexpr uint8_t kAuthGroupMax = 0x0F;
static_assert(kAuthCheckField + kAuthCheckSize == kSignedPrefix, "the AuthBlock's parts fill it");

// An SV2 read block and a write chunk: one marker byte, then the data bytes.
constexpr size_t kMarkerSize = 1;

} // namespace wqx::phone
