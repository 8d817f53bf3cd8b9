/* Lists the attached phones, then one folder of a phone.
 *
 *   list_folder [DEVICE [FOLDER]]
 *
 * DEVICE is a device path (default: the first phone listed), FOLDER a folder
 * of the phone (default: its top folder "/"). */
#include <stdio.h>
#include <wqxefs.h>

int main(int argc, char **argv) {
  uint32_t phones = 0;
  char *paths = WQXEFS_GetConnectionString(&phones); /* 512-byte slots */
  for (uint32_t i = 0; i < phones; ++i)
    printf("phone: %s\n", paths + i * WQXEFS_CONNECTION_SLOT_SIZE);

  const char *device = argc > 1 ? argv[1] : (phones > 0 ? paths : NULL);
  const char *folder = argc > 2 ? argv[2] : "/";
  if (device == NULL) {
    fprintf(stderr, "no phone attached\n");
    return 1;
  }
  if (!WQXEFS_Open(device)) {
    fprintf(stderr, "cannot open %s: last error %d\n", device, (int)WQXEFS_GetLastError());
    return 1;
  }

  uint32_t count = 0; /* the phone's count: "." and ".." included */
  FileEntry *entries = WQXEFS_GetFileList(folder, &count, 0);
  int failed = entries == NULL && WQXEFS_GetLastError() != EFS_ERR_NONE;
  if (failed) {
    fprintf(stderr, "cannot list %s: last error %d\n", folder, (int)WQXEFS_GetLastError());
  } else {
    /* Mode 0 keeps the entries without "." and ".."; the first entry
     * without a name ends them. The table holds at most 1024 entries. */
    for (uint32_t i = 0; entries != NULL && i < count && i < 1024 && entries[i].name[0] != 0; ++i)
      printf("%10u  %s\n", (unsigned)entries[i].size, entries[i].name);
  }
  WQXEFS_Close();
  return failed ? 1 : 0;
}
