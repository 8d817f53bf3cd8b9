// The four setters called by their position in the table of virtual
// operations store the same callback as their exports. What they store is
// only seen inside the client, so this test links the internal library; a
// host linked against the DLL sees a setter's effect in the transfer that
// calls the callback.
#include "wqxefs.h"

#include "api/library.h"
#include "tests/api/call_at.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using wqxtest::CallAt;

void WQXEFS_CALL NoRead(int32_t, int32_t, int32_t, const uint8_t *, int32_t) {}
void WQXEFS_CALL NoWrite(int32_t, int32_t, int32_t) {}
void WQXEFS_CALL NoList(int32_t, int32_t, int32_t) {}
void WQXEFS_CALL NoRcv(const uint8_t *, int32_t) {}

wqx::TUSBWQXEFS &Client() { return wqx::TheClient(); }

struct Setter {
  int index;
  std::string name;
  std::function<void()> byExport;
  std::function<void()> byPosition;
  std::function<void()> clear;
  std::function<bool()> stored; // the callback the setter was given is in place
};

std::vector<Setter> Setters() {
  return {
      {8, "SetReadFileEvent", [] { WQXEFS_SetReadFileEvent(NoRead); }, [] { CallAt<void>(8, NoRead); },
       [] { WQXEFS_SetReadFileEvent(nullptr); }, [] { return Client().ReadFileEventCb.load() == NoRead; }},
      {11, "SetWriteFileEvent", [] { WQXEFS_SetWriteFileEvent(NoWrite); }, [] { CallAt<void>(11, NoWrite); },
       [] { WQXEFS_SetWriteFileEvent(nullptr); }, [] { return Client().WriteFileEventCb.load() == NoWrite; }},
      {21, "SetRcvCallBack", [] { WQXEFS_SetRcvCallBack(NoRcv); }, [] { CallAt<void>(21, NoRcv); },
       [] { WQXEFS_SetRcvCallBack(nullptr); },
       [] { return Client().AppRcvCallBack.load() == NoRcv && Client().ActiveRcvCallBack.load() == NoRcv; }},
      {29, "SetGetFileListEvent", [] { WQXEFS_SetGetFileListEvent(NoList); }, [] { CallAt<void>(29, NoList); },
       [] { WQXEFS_SetGetFileListEvent(nullptr); }, [] { return Client().FileListEventCb.load() == NoList; }},
  };
}

TEST(InterfacePositions, EverySetterStoresWhatItsExportStores) {
  for (const Setter &s : Setters()) {
    SCOPED_TRACE(std::to_string(s.index) + " " + s.name);
    s.clear();
    s.byExport();
    EXPECT_TRUE(s.stored());
    s.clear();
    EXPECT_FALSE(s.stored());
    s.byPosition();
    EXPECT_TRUE(s.stored());
    s.clear();
  }
}

} // namespace
