// Feeds phone messages through the library's real receive path: a phone on
// the stand-in's sockets sends them, the link's receive thread reads them
// into the receive buffer, and one operation of the client takes them as the
// phone's side of its exchange: a listing (with the listing filter), an SV1
// or SV2 read (with the block splitter) or a write. The sanitizers catch any
// read or write outside what arrived; a call that does not come back within
// its (shortened) limits is a hang that libFuzzer reports (-timeout).
//
// The phone follows the operation's exchange, and the input chooses at each
// step what it answers (the right answer, an error answer, bytes of the
// input, silence, an unplug), the sizes, names and bytes it sends and how it
// cuts them into messages. What the phone sent is known, so the outcome is
// checked against it, and a violation aborts:
//   - a listing that succeeds reports the count the phone sent and holds only
//     its records, in order, each name within its field, the rest zero;
//   - a read that succeeds delivered a prefix of the file's bytes as the
//     stream carried them (an SV2 stream's markers removed, no stopped
//     block), at least the size; the callback's counts add up to what it was
//     handed; the phone got the end packet;
//   - a write that succeeds had each of its chunks answered by the phone, and
//     the phone received the file's bytes, each chunk with its 0x00 marker.
// Bytes of the input sent in place of an answer may hold any answer, so
// after them only the checks that hold for any stream are made. POSIX only.
#include "base/time_limits.h"
#include "efs/usb_wqxefs.h"
#include "protocol/wire.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

[[noreturn]] void Fail(const char *what) {
  std::fprintf(stderr, "receive path: %s\n", what);
  std::abort();
}

void Check(bool holds, const char *what) {
  if (!holds) Fail(what);
}

// The fuzzer's bytes, read front to back; 0 once they are used up.
class TInput {
public:
  TInput(const uint8_t *data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  uint16_t U16() { return static_cast<uint16_t>(Byte() | (Byte() << 8)); }
  bool Empty() const { return at_ >= size_; }
  // n bytes: the input's while it lasts, then a pattern.
  Bytes Take(size_t n) {
    Bytes bytes(n);
    Fill(bytes.data(), n);
    return bytes;
  }
  void Fill(uint8_t *out, size_t n) {
    const size_t own = std::min(n, size_ - std::min(at_, size_));
    if (own > 0) std::memcpy(out, data_ + at_, own);
    at_ += own;
    for (size_t i = own; i < n; ++i) out[i] = static_cast<uint8_t>(i * 7 + 1);
  }

private:
  const uint8_t *data_;
  size_t size_;
  size_t at_ = 0;
};

int Listen(const std::string &path) {
  int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 || listen(fd, 8) != 0)
    Fail("the phone's sockets");
  return fd;
}

// The phone's end of the two pipes: one session at a time.
class TFuzzPhone {
public:
  TFuzzPhone() {
    char folder[] = "/tmp/wqxefs-fuzz-XXXXXX";
    if (mkdtemp(folder) == nullptr) Fail("a temporary folder");
    TheFolder() = folder;
    path_ = std::string(folder) + "/phone";
    listen_[0] = Listen(path_ + "\\10");
    listen_[1] = Listen(path_ + "\\11");
    // The phone lives to the process's end; its folder goes with it.
    std::atexit(RemoveFolder);
  }
  const std::string &DevicePath() const { return path_; }

  void Accept() {
    for (int i = 0; i < 2; ++i) session_[i] = accept4(listen_[i], nullptr, nullptr, SOCK_CLOEXEC);
    host_.clear();
  }
  bool Connected() const { return session_[0] >= 0; }

