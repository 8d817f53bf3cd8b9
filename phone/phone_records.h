// The records inside the phone's packets, as the phone reads and writes
// them: the lengths of request payloads, the names in FileEntry records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace wqx::phone {

// The payload length a request of this code carries; none for a code the
// phone does not know.
std::optional<uint32_t> RequestPayloadLength(uint16_t cmd);

// The name of a FileEntry request record: its text up to the first zero
// within bytes 0 to 128. None when no zero ends it there.
std::optional<std::string> EntryName(const uint8_t *record);

// The application name of a GET_APP_INFO record: its text up to the first
// zero within the 141 bytes. None when no zero ends it.
std::optional<std::string> AppName(const uint8_t *record);

// Fills a 141-byte record as the phone sends it: the name cut to 128 bytes,
// zero at 128, the size at 129, and at 133 a 1 for a folder (0 for a file).
void FillEntry(uint8_t *record, std::string_view name, uint32_t size, bool isFolder);

} // namespace wqx::phone
