// The served folder on Windows: the operations on a temporary folder, names
// that Windows would read otherwise, and links out of the folder. Wine
// cannot make links itself, so CTest makes them natively beforehand in the
// folder named by WQXEFS_TEST_LINKS (a Unix path).
#include "phone/platform/served_folder.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using wqx::FolderStatus;
using wqx::PathParts;

// Collects blocks of up to 4096 bytes until Read returns 0 or less. A negative result ends the
// loop as well, so a read error shows up as missing bytes in the caller's comparison.
std::vector<uint8_t> ReadAll(wqx::ReadableFile &file) {
  std::vector<uint8_t> bytes;
  uint8_t block[4096];
  for (int64_t got; (got = file.Read(block, sizeof block)) > 0;) bytes.insert(bytes.end(), block, block + got);
  return bytes;
}

// Runs a whole write from begin to commit. A path that is refused comes back as the status of
// BeginWrite, before there is a file to write to; otherwise the status of Commit decides.
FolderStatus WriteFile(wqx::ServedFolder &folder, const PathParts &path, const std::string &text) {
  std::unique_ptr<wqx::PartialFile> file;
  FolderStatus status = folder.BeginWrite(path, &file);
  if (status != FolderStatus::Ok) return status;
  file->Write(reinterpret_cast<const uint8_t *>(text.data()), text.size());
  return file->Commit();
}

class ServedFolderWin32 : public ::testing::Test {
protected:
  void SetUp() override {
    std::string error;
    folder = wqx::OpenServedFolder(dir.Path(), &error);
    ASSERT_NE(folder, nullptr) << error;
  }
  // Declared before folder and therefore destroyed after it, so the served folder is let go before
  // its directory is.
  wqxtest::TempDir dir;
  std::unique_ptr<wqx::ServedFolder> folder;
};

TEST_F(ServedFolderWin32, FilesAndFoldersGoThroughTheirWholeLife) {
  ASSERT_EQ(folder->MakeFolder({"docs"}), FolderStatus::Ok);
  EXPECT_EQ(folder->MakeFolder({"docs"}), FolderStatus::Exists);
  ASSERT_EQ(WriteFile(*folder, {"docs", "b.txt"}, "hello"), FolderStatus::Ok);
  ASSERT_EQ(WriteFile(*folder, {"a.bin"}, "xyz"), FolderStatus::Ok);

  std::vector<wqx::FolderEntry> entries;
  // An empty path names the served folder itself.
  ASSERT_EQ(folder->List({}, &entries), FolderStatus::Ok);
  ASSERT_EQ(entries.size(), 2u);
  // docs was made first, yet a.bin is expected first: the order is by name, not by creation.
  EXPECT_EQ(entries[0].name, "a.bin");
  EXPECT_FALSE(entries[0].isFolder);
  EXPECT_EQ(entries[0].size, 3u);
  EXPECT_EQ(entries[1].name, "docs");
  EXPECT_TRUE(entries[1].isFolder);

  std::unique_ptr<wqx::ReadableFile> file;
  ASSERT_EQ(folder->OpenRead({"docs", "b.txt"}, &file), FolderStatus::Ok);
  EXPECT_EQ(file->Size(), 5u);
  EXPECT_EQ(ReadAll(*file), (std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}));
  // Windows can refuse to delete a file that is still open, and b.txt is removed further down.
  file.reset();

  EXPECT_EQ(folder->OpenRead({"docs"}, &file), FolderStatus::NotAFile);
  EXPECT_EQ(folder->OpenRead({"none"}, &file), FolderStatus::NotFound);
  // A rename does not replace an existing file. a.bin must still be there afterwards, since the
  // next line moves it.
  EXPECT_EQ(folder->Rename({"a.bin"}, {"docs", "b.txt"}), FolderStatus::Exists);
  EXPECT_EQ(folder->Rename({"a.bin"}, {"docs", "c.bin"}), FolderStatus::Ok);
  // docs holds b.txt and c.bin at this point; it can be removed only after both are gone.
  EXPECT_EQ(folder->RemoveFolder({"docs"}), FolderStatus::NotEmpty);
  EXPECT_EQ(folder->RemoveFile({"docs", "b.txt"}), FolderStatus::Ok);
  EXPECT_EQ(folder->RemoveFile({"docs", "c.bin"}), FolderStatus::Ok);
  EXPECT_EQ(folder->RemoveFile({"docs"}), FolderStatus::NotAFile);
  EXPECT_EQ(folder->RemoveFolder({"docs"}), FolderStatus::Ok);
  uint64_t free = 0;
  EXPECT_EQ(folder->FreeSpace({}, &free), FolderStatus::Ok);
  EXPECT_GT(free, 0u);
  // entries still holds the two items of the first listing, so List has to replace the contents,
  // not append to them.
  ASSERT_EQ(folder->List({}, &entries), FolderStatus::Ok);
  EXPECT_TRUE(entries.empty());
}