  // The next n bytes the host wrote. Waits while the operation runs; once
  // it has returned, only what it wrote before is still taken.
  bool TakeHost(size_t n, Bytes &out, const std::atomic<bool> &operationDone) {
    while (host_.size() < n && Connected()) {
      const bool done = operationDone.load();
      pollfd p{session_[1], POLLIN, 0};
      if (::poll(&p, 1, done ? 0 : 1) <= 0) {
        if (done) return false;
        continue;
      }
      uint8_t buffer[1 << 16];
      ssize_t got = ::recv(session_[1], buffer, sizeof buffer, MSG_DONTWAIT);
      if (got <= 0) return false;
      host_.insert(host_.end(), buffer, buffer + got);
    }
    if (host_.size() < n) return false;
    out.assign(host_.begin(), host_.begin() + static_cast<long>(n));
    host_.erase(host_.begin(), host_.begin() + static_cast<long>(n));
    return true;
  }
  void Send(const Bytes &message) { Send(message.data(), message.size()); }
  void Send(const uint8_t *message, size_t length) {
    if (length == 0 || !Connected()) return;
    if (::send(session_[0], message, length, MSG_NOSIGNAL) < 0) Unplug();
  }
  void Unplug() {
    for (int &fd : session_) {
      if (fd >= 0) ::close(fd);
      fd = -1;
    }
  }

private:
  static void RemoveFolder() {
    const std::string &path = TheFolder();
    ::unlink((path + "/phone\\10").c_str());
    ::unlink((path + "/phone\\11").c_str());
    ::rmdir(path.c_str());
  }
  static std::string &TheFolder() {
    static std::string *folder = new std::string;
    return *folder;
  }

  std::string path_;
  int listen_[2] = {-1, -1};
  int session_[2] = {-1, -1};
  Bytes host_; // bytes from the host not yet taken
};

// The longest message the phone sends.
constexpr size_t kPhoneTransferMax = 65536;
// The largest file read, and the most blocks of a read or chunks of a
// write: each is a round trip, and more of them only repeat one path.
constexpr uint32_t kFileMax = 6000;
constexpr uint32_t kBlocksMax = 40;

Bytes Packet(uint16_t cmd, const Bytes &payload = {}) {
  Bytes packet(wqx::kHeaderSize);
  wqx::WriteHeader(packet.data(), wqx::PacketHeader{cmd, static_cast<uint32_t>(payload.size())});
  packet.insert(packet.end(), payload.begin(), payload.end());
  return packet;
}

// What the read and write callbacks were called with.
struct TCall {
  int32_t kind, done, total;
  Bytes data;
};
std::mutex g_callsLock;
std::vector<TCall> g_calls;
int32_t g_running = 0; // kind 1 calls so far, under g_callsLock
std::atomic<int32_t> g_stopAt{-1}; // the kind 1 call (from 1) that asks for a stop
std::atomic<wqx::TUSBWQXEFS *> g_client{nullptr};

void Record(int32_t kind, int32_t done, int32_t total, const uint8_t *data, int32_t length) {
  int32_t running;
  {
    std::lock_guard<std::mutex> hold(g_callsLock);
    g_calls.push_back({kind, done, total, data ? Bytes(data, data + length) : Bytes()});
    running = g_running += kind == 1;
  }
  if (kind == 1 && running == g_stopAt.load()) {
    g_client.load()->ReadFileStop();
    g_client.load()->WriteFileStop();
  }
}
void WQXEFS_CALL OnRead(int32_t kind, int32_t received, int32_t size, const uint8_t *data, int32_t length) {
  Record(kind, received, size, data, length);
}
void WQXEFS_CALL OnWrite(int32_t kind, int32_t written, int32_t total) { Record(kind, written, total, nullptr, 0); }
void WQXEFS_CALL OnList(int32_t kind, int32_t received, int32_t total) { Record(kind, received, total, nullptr, 0); }

// One exchange: the phone's side, run on its own thread against the
// operation on the fuzzer's, and what the checks need of it.
class TExchange {
public:
  TExchange(TFuzzPhone &phone, TInput &input) : phone_(phone), in_(input) {}

  std::atomic<bool> operationDone{false};
  bool tainted = false;   // bytes of the input went out in place of an answer
  bool gotEnd = false;    // the host's end packet came after the stream
  bool awaitedEnd = false; // the phone looked for it

  // How the phone answers a request: the right answer, or otherwise.
  enum class TAnswer { Right, Error, Raw, Silence, Unplug };
  TAnswer Choose() {
    const uint8_t c = in_.Byte();
    if (c < 200) return TAnswer::Right;
    if (c < 215) return TAnswer::Error;
    if (c < 235) return TAnswer::Raw;
    if (c < 245) return TAnswer::Silence;
    return TAnswer::Unplug;
  }

