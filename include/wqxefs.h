/*
 * wqxefs: the library through which a desktop application manages the file
 * system of a phone attached by USB.
 *
 * The library holds one client object per process. It is reached either
 * through the 33 exported functions below or through the object's interface
 * of 30 operations (IWQXEFS), whose address CreateUSBWQXEFS hands out.
 *
 * Every pointer the library returns points into memory the library owns; the
 * application never releases it.
 */
#ifndef WQXEFS_H
#define WQXEFS_H

#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define WQXEFS_CALL __stdcall
#else
#define WQXEFS_CALL
#endif

#if defined(_WIN32)
#if defined(WQXEFS_BUILDING)
#define WQXEFS_EXPORT __declspec(dllexport)
#else
#define WQXEFS_EXPORT __declspec(dllimport)
#endif
#else
#define WQXEFS_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
#define WQXEFS_API extern "C" WQXEFS_EXPORT
#else
#define WQXEFS_API WQXEFS_EXPORT
#endif

/* A one-byte truth value: 1 for success, 0 for failure. */
typedef uint8_t WQXBOOL;

/* Last-error codes of the library. Any other value read with
 * WQXEFS_GetLastError is a device error code, as the phone sent it. */
#define EFS_ERR_NONE 0
#define EFS_ERR_DISCONNECTED 2
#define EFS_ERR_DRIVER_NOT_FOUND 3
#define EFS_ERR_OPEN_FAILED 4
#define EFS_ERR_INVALID_ARG 6
#define EFS_ERR_NOT_ENOUGH_MEMORY 8
#define EFS_ERR_LINK_LOST 257
#define EFS_ERR_STOPPED 260
#define EFS_ERR_TIMEOUT 263

/* Connection strings: a table of 128 slots of 512 bytes, each a
 * zero-terminated device path. A device path that does not fit a slot
 * together with its terminating zero (512 characters or more) is not listed,
 * so every slot the application reads ends in a zero byte. */
#define WQXEFS_CONNECTION_SLOTS 128
#define WQXEFS_CONNECTION_SLOT_SIZE 512

#pragma pack(push, 1)

/* Names a file or folder: a listing entry, a request record, the answer to a
 * file read (size = the file's size in bytes). */
typedef struct FileEntry {
  char name[128];
  uint8_t terminator;
  uint32_t size;
  uint8_t reserved[8];
} FileEntry;

/* The phone's device information, as the phone sent it. */
typedef struct WQXConfig {
  uint32_t BufferLength;
  uint8_t reserved4;
  uint16_t SolutionVersion;
  uint8_t reserved7[70];
} WQXConfig;

/* The phone's buffer information: a first value, then the write (Rx) and
 * read (Tx) chunk lengths of a phone of solution version 2 or more. */
typedef struct BufferInfo {
  uint32_t First;
  uint32_t Rx;
  uint32_t Tx;
} BufferInfo;

/* An application-defined command, passed through to the phone unchanged. */
typedef struct UserCmd {
  uint32_t arg1;
  uint32_t arg2;
  uint32_t extlen;
  uint8_t ext[32];
} UserCmd;

#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(FileEntry) == 141, "FileEntry is 141 bytes");
static_assert(sizeof(WQXConfig) == 77, "WQXConfig is 77 bytes");
static_assert(sizeof(UserCmd) == 44, "UserCmd is 44 bytes");
static_assert(sizeof(BufferInfo) == 12, "BufferInfo is 12 bytes");
#else
_Static_assert(sizeof(FileEntry) == 141, "FileEntry is 141 bytes");
_Static_assert(sizeof(WQXConfig) == 77, "WQXConfig is 77 bytes");
_Static_assert(sizeof(UserCmd) == 44, "UserCmd is 44 bytes");
_Static_assert(sizeof(BufferInfo) == 12, "BufferInfo is 12 bytes");
#endif

/* Callbacks. kind: 0 = transfer starts, 1 = progress or data, 2 = finished. */
typedef void(WQXEFS_CALL *ReadFileEvent)(int32_t kind, int32_t received, int32_t fileSize,
                                         const uint8_t *data, int32_t length);
typedef void(WQXEFS_CALL *WriteFileEvent)(int32_t kind, int32_t written, int32_t total);
typedef void(WQXEFS_CALL *GetFileListEvent)(int32_t kind, int32_t received, int32_t total);
typedef void(WQXEFS_CALL *RcvCallBack)(const uint8_t *data, int32_t length);

#ifdef __cplusplus
/* The client interface: 30 operations in a fixed order. A host calls them by
 * position, so the order never changes. */
