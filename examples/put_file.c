/* Writes a local file to a phone, with a progress line.
 *
 *   put_file DEVICE LOCAL REMOTE
 *
 * The library sends the file from the application's memory: the whole file
 * is read first. */
#include <stdio.h>
#include <stdlib.h>
#include <wqxefs.h>

static void WQXEFS_CALL OnWrite(int32_t kind, int32_t written, int32_t total) {
  if (kind == 1) fprintf(stderr, "\rput: %d of %d bytes", (int)written, (int)total);
  if (kind == 2) fprintf(stderr, "\rput: %d bytes, done\n", (int)total);
}

/* The whole file in memory; *length receives its size. NULL on failure. */
static unsigned char *ReadLocal(const char *path, uint32_t *length) {
  FILE *in = fopen(path, "rb");
  if (in == NULL) return NULL;
  unsigned char *data = NULL;
  long size = -1;
  if (fseek(in, 0, SEEK_END) == 0) size = ftell(in);
  if (size >= 0 && size <= 0x7FFFFFFF && fseek(in, 0, SEEK_SET) == 0) {
    data = malloc(size > 0 ? (size_t)size : 1);
    if (data != NULL && fread(data, 1, (size_t)size, in) != (size_t)size) {
      free(data);
      data = NULL;
    }
  }
  fclose(in);
  *length = (uint32_t)size;
  return data;
}

int main(int argc, char **argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: put_file DEVICE LOCAL REMOTE\n");
    return 2;
  }
  uint32_t length = 0;
  unsigned char *data = ReadLocal(argv[2], &length);
  if (data == NULL) {
    perror(argv[2]);
    return 1;
  }
  if (!WQXEFS_Open(argv[1])) {
    fprintf(stderr, "cannot open %s: last error %d\n", argv[1], (int)WQXEFS_GetLastError());
    free(data);
    return 1;
  }
  WQXEFS_SetWriteFileEvent(OnWrite);
  int ok = WQXEFS_WriteFile(argv[3], data, length);
  int32_t error = WQXEFS_GetLastError();
  WQXEFS_SetWriteFileEvent(NULL);
  WQXEFS_Close();
  free(data);
  if (!ok) {
    fprintf(stderr, "\ncannot put %s: last error %d\n", argv[3], (int)error);
    return 1;
  }
  return 0;
}
