// A read's check: what the read handed on, against the served file it read.
// The bytes seen go into a checksum as they arrive, in the callback (for
// the library) or the sink (for the direct client), so that the check costs
// both clients the same; Verify compares it with the file's checksum read
// from disk when the check was made.
#pragma once

#include <cstdint>
#include <string>

#include "bench/stream_checksum.h"
#include "include/wqxefs.h"

namespace wqxbench {

class ReadCheck {
public:
  // For reads of the served file the phone names name.
  explicit ReadCheck(const std::string &name);
  uint64_t Size() const { return size_; }

  // Before each read.
  void Begin();
  // A piece of data as the read handed it on.
  void See(const uint8_t *data, uint32_t length);
  // A call of the library's read callback: its counts are checked too.
  void Event(int32_t kind, int32_t received, int32_t fileSize, const uint8_t *data, int32_t length);
  // Throws when what was seen since Begin is not the file, or when the
  // library's callback reported data but no finish.
  void Verify() const;

private:
  void Fail(const std::string &why);

  std::string name_;
  uint64_t size_;
  uint64_t expected_;
  StreamChecksum seen_;
  bool evented_ = false; // the library's callback reported since Begin
  bool finished_ = false;
  std::string fault_; // the first wrong event since Begin
};

// The library's read callback feeds check while this object lives.
class ReadEventsTo {
public:
  explicit ReadEventsTo(ReadCheck &check);
  ~ReadEventsTo();
  ReadEventsTo(const ReadEventsTo &) = delete;
  ReadEventsTo &operator=(const ReadEventsTo &) = delete;
};

} // namespace wqxbench
