// The listing: the count answer, then after the host's go-ahead the records
// as bare bytes, "." and ".." first, each named as the folder text was
// requested, "/" and the entry's name.
#include "protocol/device_errors.h"
#include "phone/folder_errors.h"
#include "phone/packet_layout.h"
#include "phone/phone_agent.h"
#include "phone/phone_records.h"

#include <algorithm>

namespace wqx::phone {
namespace {

// The count answer is a u16, "." and ".." included.
constexpr size_t kMaxListingCount = kMaxU16;

} // namespace

void PhoneAgent::ServeListing(const Request &request) {
  std::optional<PathParts> path = TakePath(request.payload.data());
  if (!path) return;
  std::vector<FolderEntry> entries;
  if (FolderStatus status = folder_.List(*path, &entries); status != FolderStatus::Ok)
    return AnswerError(DeviceCodeFor(status));
  size_t count = entries.size() + 2;
  if (count > kMaxListingCount) return AnswerError(PHONE_ERR_TOO_LARGE);

  const std::string prefix = *EntryName(request.payload.data()) + "/";
  std::vector<uint8_t> records(count * kFileEntrySize);
  FillEntry(&records[0], prefix + ".", 0, true);
  FillEntry(&records[kFileEntrySize], prefix + "..", 0, true);
  for (size_t i = 0; i < entries.size(); ++i) {
    const FolderEntry &entry = entries[i];
    FillEntry(&records[(i + 2) * kFileEntrySize], prefix + entry.name,
              static_cast<uint32_t>(std::min(entry.size, kMaxU32)), entry.isFolder);
  }
  uint8_t countBytes[2];
  PutU16(countBytes, static_cast<uint16_t>(count));
  Answer(AnswerCode(request.Cmd()), countBytes, sizeof countBytes);

  Request next;
  if (!AwaitFlowPacket(&next)) return;
  if (next.Cmd() != WQX_CMD_TRANSFER_START) {
    pending_ = next;
    return;
  }
  faults_.AtStep(step::kListingRecords);
  out_.SendStream(records.data(), records.size(), options_.listingPiece);
  if (AwaitFlowPacket(&next) && next.Cmd() != WQX_CMD_TRANSFER_END) pending_ = next;
}

} // namespace wqx::phone