TEST_F(ServedFolderWin32, AFileIsWrittenOnlyWhenCommitted) {
  std::unique_ptr<wqx::PartialFile> file;
  ASSERT_EQ(folder->BeginWrite({"part.bin"}, &file), FolderStatus::Ok);
  const uint8_t bytes[3] = {1, 2, 3};
  ASSERT_TRUE(file->Write(bytes, 3));
  // Dropping the file without a Commit must leave nothing behind, neither part.bin nor a temporary
  // file beside it.
  file.reset();
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST_F(ServedFolderWin32, NamesWindowsWouldReadOtherwiseAreRefused) {
  // These cover a stream of a file, device names in either case and with an extension, a trailing
  // dot or space, which Windows strips, wildcards, a reserved character, and bytes that are not
  // valid UTF-8.
  for (const char *name : {"a:stream", "con", "NUL.txt", "com1", "lpt9.log", "dot.", "space ", "star*", "q?",
                           "pipe|", "\xff\xfe"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(folder->MakeFolder({name}), FolderStatus::BadPath);
    EXPECT_EQ(WriteFile(*folder, {name}, "x"), FolderStatus::BadPath);
  }
  // Checks that each name was refused before anything was created, not only that an error came
  // back.
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
  EXPECT_EQ(folder->MakeFolder({"com10"}), FolderStatus::Ok); // not a device name
}

// The link folder holds "inside" (a plain folder), "out" (a link to a folder
// outside) and "secret" (a link to a file outside).
class ServedFolderLinks : public ::testing::Test {
protected:
  void SetUp() override {
    const char *unixPath = std::getenv("WQXEFS_TEST_LINKS");
    ASSERT_NE(unixPath, nullptr) << "CTest names the prepared folder";
    // Wine maps drive Z: to the Unix root by default, so /tmp/links becomes Z:\tmp\links.
    std::string path = std::string("Z:") + unixPath;
    for (char &c : path)
      if (c == '/') c = '\\';
    std::string error;
    folder = wqx::OpenServedFolder(path, &error);
    ASSERT_NE(folder, nullptr) << error;
  }
  std::unique_ptr<wqx::ServedFolder> folder;
};

TEST_F(ServedFolderLinks, LinksOutOfTheFolderAreNeverFollowed) {
  std::unique_ptr<wqx::ReadableFile> file;
  EXPECT_EQ(folder->OpenRead({"secret"}, &file), FolderStatus::BadPath);
  // A link in the middle of a path counts as much as one at its end.
  EXPECT_EQ(folder->OpenRead({"out", "secret.txt"}, &file), FolderStatus::BadPath);
  std::vector<wqx::FolderEntry> entries;
  EXPECT_EQ(folder->List({"out"}, &entries), FolderStatus::BadPath);
  EXPECT_EQ(folder->MakeFolder({"out", "new"}), FolderStatus::BadPath);
  EXPECT_EQ(WriteFile(*folder, {"out", "new.txt"}, "x"), FolderStatus::BadPath);
  EXPECT_EQ(WriteFile(*folder, {"secret"}, "x"), FolderStatus::BadPath);
  EXPECT_EQ(folder->RemoveFile({"out", "secret.txt"}), FolderStatus::BadPath);
  // Renaming would act on the link itself and not on its target, but it is refused too.
  EXPECT_EQ(folder->Rename({"out"}, {"moved"}), FolderStatus::BadPath);
  ASSERT_EQ(folder->List({}, &entries), FolderStatus::Ok);
  ASSERT_EQ(entries.size(), 1u); // links are not listed
  EXPECT_EQ(entries[0].name, "inside");
}

} // namespace
