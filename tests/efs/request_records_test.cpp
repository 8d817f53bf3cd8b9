/*
 * Checks byte by byte how a path, a folder or an app name is laid out in the 141-byte request
 * record. The fill tests start from a record full of 0xCC, so a byte that a fill function forgets
 * to clear shows up as non-zero. Positions are checked through the raw bytes, because the phone
 * sees offsets and not fields.
 */
#include "efs/request_records.h"

#include "protocol/wire.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace wqx {
namespace {

const uint8_t *Raw(const FileEntry &record) { return reinterpret_cast<const uint8_t *>(&record); }

bool ZeroFrom(const FileEntry &record, size_t first) {
  for (size_t i = first; i < kFileEntrySize; ++i)
    if (Raw(record)[i] != 0) return false;
  return true;
}

FileEntry Dirty() {
  FileEntry record;
  std::memset(&record, 0xCC, sizeof record);
  return record;
}

TEST(RequestRecords, PathRecordHoldsThePathAndZeros) {
  FileEntry record = Dirty();
  ASSERT_TRUE(FillPathRecord(record, "a/b.c"));
  EXPECT_EQ(std::memcmp(record.name, "a/b.c", 5), 0);
  EXPECT_TRUE(ZeroFrom(record, 5));
}

TEST(RequestRecords, FolderRecordCarriesItsLengthAt129) {
  FileEntry record = Dirty();
  ASSERT_TRUE(FillFolderRecord(record, "abc"));
  EXPECT_EQ(std::memcmp(record.name, "abc", 3), 0);
  // The text ends at 2 and the gap up to 128 must be zero. The length takes bytes 129 to 132, so
  // the remaining zeros start at 133.
  for (size_t i = 3; i <= 128; ++i) EXPECT_EQ(Raw(record)[i], 0) << i;
  EXPECT_EQ(GetU32(Raw(record) + 129), 3u);
  EXPECT_TRUE(ZeroFrom(record, 133));
}

TEST(RequestRecords, AppRecordHoldsTheNameAndItsZero) {
  FileEntry record = Dirty();
  ASSERT_TRUE(FillAppRecord(record, "Notes"));
  EXPECT_EQ(std::memcmp(record.name, "Notes", 6), 0);
  EXPECT_TRUE(ZeroFrom(record, 5));
}

TEST(RequestRecords, LongestTextsThatFit) {
  std::string path(128, 'p');
  FileEntry record = Dirty();
  ASSERT_TRUE(FillPathRecord(record, path.c_str()));
  EXPECT_EQ(std::memcmp(record.name, path.data(), 128), 0);
  // A path of 128 characters leaves no room for its zero within those 128 bytes; the zero is byte
  // 128, just before the size field.
  EXPECT_TRUE(ZeroFrom(record, 128));
  ASSERT_TRUE(FillFolderRecord(record, path.c_str()));
  EXPECT_EQ(Raw(record)[128], 0);
  EXPECT_EQ(GetU32(Raw(record) + 129), 128u);
  // An app name may run across the size field: 140 characters and the zero fill all 141 bytes.
  std::string name(140, 'n');
  ASSERT_TRUE(FillAppRecord(record, name.c_str()));
  EXPECT_EQ(std::memcmp(record.name, name.data(), 140), 0);
  EXPECT_EQ(Raw(record)[140], 0);
}

// A text one character too long, or missing, is refused and the record left alone.
TEST(RequestRecords, OverLongAndNullAreRefused) {
  std::string path(129, 'p');
  std::string name(141, 'n');
  FileEntry record = Dirty();
  EXPECT_FALSE(FillPathRecord(record, path.c_str()));
  EXPECT_FALSE(FillFolderRecord(record, path.c_str()));
  EXPECT_FALSE(FillAppRecord(record, name.c_str()));
  EXPECT_FALSE(FillPathRecord(record, nullptr));
  EXPECT_FALSE(FillFolderRecord(record, nullptr));
  EXPECT_FALSE(FillAppRecord(record, nullptr));
  // The same record went through all six refusals, so a write to its first byte by one of them
  // would show here.
  EXPECT_EQ(Raw(record)[0], 0xCC);
}

TEST(RequestRecords, SetRecordSizeIsLittleEndianAt129) {
  FileEntry record{};
  SetRecordSize(record, 0x11223344u);
  EXPECT_EQ(Raw(record)[129], 0x44);
  EXPECT_EQ(Raw(record)[132], 0x11);
}

} // namespace
} // namespace wqx