  // The next request of the host; false when none came (or not whole).
  bool HostRequest(uint16_t &cmd, Bytes &payload) {
    Bytes header;
    if (!phone_.TakeHost(wqx::kHeaderSize, header, operationDone)) return false;
    const wqx::PacketHeader h = wqx::ReadHeader(header.data());
    cmd = h.cmd;
    return h.len <= 1024 && phone_.TakeHost(h.len, payload, operationDone);
  }
  bool ExpectRequest(uint16_t cmd) {
    uint16_t got = 0;
    Bytes payload;
    return HostRequest(got, payload) && got == cmd;
  }

  // Answers with `right` or what the input chose instead; true when the
  // right answer went out.
  bool Answer(const Bytes &right) {
    switch (Choose()) {
    case TAnswer::Right:
      SendCut(right);
      return true;
    case TAnswer::Error: phone_.Send(Packet(wqx::WQX_CMD_RSP_ERROR, in_.Take(in_.Byte() % 6))); break;
    case TAnswer::Raw:
      tainted = true;
      phone_.Send(in_.Take(1 + in_.Byte()));
      break;
    case TAnswer::Silence: break;
    case TAnswer::Unplug: phone_.Unplug(); break;
    }
    return false;
  }

  // Sends bytes in messages whose lengths the input chooses, each at most
  // one transfer of the phone's.
  void SendCut(const Bytes &bytes) { SendCut(bytes.data(), bytes.size()); }
  void SendCut(const uint8_t *bytes, size_t length) {
    for (size_t at = 0; at < length && phone_.Connected();) {
      const uint8_t c = in_.Byte();
      size_t n = c < 128 ? length - at : 1 + static_cast<size_t>(c - 128) * 41;
      n = std::min({n, length - at, kPhoneTransferMax});
      phone_.Send(bytes + at, n);
      at += n;
    }
  }

  // After the stream: the host's requests up to its end packet (RESUMEs of
  // blocks the phone sent without waiting come first), or its stop.
  void AwaitEnd() {
    awaitedEnd = true;
    uint16_t cmd = 0;
    Bytes payload;
    while (HostRequest(cmd, payload) && cmd == wqx::WQX_CMD_RESUME) {
    }
    gotEnd = cmd == wqx::WQX_CMD_TRANSFER_END;
    if (cmd == wqx::WQX_CMD_REQ_STOP) Answer(Packet(wqx::WQX_CMD_RSP_STOP));
  }

  TFuzzPhone &phone_;
  TInput &in_;
};

// ---- The listing -------------------------------------------------------

constexpr const char *kFolder = "/d";

struct TListingPhone {
  uint16_t count = 0;
  bool counted = false; // the count went out as the right answer
  bool whole = false;   // every record went out
  Bytes stream;         // the records as sent
};

// Fills a record of the listing (zeros when it comes) from the input.
void ListingRecord(TInput &in, uint8_t *record) {
  static const std::string kFolderText = std::string(kFolder) + "/";
  size_t length = 0;
  const auto put = [&](const std::string &name) {
    length = name.size();
    std::memcpy(record, name.data(), length);
  };
  switch (in.Byte() % 5) {
  case 0: put("."); break;
  case 1: put(".."); break;
  case 2: put(kFolderText); break;
  case 3: // a name that fills the field, without a zero of its own
    std::memset(record, 'a' + in.Byte() % 26, wqx::kFileEntryNameSize);
    length = wqx::kFileEntryNameSize;
    break;
  default: break;
  }
  if (length < 3 || (length < wqx::kFileEntryNameSize && (in.Byte() & 1))) {
    uint8_t tail[24];
    const size_t n = in.Byte() % sizeof tail;
    in.Fill(tail, n);
    std::memcpy(record + length, tail, std::min(n, wqx::kFileEntryNameSize - length));
  }
  in.Fill(record + wqx::kFileEntryNameSize, wqx::kFileEntrySize - wqx::kFileEntryNameSize);
}

