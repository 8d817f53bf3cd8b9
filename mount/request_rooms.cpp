#include "mount/request_rooms.h"

#include <mutex>
#include <new>
#include <vector>

namespace wqxmount {
namespace {

// Spare buffers in all: room for this many writes whose bytes are still on
// their way into their copies (8 MiB of writes of 1 MiB).
constexpr size_t kSpareRooms = 8;

std::mutex sparesMutex;
std::vector<RequestRoom> &Spares() {
  static std::vector<RequestRoom> spares;
  return spares;
}
size_t sparesMade = 0;

thread_local RequestRoom thisThreads;

RequestRoom NewRoom() { return RequestRoom(new (std::nothrow) char[kRequestRoom]); }

// A spare that came back, or a new one while fewer than kSpareRooms exist.
RequestRoom TakeSpare() {
  {
    std::lock_guard<std::mutex> lock(sparesMutex);
    if (!Spares().empty()) {
      RequestRoom spare = std::move(Spares().back());
      Spares().pop_back();
      return spare;
    }
    if (sparesMade == kSpareRooms) return nullptr;
    ++sparesMade;
  }
  RequestRoom made = NewRoom();
  if (!made) {
    std::lock_guard<std::mutex> lock(sparesMutex);
    --sparesMade;
  }
  return made;
}

} // namespace

char *ThisThreadsRoom() {
  if (!thisThreads) thisThreads = NewRoom();
  return thisThreads.get();
}

RequestRoom KeepThisThreadsRoom() {
  if (!thisThreads) return nullptr;
  RequestRoom spare = TakeSpare();
  if (!spare) return nullptr;
  std::swap(spare, thisThreads);
  return spare;
}

void GiveBackRoom(RequestRoom room) {
  std::lock_guard<std::mutex> lock(sparesMutex);
  Spares().push_back(std::move(room));
}

} // namespace wqxmount
