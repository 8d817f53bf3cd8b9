/*
 * Moves messages of given sizes between a host end and a phone end, so that a flow's bytes can be
 * timed without its protocol. RawLink makes the connections and owns the phone's thread; each flow
 * class gives that thread a loop in its constructor, and its Run plays the host's half of one
 * exchange. Streams count bytes, not messages, so both ends must agree on the totals. When the
 * link ends, the phone's loop returns and the host's half throws.
 */
#include "bench/raw_transport.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <utility>

namespace wqxbench {
namespace {

constexpr uint32_t kReceiveSize = wqx::kPhoneTransferMax; // the largest message of the phone

// Receives messages until total bytes came; buffer has room for the largest.
void ReceiveExactly(SeqPacketSocket &socket, uint8_t *buffer, uint64_t total) {
  for (uint64_t got = 0; got < total;) {
    int64_t n = socket.Receive(buffer, kReceiveSize);
    if (n <= 0) throw std::runtime_error("raw link ended early");
    got += static_cast<uint64_t>(n);
  }
}

} // namespace

// A total of 150,000 in chunks of 65,536 gives 65,536, 65,536 and 18,928; a total of 0 gives no
// messages. chunk must be above 0, or left never shrinks.
std::vector<uint32_t> Chunked(uint64_t total, uint32_t chunk) {
  std::vector<uint32_t> sizes;
  for (uint64_t left = total; left > 0;) {
    uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(left, chunk));
    sizes.push_back(n);
    left -= n;
  }
  return sizes;
}

std::vector<uint32_t> AsHostWrites(const std::vector<uint32_t> &pieces) {
  std::vector<uint32_t> messages;
  for (uint32_t piece : pieces) {
    // Each piece is cut by itself, so no message spans two pieces: 70,000 and 6 become 65,536,
    // 4,464 and 6.
    std::vector<uint32_t> part = Chunked(piece, kHostWriteMax);
    messages.insert(messages.end(), part.begin(), part.end());
  }
  return messages;
}

uint64_t TotalOf(const std::vector<uint32_t> &sizes) {
  uint64_t total = 0;
  for (uint32_t n : sizes) total += n;
  return total;
}

RawLink::RawLink(const std::string &deviceFolder) {
  std::string error;
  publication_ = wqx::PublishPhone(deviceFolder, "raw", &error);
  if (!publication_) throw std::runtime_error("cannot publish the raw phone: " + error);
  // Accept runs on a thread of its own while this one makes the two connections. session_ is read
  // here only after the join, so it needs no lock.
  std::thread accepting([this] { session_ = publication_->Accept(); });
  try {
    hostIn = SeqPacketSocket::Connect(publication_->DevicePath() + "\\10");
    hostOut = SeqPacketSocket::Connect(publication_->DevicePath() + "\\11");
  } catch (...) {
    // Destroying a joinable std::thread terminates the program, so it is joined before the
    // exception leaves; Cancel goes first so that the join does not wait for connections that will
    // not come.
    publication_->Cancel();
    accepting.join();
    throw;
  }
  accepting.join();
  if (!session_) throw std::runtime_error("the raw phone took no session");
}

RawLink::~RawLink() {
  // The phone's thread may be blocked in PhoneReceive, so the sockets are shut down before the
  // join; session_, which that thread uses, goes only after it.
  hostOut.Shutdown();
  hostIn.Shutdown();
  publication_->Cancel();
  if (phone_.joinable()) phone_.join();
  session_.reset();
}

bool RawLink::PhoneSend(const uint8_t *data, uint32_t count) { return session_->Send(data, count); }

int32_t RawLink::PhoneReceive(std::vector<uint8_t> &buffer) {
  int32_t got = session_->Receive(buffer.data(), static_cast<uint32_t>(buffer.size()), -1);
  return got > 0 ? got : -1;
}

// link_ is the last member and so the first destroyed: its destructor joins the phone's thread
// while the vectors that thread reads still exist. sizes must not be empty, as max_element is
// dereferenced.
RawStreamToHost::RawStreamToHost(const std::string &deviceFolder, std::vector<uint32_t> sizes)
    : sizes_(std::move(sizes)), total_(TotalOf(sizes_)), buffer_(kReceiveSize), link_(deviceFolder) {
  uint32_t largest = *std::max_element(sizes_.begin(), sizes_.end());
  link_.RunPhone([this, largest] {
    std::vector<uint8_t> data(largest, 0x5A);
    std::vector<uint8_t> ask(wqx::kHostMessageMax);
    while (link_.PhoneReceive(ask) > 0)
      for (uint32_t n : sizes_)
        if (!link_.PhoneSend(data.data(), n)) return;
  });
}

