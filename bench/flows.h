// The messages each flow puts on the wire, for the raw reference to move the
// same bytes without the protocol.
#pragma once

#include <cstdint>
#include <vector>

namespace wqxbench {

// An SV2 read of size bytes: blocks of one marker byte and up to tx data
// bytes, each one transfer of the phone.
std::vector<uint32_t> Sv2ReadMessages(uint64_t size, uint32_t tx);

// An SV1 read: the file's bytes in the phone's transfers of chunk bytes.
std::vector<uint32_t> Sv1ReadMessages(uint64_t size, uint32_t chunk);

// A write: chunks of one marker byte and up to rx data bytes, in the host's
// writes of at most 65,536 bytes.
std::vector<uint32_t> WriteMessages(uint64_t size, uint32_t rx);

// A listing of count records of 141 bytes in the phone's transfers.
std::vector<uint32_t> ListingMessages(uint32_t count, uint32_t transfer);

} // namespace wqxbench
