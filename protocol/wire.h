// The wire format shared by the library and the phone: the packet header,
// the command codes and little-endian access to unaligned fields.
#pragma once

#include <cstdint>

namespace wqx {

// Every packet starts with a 6-byte header: cmd (u16) then len (u32), both
// little-endian. len counts the payload only, never the 24-byte AuthBlock.
struct PacketHeader {
  uint16_t cmd = 0;
  uint32_t len = 0;
};

constexpr uint32_t kHeaderSize = 6;
constexpr uint32_t kAuthBlockSize = 24;
constexpr uint32_t kFileEntrySize = 141;
constexpr uint32_t kFileEntryNameSize = 128;
constexpr uint32_t kFileEntrySizeField = 129;
constexpr uint32_t kWQXConfigSize = 77;
constexpr uint32_t kBufferInfoSize = 12;
constexpr uint32_t kUserCmdSize = 44;

// Command codes.
enum : uint16_t {
  WQX_CMD_RSP_ERROR = 0,
  WQX_CMD_RSP_WQX_RESET = 1,
  WQX_CMD_REQ_SET_DEFAULT_MODE = 2,
  WQX_CMD_REQ_WQX_RESET = 5,
  WQX_CMD_REQ_GET_WQX_INFO = 7,
  WQX_CMD_REQ_GET_APP_INFO = 11,
  WQX_CMD_RSP_GET_APP_INFO = 12,
  WQX_CMD_REQ_GET_DIGEST_KEY = 13,
  WQX_CMD_RSP_GET_DIGEST_KEY = 14,
  WQX_CMD_REQ_GET_BUFFER_INFO = 15,
  WQX_CMD_REQ_CHANGE_PKT_MODE = 20,
  WQX_CMD_REQ_FILE_READ = 32,
  WQX_CMD_REQ_FILE_WRITE = 34,
  WQX_CMD_REQ_GET_FILE_LIST = 36,
  WQX_CMD_REQ_FILE_DELETE = 38,
  WQX_CMD_RSP_FILE_DELETE = 39,
  WQX_CMD_REQ_FILE_RENAME = 40,
  WQX_CMD_RSP_FILE_RENAME = 41,
  WQX_CMD_REQ_GET_FREE_MEM_SIZE = 42,
  WQX_CMD_REQ_STOP = 44,
  WQX_CMD_RSP_STOP = 45,
  WQX_CMD_REQ_BATT_REVEL = 51,
  WQX_CMD_REQ_MAKE_DIR = 53,
  WQX_CMD_REQ_DELETE_DIR = 55,
  WQX_CMD_REQ_GET_UI_FILE_LIST = 57,
  WQX_CMD_TRANSFER_START = 256,
  WQX_CMD_TRANSFER_END = 257,
  WQX_REQ_USER_CMD = 344,
  WQX_CMD_RESUME = 513,
};

// Marker bytes of the streamed flows.
constexpr uint8_t kChunkMarkerData = 0x00; // a write chunk; an SV2 read block
constexpr uint8_t kChunkMarkerStop = 0xFF; // the write's stop; the phone's stop of a read

inline uint16_t GetU16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

inline uint32_t GetU32(const uint8_t *p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline void PutU16(uint8_t *p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

inline void PutU32(uint8_t *p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

inline PacketHeader ReadHeader(const uint8_t *p) { return PacketHeader{GetU16(p), GetU32(p + 2)}; }

inline void WriteHeader(uint8_t *p, PacketHeader h) {
  PutU16(p, h.cmd);
  PutU32(p + 2, h.len);
}

} // namespace wqx