void ServeListing(TExchange &x, uint16_t cmd, TListingPhone &listing) {
  if (!x.ExpectRequest(cmd)) return;
  const uint8_t size = x.in_.Byte();
  listing.count = static_cast<uint16_t>(size < 250 ? x.in_.Byte() % 40 : size < 254 ? 1000 + x.in_.Byte() : 65535 - x.in_.Byte());
  Bytes count(2);
  wqx::PutU16(count.data(), listing.count);
  listing.counted = x.Answer(Packet(static_cast<uint16_t>(cmd + 1), count));
  if (!listing.counted || listing.count == 0 || !x.ExpectRequest(wqx::WQX_CMD_TRANSFER_START)) return;
  listing.stream.assign(size_t{listing.count} * wqx::kFileEntrySize, 0);
  for (size_t at = 0; at < listing.stream.size(); at += wqx::kFileEntrySize)
    ListingRecord(x.in_, listing.stream.data() + at);
  // A phone that falls silent partway.
  size_t sent = listing.stream.size();
  if (x.in_.Byte() >= 240) sent = sent * x.in_.Byte() / 256;
  listing.whole = sent == listing.stream.size();
  x.SendCut(listing.stream.data(), sent);
  if (listing.whole) x.AwaitEnd();
}

size_t NameLength(const uint8_t *name) {
  const void *zero = std::memchr(name, 0, wqx::kFileEntryNameSize);
  return zero ? static_cast<size_t>(static_cast<const uint8_t *>(zero) - name) : wqx::kFileEntryNameSize;
}

// A kept entry stands for one record of the stream: the same fields behind
// the name, and a name that is the record's (mode 1) or its end (mode 0 cuts
// the folder text from the front). Each name ends within its field.
bool StandsFor(const FileEntry &entry, const uint8_t *record, uint32_t mode) {
  const auto *bytes = reinterpret_cast<const uint8_t *>(&entry);
  const size_t length = NameLength(bytes);
  if (length == wqx::kFileEntryNameSize && entry.terminator != 0) Fail("a listed name runs past its field");
  const size_t recordLength = NameLength(record);
  if (mode == 1 ? length != recordLength : length == 0 || length > recordLength) return false;
  if (std::memcmp(bytes, record + (recordLength - length), length) != 0) return false;
  const size_t tail = wqx::kFileEntrySize - wqx::kFileEntrySizeField;
  return std::memcmp(bytes + wqx::kFileEntrySizeField, record + wqx::kFileEntrySizeField, tail) == 0;
}

// stored: the entries the listing kept; room: the entries of its table
// that must be zero behind them.
void CheckListing(const FileEntry *table, uint32_t count, uint32_t stored, uint32_t room, uint32_t mode,
                  const TListingPhone &listing, bool tainted) {
  if (table == nullptr || tainted) return;
  Check(listing.counted, "a listing succeeded without the phone's count");
  Check(count == listing.count, "a listing reports a count the phone did not send");
  Check(listing.count == 0 || listing.whole, "a listing succeeded with records missing");
  Check(stored <= std::min(count, room), "a listing kept more records than it had");
  if (mode > 1) Check(stored == 0, "a listing of mode 2 or 3 kept records");
  uint32_t record = 0;
  for (uint32_t i = 0; i < stored; ++i) {
    while (record < count && !StandsFor(table[i], listing.stream.data() + record * wqx::kFileEntrySize, mode)) {
      Check(mode == 0, "a listing of mode 1 left a record out or changed it");
      ++record;
    }
    Check(record < count, "a listing holds an entry the phone did not send");
    ++record;
  }
  const auto *rest = reinterpret_cast<const uint8_t *>(table + stored);
  const size_t restBytes = (room - stored) * sizeof(FileEntry);
  Check(std::all_of(rest, rest + restBytes, [](uint8_t b) { return b == 0; }), "a listing left entries behind its last");
}

// ---- The read ----------------------------------------------------------

struct TReadPhone {
  bool accepted = false; // the request's right answer went out
  uint32_t size = 0;
  Bytes stream; // every byte sent after the go-ahead
};