class IWQXEFS {
public:
  virtual WQXBOOL Init() = 0;                                                        /* 0 */
  virtual char *GetConnectionString(uint32_t *TotalCount) = 0;                       /* 1 */
  virtual WQXBOOL Open(const char *connectionString) = 0;                            /* 2 */
  virtual WQXBOOL IsOpen() = 0;                                                      /* 3 */
  virtual WQXBOOL Close() = 0;                                                       /* 4 */
  virtual WQXBOOL SetDefaultMode() = 0;                                              /* 5 */
  virtual FileEntry *GetFileList(const char *folder, uint32_t *count, uint32_t mode) = 0; /* 6 */
  virtual WQXBOOL ReadFile(const char *path) = 0;                                    /* 7 */
  virtual void SetReadFileEvent(ReadFileEvent fn) = 0;                               /* 8 */
  virtual WQXBOOL ReadFileStop() = 0;                                                /* 9 */
  virtual WQXBOOL WriteFile(const char *path, const void *data, uint32_t length) = 0; /* 10 */
  virtual void SetWriteFileEvent(WriteFileEvent fn) = 0;                             /* 11 */
  virtual WQXBOOL WriteFileStop() = 0;                                               /* 12 */
  virtual WQXBOOL RemoveFile(const char *path) = 0;                                  /* 13 */
  virtual WQXBOOL RenameFile(const char *present, const char *renamed) = 0;          /* 14 */
  virtual WQXBOOL Reset() = 0;                                                       /* 15 */
  virtual WQXConfig *GetWQXInfo() = 0;                                               /* 16 */
  virtual char *GetAppInfo(const char *name) = 0;                                    /* 17 */
  virtual uint32_t GetFreeMemSize(const char *path) = 0;                             /* 18 */
  virtual int32_t GetLastError() = 0;                                                /* 19 */
  virtual void Free() = 0;                                                           /* 20 */
  virtual void SetRcvCallBack(RcvCallBack fn) = 0;                                   /* 21 */
  virtual WQXBOOL SendUserCmd(UserCmd *cmd) = 0;                                     /* 22 */
  virtual WQXBOOL WriteStream(const void *data, uint32_t length) = 0;                /* 23 */
  virtual WQXBOOL MakeDirectory(const char *path) = 0;                               /* 24 */
  virtual WQXBOOL DeleteDirectory(const char *path) = 0;                             /* 25 */
  virtual WQXBOOL ChangePacketMode() = 0;                                            /* 26 */
  virtual WQXBOOL GetBatteryLevel(int32_t *level) = 0;                               /* 27 */
  virtual FileEntry *GetUIFileList(const char *folder, uint32_t *count, uint32_t mode) = 0; /* 28 */
  virtual void SetGetFileListEvent(GetFileListEvent fn) = 0;                         /* 29 */
};
#else
typedef struct IWQXEFS IWQXEFS;
#endif

/* The exports. */
WQXEFS_API IWQXEFS **WQXEFS_CALL CreateUSBWQXEFS(IWQXEFS **out);
WQXEFS_API WQXBOOL WQXEFS_CALL WQXEFS_Init(void);
WQXEFS_API char *WQXEFS_CALL WQXEFS_GetConnectionString(uint32_t *TotalCount);
WQXEFS_API WQXBOOL WQXEFS_CALL WQXEFS_Open(const char *connectionString);
WQXEFS_API WQXBOOL WQXEFS_CALL WQXEFS_IsOpen(void);
WQXEFS_API WQXBOOL WQXEFS_CALL WQXEFS_Close(void);
WQXEFS_API WQXBOOL WQXEFS_CALL WQXEFS_SetDefaultMode(void);
WQXEFS_API void WQXEFS_CALL WQXEFS_SetCmd(uint32_t cmd);
WQXEFS_API FileEntry *WQXEFS_CALL WQXEFS_GetFileList(const char *folder, uint32_t *count, uint32_t mode);
WQXEFS_API FileEntry *WQXEFS_CALL WQXEFS_GetUIFileList(const char *folder, uint32_t *count, uint32_t mode);
WQXEFS_API WQXBOOL WQXEFS_CALL WQXEFS_ReadFile(const char *path);
WQXEFS_API WQXBOOL WQXEFS_CALL WQXEFS_ReadFileStop(void);
WQXEFS_API WQXBOOL WQXEFS_CALL WQXEFS_WriteFile(const char *path, const void *data, uint32_t length);
WQXEFS_API WQXBOOL WQXEFS_CALL WQXEFS_WriteFileStop(void);
WQXEFS_API WQXBOOL WQXEFS_CALL WQXEFS_RemoveFile(const char *path);
WQXEFS_API WQXBOOL WQXEFS_CALL WQXEFS_Reset(void);
WQXEFS_API WQXConfig *WQXEFS_CALL WQXEFS_GetWQXConfig(void);
WQXEFS_API WQXBOOL WQXEFS_CALL WQXEFS_SetWQXConfig(WQXConfig *config);
WQXEFS_API char *WQXEFS_CALL WQXEFS_GetAppInfo(const char *name);
WQXEFS_API int32_t WQXEFS_CALL WQXEFS_GetLastError(void);
WQXEFS_API uint32_t WQXEFS_CALL WQXEFS_GetFreeMemSize(const char *path);
WQXEFS_API void WQXEFS_CALL WQXEFS_Free(void);
WQXEFS_API WQXBOOL WQXEFS_CALL WriteStream(const void *data, uint32_t length);
WQXEFS_API int16_t WQXEFS_CALL SendNotify(void);
WQXEFS_API WQXBOOL WQXEFS_CALL MakeDirectory(const char *path);
WQXEFS_API WQXBOOL WQXEFS_CALL DeleteDirectory(const char *path);
WQXEFS_API WQXBOOL WQXEFS_CALL ChangePacketMode(void);
WQXEFS_API WQXBOOL WQXEFS_CALL SendUserCmd(UserCmd *cmd);
WQXEFS_API WQXBOOL WQXEFS_CALL GetBatteryLevel(int32_t *level);
WQXEFS_API void WQXEFS_CALL WQXEFS_SetReadFileEvent(ReadFileEvent fn);
WQXEFS_API void WQXEFS_CALL WQXEFS_SetWriteFileEvent(WriteFileEvent fn);
WQXEFS_API void WQXEFS_CALL WQXEFS_SetGetFileListEvent(GetFileListEvent fn);
WQXEFS_API void WQXEFS_CALL WQXEFS_SetRcvCallBack(RcvCallBack fn);

#endif /* WQXEFS_H */
