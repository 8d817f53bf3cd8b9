/* Reads a file from a phone into a local file, with a progress line.
 *
 *   get_file DEVICE REMOTE LOCAL
 *
 * The library hands the file over chunk by chunk through the read callback;
 * each chunk is valid only during its call, so it is written out there. */
#include <stdio.h>
#include <wqxefs.h>

static FILE *g_out;
static int g_writeFailed;

static void WQXEFS_CALL OnRead(int32_t kind, int32_t received, int32_t fileSize, const uint8_t *data,
                               int32_t length) {
  if (kind == 1) {
    if (fwrite(data, 1, (size_t)length, g_out) != (size_t)length) {
      g_writeFailed = 1;
      WQXEFS_ReadFileStop(); /* the one call a callback may make */
    }
    fprintf(stderr, "\rget: %d of %d bytes", (int)received, (int)fileSize);
  } else if (kind == 2) {
    fprintf(stderr, "\rget: %d of %d bytes, done\n", (int)received, (int)fileSize);
  }
}

int main(int argc, char **argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: get_file DEVICE REMOTE LOCAL\n");
    return 2;
  }
  if (!WQXEFS_Open(argv[1])) {
    fprintf(stderr, "cannot open %s: last error %d\n", argv[1], (int)WQXEFS_GetLastError());
    return 1;
  }
  g_out = fopen(argv[3], "wb");
  if (g_out == NULL) {
    perror(argv[3]);
    WQXEFS_Close();
    return 1;
  }
  WQXEFS_SetReadFileEvent(OnRead);
  int ok = WQXEFS_ReadFile(argv[2]);
  int32_t error = WQXEFS_GetLastError();
  WQXEFS_SetReadFileEvent(NULL);
  WQXEFS_Close();
  if (fclose(g_out) != 0) g_writeFailed = 1;
  if (!ok || g_writeFailed) {
    fprintf(stderr, "\ncannot get %s: last error %d%s\n", argv[2], (int)error,
            g_writeFailed ? " (local file not written)" : "");
    remove(argv[3]);
    return 1;
  }
  return 0;
}