// An SV1 phone sends the file's bytes as they come; an SV2 phone blocks of a
// marker byte and up to `block` data bytes, and waits for the RESUME after
// each one unless the input says otherwise.
void ServeRead(TExchange &x, bool sv2, uint32_t block, TReadPhone &read) {
  if (!x.ExpectRequest(wqx::WQX_CMD_REQ_FILE_READ)) return;
  read.size = x.in_.U16() % (sv2 ? std::min(kFileMax, kBlocksMax * block + 1) : kFileMax);
  Bytes record(wqx::kFileEntrySize, 0);
  record[0] = '/';
  wqx::PutU32(record.data() + wqx::kFileEntrySizeField, read.size);
  read.accepted = x.Answer(Packet(wqx::WQX_CMD_REQ_FILE_READ + 1, record));
  if (!read.accepted || !x.ExpectRequest(wqx::WQX_CMD_TRANSFER_START)) return;
  // The data: the file's size, or fewer or more bytes.
  uint32_t data = read.size;
  const uint8_t shape = x.in_.Byte();
  if (shape >= 230) data = data * (shape - 230) / 26;
  else if (shape >= 220) data += shape - 219;
  if (!sv2) {
    read.stream = x.in_.Take(data);
    x.SendCut(read.stream);
    x.AwaitEnd();
    return;
  }
  uint32_t sent = 0;
  do {
    const uint32_t n = std::min(block, data - sent);
    const uint8_t m = x.in_.Byte();
    Bytes blockBytes{static_cast<uint8_t>(m < 245 ? 0 : m < 252 ? 0xFF : m)};
    const Bytes payload = x.in_.Take(n);
    blockBytes.insert(blockBytes.end(), payload.begin(), payload.end());
    read.stream.insert(read.stream.end(), blockBytes.begin(), blockBytes.end());
    x.SendCut(blockBytes);
    sent += n;
    if (sent >= data || blockBytes[0] == 0xFF) break;
    // The RESUME, unless the phone goes on without it; a file complete
    // before all was sent is ended meanwhile, a stop asked.
    if (x.in_.Byte() < 32) continue;
    uint16_t cmd = 0;
    Bytes request;
    if (!x.HostRequest(cmd, request)) return;
    if (cmd == wqx::WQX_CMD_TRANSFER_END) {
      x.awaitedEnd = x.gotEnd = true;
      return;
    }
    if (cmd == wqx::WQX_CMD_REQ_STOP) {
      x.Answer(Packet(wqx::WQX_CMD_RSP_STOP));
      return;
    }
  } while (x.phone_.Connected());
  x.AwaitEnd();
}

// The file's data bytes as the phone's stream carries them: all of an SV1
// stream; an SV2 stream cut into blocks of a marker and `block` data bytes,
// up to the first block marked stopped.
Bytes FileBytes(const Bytes &stream, bool sv2, uint32_t block) {
  if (!sv2) return stream;
  Bytes bytes;
  for (size_t at = 0; at < stream.size() && stream[at] != 0xFF; at += block + 1) {
    const size_t end = std::min(stream.size(), at + 1 + block);
    bytes.insert(bytes.end(), stream.begin() + static_cast<long>(at + 1), stream.begin() + static_cast<long>(end));
  }
  return bytes;
}

void CheckRead(const wqx::TUSBWQXEFS &client, bool succeeded, bool sv2, uint32_t block, const TReadPhone &read,
               const TExchange &x) {
  std::vector<TCall> calls;
  {
    std::lock_guard<std::mutex> hold(g_callsLock);
    calls = g_calls;
  }
  // Whatever the stream: the start call first, the running counts add up.
  Check(calls.empty() || (calls[0].kind == 0 && calls[0].total == static_cast<int32_t>(client.ReadEntry.size)),
        "a read's first call is not its start with the size");
  Bytes delivered;
  for (const TCall &c : calls) {
    if (c.kind != 1) continue;
    Check(!c.data.empty(), "a read handed on no bytes");
    delivered.insert(delivered.end(), c.data.begin(), c.data.end());
    Check(c.done == static_cast<int32_t>(delivered.size()), "a read's count is not the bytes handed on");
  }
  if (!succeeded) return;
  Check(!calls.empty() && calls.back().kind == 2, "a read succeeded without its end call");
  Check(calls.back().done == static_cast<int32_t>(delivered.size()), "a read's end count is not the bytes handed on");
  Check(delivered.size() >= client.ReadEntry.size, "a read succeeded short of the size");
  if (x.tainted) return;
  Check(read.accepted && client.ReadEntry.size == read.size, "a read's size is not the phone's");
  const Bytes file = FileBytes(read.stream, sv2, block);
  Check(delivered.size() <= file.size() && std::equal(delivered.begin(), delivered.end(), file.begin()),
        "a read handed on bytes the stream did not carry");
  Check(!x.awaitedEnd || x.gotEnd, "a read succeeded without sending the end");
}