void RawStreamToHost::Run() {
  uint8_t ask[6] = {};
  if (!link_.hostOut.Send(ask, sizeof(ask))) throw std::runtime_error("raw link ended");
  ReceiveExactly(link_.hostIn, buffer_.data(), total_);
}

RawStreamToPhone::RawStreamToPhone(const std::string &deviceFolder, std::vector<uint32_t> sizes)
    : sizes_(std::move(sizes)), total_(TotalOf(sizes_)), link_(deviceFolder) {
  // Run both sends from this buffer and receives the phone's word into it, so it must fit the
  // larger of the two.
  buffer_.assign(std::max<size_t>(kReceiveSize, *std::max_element(sizes_.begin(), sizes_.end())), 0x5A);
  link_.RunPhone([this] {
    std::vector<uint8_t> in(wqx::kHostMessageMax);
    uint8_t done[6] = {};
    for (;;) {
      for (uint64_t got = 0; got < total_;) {
        int32_t n = link_.PhoneReceive(in);
        if (n <= 0) return;
        got += static_cast<uint64_t>(n);
      }
      // Sent only once all total_ bytes are in, so a Run lasts until their arrival and not just
      // until the host's last send.
      if (!link_.PhoneSend(done, sizeof(done))) return;
    }
  });
}

void RawStreamToPhone::Run() {
  for (uint32_t n : sizes_)
    if (!link_.hostOut.Send(buffer_.data(), n)) throw std::runtime_error("raw link ended");
  ReceiveExactly(link_.hostIn, buffer_.data(), 6);
}

RawPingPong::RawPingPong(const std::string &deviceFolder) : buffer_(kReceiveSize), link_(deviceFolder) {
  link_.RunPhone([this] {
    std::vector<uint8_t> in(wqx::kHostMessageMax);
    uint8_t answer[10] = {};
    while (link_.PhoneReceive(in) > 0)
      if (!link_.PhoneSend(answer, sizeof(answer))) return;
  });
}

void RawPingPong::Run() {
  uint8_t message[6] = {};
  if (!link_.hostOut.Send(message, sizeof(message))) throw std::runtime_error("raw link ended");
  ReceiveExactly(link_.hostIn, buffer_.data(), 10);
}

RawLockstep::RawLockstep(const std::string &deviceFolder, uint32_t phoneMessage, std::vector<uint32_t> hostMessages,
                         uint32_t rounds)
    : phoneMessage_(phoneMessage), hostMessages_(std::move(hostMessages)), rounds_(rounds),
      buffer_(std::max<size_t>(kReceiveSize, *std::max_element(hostMessages_.begin(), hostMessages_.end())), 0x5A),
      link_(deviceFolder) {
  link_.RunPhone([this] { Phone(); });
}

// The phone's end: waits for the host's go, then makes the rounds, then says
// done with one more message.
void RawLockstep::Phone() {
  // The closing message takes 6 bytes from this buffer even when phoneMessage_ is smaller.
  std::vector<uint8_t> out(std::max(phoneMessage_, 6u), 0x5A);
  std::vector<uint8_t> in(wqx::kHostMessageMax);
  uint64_t hostBytes = TotalOf(hostMessages_);
  while (link_.PhoneReceive(in) > 0) {
    std::vector<double> times;
    for (uint32_t round = 0; round < rounds_; ++round) {
      if (!link_.PhoneSend(out.data(), phoneMessage_)) return;
      auto sent = std::chrono::steady_clock::now();
      for (uint64_t got = 0; got < hostBytes;) {
        int32_t n = link_.PhoneReceive(in);
        if (n <= 0) return;
        // got is 0 only for the first message of a round, so a reply in several messages still
        // gives one turnaround.
        if (got == 0) times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - sent).count());
        got += static_cast<uint64_t>(n);
      }
    }
    {
      // Stored before the closing message goes out, so TakeTurnarounds called after Run finds all
      // the rounds of that Run.
      std::lock_guard<std::mutex> hold(lock_);
      turnarounds_.insert(turnarounds_.end(), times.begin(), times.end());
    }
    if (!link_.PhoneSend(out.data(), 6)) return;
  }
}

void RawLockstep::Run() {
  if (!link_.hostOut.Send(buffer_.data(), 6)) throw std::runtime_error("raw link ended");
  for (uint32_t round = 0; round < rounds_; ++round) {
    ReceiveExactly(link_.hostIn, buffer_.data(), phoneMessage_);
    for (uint32_t n : hostMessages_)
      if (!link_.hostOut.Send(buffer_.data(), n)) throw std::runtime_error("raw link ended");
  }
  ReceiveExactly(link_.hostIn, buffer_.data(), 6);
}

std::vector<double> RawLockstep::TakeTurnarounds() {
  std::lock_guard<std::mutex> hold(lock_);
  return std::exchange(turnarounds_, {});
}

} // namespace wqxbench
