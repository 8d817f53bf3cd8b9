// Files moving between the browser and the phone, streamed both ways so
// that memory stays small whatever a file's size.
//
// Up: the browser's bytes go to a temporary file as they arrive, and one
// streamed library write sends them on from that file as they land there,
// so the two halves overlap. Down: the library's read callback hands the
// bytes to a bounded channel, and the server sends them on as the browser
// takes them.
#pragma once

#include "ui/byte_channel.h"
#include "ui/spool_file.h"
#include "ui/transfer_board.h"

#include <cstdint>
#include <string>

namespace wqxui {

// On the worker: writes the `size` bytes of the upload to `remote` on the
// phone with one streamed library write that reads the spool file as it
// fills, showing its progress on the board under `id`; a cancel of `id`
// stops it, as does an upload that ends short or stalls. The phone keeps
// nothing of a write that did not end. Throws CliFailure when it fails.
void SendSpooled(SpoolFile &spool, uint32_t size, const std::string &remote, const std::string &id,
                 TransferBoard &board);

// On the worker: reads `remote` from the phone into the channel, at most
// `size` bytes (the size its folder lists); ends the channel whole or not.
// The read stops when the channel's consumer goes away or `id` is
// cancelled.
void ReadIntoChannel(const std::string &remote, uint64_t size, const std::string &id, ByteChannel &channel,
                     TransferBoard &board);

} // namespace wqxui