// ---- The write ---------------------------------------------------------

struct TWritePhone {
  bool acknowledged = false; // every answer the write needs went out right
  Bytes received;            // the data bytes of the chunks
};

void ServeWrite(TExchange &x, uint32_t chunk, uint32_t length, TWritePhone &write) {
  if (!x.ExpectRequest(wqx::WQX_CMD_REQ_FILE_WRITE)) return;
  bool right = x.Answer(Packet(wqx::WQX_CMD_TRANSFER_START));
  if (!right) return;
  if (length == 0) {
    write.acknowledged = x.Answer(Packet(wqx::WQX_CMD_TRANSFER_END));
    return;
  }
  while (write.received.size() < length) {
    const size_t n = std::min<size_t>(chunk, length - write.received.size());
    Bytes marker, data;
    if (!x.phone_.TakeHost(1, marker, x.operationDone)) return;
    if (marker[0] == 0xFF) { // the host's stop
      x.Answer(Packet(wqx::WQX_CMD_RSP_STOP));
      return;
    }
    Check(marker[0] == 0x00, "a chunk of the write without its marker");
    if (!x.phone_.TakeHost(n, data, x.operationDone)) return;
    write.received.insert(write.received.end(), data.begin(), data.end());
    const bool last = write.received.size() == length;
    if (!x.Answer(Packet(last ? wqx::WQX_CMD_TRANSFER_END : wqx::WQX_CMD_RESUME))) return;
    write.acknowledged = last;
  }
}

void CheckWrite(bool succeeded, const Bytes &data, const TWritePhone &write, const TExchange &x) {
  if (!succeeded || x.tainted) return;
  Check(write.acknowledged, "a write succeeded without the phone's answers");
  Check(write.received == data, "a write succeeded and the phone has other bytes");
}

// ---- One input ---------------------------------------------------------

struct TEnv {
  TFuzzPhone phone;
  wqx::TUSBWQXEFS client;
  TEnv() {
    // Requests wait 5 to 10 ms, the streams 10 to 60 ms.
    wqx::SetTimeLimitDivisor(1000);
    client.SetReadFileEvent(OnRead);
    client.SetGetFileListEvent(OnList);
    client.SetWriteFileEvent(OnWrite);
    g_client = &client;
  }
};

TEnv &TheEnv() {
  static TEnv *env = new TEnv; // left to the process's end, with its thread
  return *env;
}

// The phone's device as byte 1 describes it: its solution version and its
// chunk lengths (1 to 436 bytes for SV2, 1 to 556 for SV1).
struct TDevice {
  bool sv2;
  uint32_t readBlock, writeChunk;
};

TDevice SetDevice(wqx::TUSBWQXEFS &client, uint8_t device) {
  WQXConfig info{};
  info.SolutionVersion = (device & 1) ? 2 : 1;
  info.BufferLength = 1u + (device >> 4) * 37u;
  client.Config.Set(info);
  const uint32_t rx = 1u + ((device >> 1) & 7) * 61u, tx = 1u + ((device >> 4) & 15) * 29u;
  client.Buffers = BufferInfo{0, rx, tx};
  if (device & 1) return {true, tx, rx};
  return {false, info.BufferLength, info.BufferLength};
}

// A listing the original way (into the library's table of 1024) or, with
// the extension, into a table sized to the count.
const FileEntry *List(wqx::TUSBWQXEFS &client, uint16_t cmd, uint32_t mode, bool extension, uint32_t &count,
                      uint32_t &kept) {
  const bool ui = cmd == wqx::WQX_CMD_REQ_GET_UI_FILE_LIST;
  if (extension) return client.ListFolder(kFolder, ui ? WQXEFSX_LIST_UI : WQXEFSX_LIST_FILES, mode, &count, &kept);
  const FileEntry *table = ui ? client.GetUIFileList(kFolder, &count, mode) : client.GetFileList(kFolder, &count, mode);
  kept = client.FileListTable.Stored;
  return table;
}

void RunListing(TEnv &env, TExchange &x, uint16_t cmd, uint32_t mode, bool extension) {
  TListingPhone listing;
  std::thread phone([&] { ServeListing(x, cmd, listing); });
  uint32_t count = 0, kept = 0;
  const FileEntry *table = List(env.client, cmd, mode, extension, count, kept);
  x.operationDone = true;
  phone.join();
  CheckListing(table, count, kept, extension ? count : 1024, mode, listing, x.tainted);
}

void RunRead(TEnv &env, TExchange &x, const TDevice &d) {
  TReadPhone read;
  std::thread phone([&] { ServeRead(x, d.sv2, d.readBlock, read); });
  const bool succeeded = env.client.ReadFile("/f") != 0;
  x.operationDone = true;
  phone.join();
  CheckRead(env.client, succeeded, d.sv2, d.readBlock, read, x);
}

// The host's source of a write from a source: the file's bytes, until the
// chunk the input chose fails (0: none). It checks that the chunks it is
// asked for come in the file's order, each at most a chunk long.
struct TSource {
  const Bytes &data;
  uint32_t chunk;
  uint32_t failAt;
  uint32_t calls = 0, next = 0;
  bool failed = false;

  static WQXBOOL WQXEFS_CALL Fill(void *context, uint32_t offset, uint8_t *buffer, uint32_t length) {
    auto &self = *static_cast<TSource *>(context);
    Check(offset == self.next && length > 0 && length <= self.chunk && offset + length <= self.data.size(),
          "a write asked its source for bytes out of order or out of bounds");
    self.next += length;
    if (++self.calls == self.failAt) return self.failed = true, 0;
    std::memcpy(buffer, self.data.data() + offset, length);
    return 1;
  }
};

void RunWrite(TEnv &env, TExchange &x, const TDevice &d, bool extension) {
  const Bytes data = x.in_.Take(x.in_.U16() % std::min(kFileMax / 2, kBlocksMax * d.writeChunk + 1));
  TSource source{data, d.writeChunk, x.in_.Byte() % 8u};
  TWritePhone write;
  std::thread phone([&] { ServeWrite(x, d.writeChunk, static_cast<uint32_t>(data.size()), write); });
  const uint32_t size = static_cast<uint32_t>(data.size());
  const bool succeeded = (extension ? env.client.WriteFileFrom("/w", size, TSource::Fill, &source)
                                    : env.client.WriteFile("/w", data.data(), size)) != 0;
  x.operationDone = true;
  phone.join();
  if (source.failed)
    Check(!succeeded && env.client.LastError == EFS_ERR_SOURCE_FAILED, "a write went on past its failed source");
  CheckWrite(succeeded, data, write, x);
}

void RunOne(TEnv &env, uint8_t op, uint8_t device, TInput &in) {
  const TDevice d = SetDevice(env.client, device);
  g_stopAt = (op >> 3) == 0 ? -1 : (op >> 3);
  {
    std::lock_guard<std::mutex> hold(g_callsLock);
    g_calls.clear();
    g_running = 0;
  }
  TExchange x(env.phone, in);
  const bool extension = (op & 4) != 0;
  switch (op % 4) {
  case 0: RunListing(env, x, wqx::WQX_CMD_REQ_GET_FILE_LIST, (device >> 2) & 3, extension); break;
  case 1: RunListing(env, x, wqx::WQX_CMD_REQ_GET_UI_FILE_LIST, (device >> 2) & 3, extension); break;
  case 2: RunRead(env, x, d); break;
  default: RunWrite(env, x, d, extension); break;
  }
}

} // namespace

// Input: byte 0 chooses the operation (bits 0-1), the extension's form of
// a listing or a write (bit 2) and the kind 1 call that asks for a stop
// (bits 3-7, 0 for none); byte 1 the phone; the rest the
// phone's answers, sizes, names, bytes and message lengths. Missing bytes
// are zeros, so that even the empty input runs an exchange.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // Each input has a session of its own: nothing of one reaches the next.
  TEnv &env = TheEnv();
  if (!env.client.Link.Open(env.phone.DevicePath())) Fail("the link does not open");
  env.phone.Accept();
  env.client.PhoneMode = wqx::TRequestEngine::TPhoneMode::Default;
  TInput in(data, size);
  const uint8_t op = in.Byte(), device = in.Byte();
  RunOne(env, op, device, in);
  env.client.Link.Close();
  env.phone.Unplug();
  return 0;
}
