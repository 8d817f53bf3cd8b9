/*
 * wqxefs: the library through which a desktop application manages the file
 * system of a phone attached by USB.
 *
 * The library holds one client object per process, from load to unload. It
 * is reached either through the 33 exported functions below or through the
 * object's interface of 30 operations (IWQXEFS), whose address
 * CreateUSBWQXEFS hands out. Both ways reach the same operations.
 *
 * Results. A WQXBOOL is 1 for success, 0 for failure; a pointer is null on
 * failure. A failed call leaves its reason in the last error, read with
 * WQXEFS_GetLastError: every call that sends a request to the phone first
 * sets it to 0, and a failure then leaves one of the EFS_ERR_ codes below or
 * the phone's own error code, unchanged. A call that fails with a last error
 * of 0 was refused without a code (an answer of the wrong size, a request
 * the pipe did not take). Every request has a time limit (EFS_ERR_TIMEOUT),
 * and a call that cannot allocate what it needs fails with
 * EFS_ERR_NOT_ENOUGH_MEMORY.
 *
 * Memory. Every pointer the library returns points into memory the library
 * owns; the application never frees it. Each function says how long its
 * pointer stays valid; all become invalid when the library is unloaded.
 * Texts are zero-terminated ANSI strings; paths go to the phone as they are,
 * at most 128 characters.
 *
 * Threads. Every call runs on the thread that makes it, and the application
 * makes one call at a time. The exceptions are WQXEFS_ReadFileStop and
 * WQXEFS_WriteFileStop: they may be called while a transfer runs, from
 * another thread or from inside that transfer's progress callback. A
 * request made while another one awaits its answer is refused with a
 * message box, the last error unchanged. The library runs one thread of its
 * own, the receive thread, while a phone is open.
 *
 * Callbacks. The application registers at most one of each type; null
 * removes it. ReadFileEvent, WriteFileEvent and GetFileListEvent run on the
 * calling thread, inside the call that reports; the only library calls they
 * may make are the two stop calls. RcvCallBack runs on the receive thread
 * (see WQXEFS_SetRcvCallBack). The library goes on only after a callback has
 * returned; only WQXEFS_Close and WQXEFS_Open stop waiting for a RcvCallBack
 * after a limit (see WQXEFS_Close).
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
 * WQXEFS_GetLastError is a device error code, as the phone sent it (a
 * phone's code may also coincide with one of these). */
/* No error; or a request refused without a code. */
#define EFS_ERR_NONE 0
/* No phone is open, or the link closed during the call (phone unplugged). */
#define EFS_ERR_DISCONNECTED 2
/* WQXEFS_Open: the phone's pipes at that device path could not be opened. */
#define EFS_ERR_DRIVER_NOT_FOUND 3
/* WQXEFS_Open: the phone did not answer its first requests; left closed. */
#define EFS_ERR_OPEN_FAILED 4
/* An argument the call cannot send: null, an empty name, a path over 128
 * characters, or a phone that announced chunks of 0 bytes. Nothing sent. */
#define EFS_ERR_INVALID_ARG 6
/* The library could not allocate the memory the call needs. */
#define EFS_ERR_NOT_ENOUGH_MEMORY 8
/* A file read found the link closed (phone unplugged). */
#define EFS_ERR_LINK_LOST 257
/* A transfer was stopped: by a stop call, or a read by the phone. */
#define EFS_ERR_STOPPED 260
/* The phone sent nothing within the time limit. */
#define EFS_ERR_TIMEOUT 263

/* Connection strings: a table of 128 slots of 512 bytes, each a
 * zero-terminated device path. A device path that does not fit a slot
 * together with its terminating zero (512 characters or more) is not listed,
 * so every slot the application reads ends in a zero byte. */
#define WQXEFS_CONNECTION_SLOTS 128
#define WQXEFS_CONNECTION_SLOT_SIZE 512

#pragma pack(push, 1)

/* Names a file or folder: a listing entry, a request record, the answer to a
 * file read (size = the file's size in bytes). A name that fills all 128
 * bytes has no zero of its own; terminator is then its end. */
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

/* Callbacks. kind: 0 = transfer starts, 1 = progress or data, 2 = finished.
 * A failed or stopped transfer makes no kind 2 call. */

/* File read: (0, 0, size, NULL, 0) after the phone accepted the read; (1,
 * bytes so far, size, data, length) once per chunk; (2, bytes so far, size,
 * NULL, 0) at the end. data is valid only during the call. May call
 * WQXEFS_ReadFileStop. */
typedef void(WQXEFS_CALL *ReadFileEvent)(int32_t kind, int32_t received, int32_t fileSize,
                                         const uint8_t *data, int32_t length);
/* File write: (0, 0, total) after the phone accepted the write; (1, bytes
 * written, total) after each chunk; (2, 0, total) once the phone confirmed
 * the end. May call WQXEFS_WriteFileStop. */
typedef void(WQXEFS_CALL *WriteFileEvent)(int32_t kind, int32_t written, int32_t total);
/* Listing: (0, 0, total) when the entries start; (1, entries so far, total)
 * while they arrive; at the end (2, total, total), for WQXEFS_GetUIFileList
 * (1, total, total). total is the phone's count, "." and ".." included. */
typedef void(WQXEFS_CALL *GetFileListEvent)(int32_t kind, int32_t received, int32_t total);
/* Packet mode: the bytes the phone sent, valid only during the call. */
typedef void(WQXEFS_CALL *RcvCallBack)(const uint8_t *data, int32_t length);

#ifdef __cplusplus
/* The client interface: 30 operations in a fixed order. A host calls them by
 * position, so the order never changes. Each operation does exactly what the
 * export named beside it does (documented there), on the object it is called
 * on; RenameFile and GetWQXInfo have no export and are documented here. */
class IWQXEFS {
public:
  virtual WQXBOOL Init() = 0;                                                         /* 0: WQXEFS_Init */
  virtual char *GetConnectionString(uint32_t *TotalCount) = 0;                        /* 1: WQXEFS_GetConnectionString */
  virtual WQXBOOL Open(const char *connectionString) = 0;                             /* 2: WQXEFS_Open */
  virtual WQXBOOL IsOpen() = 0;                                                       /* 3: WQXEFS_IsOpen */
  virtual WQXBOOL Close() = 0;                                                        /* 4: WQXEFS_Close */
  virtual WQXBOOL SetDefaultMode() = 0;                                               /* 5: WQXEFS_SetDefaultMode */
  virtual FileEntry *GetFileList(const char *folder, uint32_t *count, uint32_t mode) = 0; /* 6: WQXEFS_GetFileList */
  virtual WQXBOOL ReadFile(const char *path) = 0;                                     /* 7: WQXEFS_ReadFile */
  virtual void SetReadFileEvent(ReadFileEvent fn) = 0;                                /* 8: WQXEFS_SetReadFileEvent */
  virtual WQXBOOL ReadFileStop() = 0;                                                 /* 9: WQXEFS_ReadFileStop */
  virtual WQXBOOL WriteFile(const char *path, const void *data, uint32_t length) = 0; /* 10: WQXEFS_WriteFile */
  virtual void SetWriteFileEvent(WriteFileEvent fn) = 0;                              /* 11: WQXEFS_SetWriteFileEvent */
  virtual WQXBOOL WriteFileStop() = 0;                                                /* 12: WQXEFS_WriteFileStop */
  virtual WQXBOOL RemoveFile(const char *path) = 0;                                   /* 13: WQXEFS_RemoveFile */
  /* Renames the file present to renamed (both paths on the phone). Last
   * errors: 2, 6, 263, or the phone's code. */
  virtual WQXBOOL RenameFile(const char *present, const char *renamed) = 0;           /* 14 */
  virtual WQXBOOL Reset() = 0;                                                        /* 15: WQXEFS_Reset */
  /* Asks the phone for its device information again. Returns the record
   * (the one of WQXEFS_GetWQXConfig, valid until unload), or null, and then
   * the client holds none. Last errors: 2, 263, or the phone's code. */
  virtual WQXConfig *GetWQXInfo() = 0;                                                /* 16 */
  virtual char *GetAppInfo(const char *name) = 0;                                     /* 17: WQXEFS_GetAppInfo */
  virtual uint32_t GetFreeMemSize(const char *path) = 0;                              /* 18: WQXEFS_GetFreeMemSize */
  virtual int32_t GetLastError() = 0;                                                 /* 19: WQXEFS_GetLastError */
  virtual void Free() = 0;                                                            /* 20: WQXEFS_Free */
  virtual void SetRcvCallBack(RcvCallBack fn) = 0;                                    /* 21: WQXEFS_SetRcvCallBack */
  virtual WQXBOOL SendUserCmd(UserCmd *cmd) = 0;                                      /* 22: SendUserCmd */
  virtual WQXBOOL WriteStream(const void *data, uint32_t length) = 0;                 /* 23: WriteStream */
  virtual WQXBOOL MakeDirectory(const char *path) = 0;                                /* 24: MakeDirectory */
  virtual WQXBOOL DeleteDirectory(const char *path) = 0;                              /* 25: DeleteDirectory */
  virtual WQXBOOL ChangePacketMode() = 0;                                             /* 26: ChangePacketMode */
  virtual WQXBOOL GetBatteryLevel(int32_t *level) = 0;                                /* 27: GetBatteryLevel */
  virtual FileEntry *GetUIFileList(const char *folder, uint32_t *count, uint32_t mode) = 0; /* 28: WQXEFS_GetUIFileList */
  virtual void SetGetFileListEvent(GetFileListEvent fn) = 0;                          /* 29: WQXEFS_SetGetFileListEvent */
};
#else
typedef struct IWQXEFS IWQXEFS;
#endif

/* The exports. */

/* Stores the address of the library's one client object through out and
 * returns out. Every call gives the same object, valid until unload; the
 * application never frees it. A null out is not written to. */
WQXEFS_API IWQXEFS **WQXEFS_CALL CreateUSBWQXEFS(IWQXEFS **out);

/* With a phone open, returns its agent to its default mode (as
 * WQXEFS_SetDefaultMode); otherwise does nothing. Returns 1. */
WQXEFS_API WQXBOOL WQXEFS_CALL WQXEFS_Init(void);

/* Lists the attached phones: returns a table of WQXEFS_CONNECTION_SLOTS
 * slots of WQXEFS_CONNECTION_SLOT_SIZE bytes, each a zero-terminated device
 * path for WQXEFS_Open, and writes their number through TotalCount (not
 * when it is null). Returns null when none is attached. The table stays
 * valid until unload; its contents change at the next call. Calls from
 * several threads fill it one after the other. */
WQXEFS_API char *WQXEFS_CALL WQXEFS_GetConnectionString(uint32_t *TotalCount);

/* Opens the phone at a device path from WQXEFS_GetConnectionString: opens
 * its pipes, starts the receive thread, resets the phone's agent and reads
 * its device information (and buffer information). A phone already open is
 * closed first, both pipes, before the new one is connected. Last errors: 3
 * (no phone there), 4 (the phone did not answer; left closed), 6 (null
 * path), 8 (memory or the receive thread could not be had; a connection
 * already open is then left as it was). */
WQXEFS_API WQXBOOL WQXEFS_CALL WQXEFS_Open(const char *connectionString);

/* 1 while a phone is open; 0 after WQXEFS_Close or once the phone is gone. */
WQXEFS_API WQXBOOL WQXEFS_CALL WQXEFS_IsOpen(void);

/* Stops the receive thread and closes the pipes. Safe from any thread and
 * when nothing is open; a transfer running on another thread then ends with
 * EFS_ERR_DISCONNECTED or EFS_ERR_LINK_LOST. No RcvCallBack starts once the
 * stop is made. One that runs is waited for up to 5,000 ms (not when Close
 * is called from inside it), so none runs once Close has returned, unless it
 * was still running after that wait: Close then returns without it, and
 * when it returns its receive thread ends touching nothing, neither the
 * library's state nor a later connection. WQXEFS_Open stops the previous
 * receive thread in the same way. Keeps the last error, the callbacks and every table handed out.
 * Returns 1. */
WQXEFS_API WQXBOOL WQXEFS_CALL WQXEFS_Close(void);

/* Tells the phone's agent to return to its default mode (for example out of
 * packet mode); awaits no answer. Returns 1. */
WQXEFS_API WQXBOOL WQXEFS_CALL WQXEFS_SetDefaultMode(void);

/* Sets the last error to 0. Sends nothing. */
WQXEFS_API void WQXEFS_CALL WQXEFS_SetCmd(uint32_t cmd);

/* Lists a folder of the phone. mode 0 keeps the entries with the folder and
 * its separator cut from their names, without "." and ".."; mode 1 keeps
 * every record as the phone sent it; any other mode keeps none. Writes the
 * phone's count through count (not when it is null), which includes the
 * "." and ".." records, and returns the table: at most 1024 entries, the
 * kept ones first, ended by the first entry whose name is empty. The table
 * stays valid until unload; its contents change at the next successful
 * listing. Returns null, writing
 * nothing, for an empty folder (last error 0) or a failure. Reports to the
 * GetFileListEvent. Last errors: 2, 6 (null folder, folder over 128
 * characters), 263, or the phone's code. */
WQXEFS_API FileEntry *WQXEFS_CALL WQXEFS_GetFileList(const char *folder, uint32_t *count, uint32_t mode);

/* As WQXEFS_GetFileList, with the phone's UI listing. */
WQXEFS_API FileEntry *WQXEFS_CALL WQXEFS_GetUIFileList(const char *folder, uint32_t *count, uint32_t mode);

/* Reads a file of the phone, handing it to the ReadFileEvent chunk by chunk
 * (the library keeps no copy). Returns 1 when the whole file was delivered.
 * Last errors: 2, 6, 257 (link lost), 260 (stopped), 263 (nothing arrived
 * for 10 s), or the phone's code. */
WQXEFS_API WQXBOOL WQXEFS_CALL WQXEFS_ReadFile(const char *path);

/* Asks a running read to stop; returns 1 at once. From any thread or from
 * inside the read's callback; the read then fails with EFS_ERR_STOPPED.
 * Asked while no read runs, the request is dropped by the next read. */
WQXEFS_API WQXBOOL WQXEFS_CALL WQXEFS_ReadFileStop(void);

/* Writes length bytes at data to a file of the phone, reporting to the
 * WriteFileEvent. data is read only during the call. Returns 1 when the
 * phone confirmed the end. Last errors: 2, 6, 260 (stopped), 263, or the
 * phone's code; 0 when the phone answered out of turn. */
WQXEFS_API WQXBOOL WQXEFS_CALL WQXEFS_WriteFile(const char *path, const void *data, uint32_t length);

/* Asks a running write to stop before its next chunk; returns 1 at once.
 * From any thread or from inside the write's callback; the write then fails
 * with EFS_ERR_STOPPED. A write whose last chunk is out completes. */
WQXEFS_API WQXBOOL WQXEFS_CALL WQXEFS_WriteFileStop(void);

/* Deletes a file of the phone. Last errors: 2, 6, 263, or the phone's code. */
WQXEFS_API WQXBOOL WQXEFS_CALL WQXEFS_RemoveFile(const char *path);

/* Resets the phone's agent. Last errors: 2, 263, or the phone's code. */
WQXEFS_API WQXBOOL WQXEFS_CALL WQXEFS_Reset(void);

/* The phone's device information, read by WQXEFS_Open; sends nothing. Null
 * before the first successful Open and while the client holds none (a
 * device-information request failed). The record is the client's one for
 * the library's life: the pointer stays valid until unload, and a later
 * Open (or GetWQXInfo) writes the new information into it in place,
 * changing only the bytes that differ. Any thread, also during an Open. */
WQXEFS_API WQXConfig *WQXEFS_CALL WQXEFS_GetWQXConfig(void);

/* Returns 1 and changes nothing: the device information comes from the
 * phone only. config is not read. */
WQXEFS_API WQXBOOL WQXEFS_CALL WQXEFS_SetWQXConfig(WQXConfig *config);

/* The phone's information text on an application. Valid until the next
 * WQXEFS_GetAppInfo, which first frees the earlier text. Last errors: 2, 6
 * (null or empty name, over 140 characters), 263, or the phone's code. */
WQXEFS_API char *WQXEFS_CALL WQXEFS_GetAppInfo(const char *name);

/* The reason of the last failure (EFS_ERR_ codes, or the phone's code). Any
 * thread, also while an operation runs: the value is read whole. */
WQXEFS_API int32_t WQXEFS_CALL WQXEFS_GetLastError(void);

/* The free bytes of the phone's storage that holds path; 0 on failure (a
 * phone may also report 0). Last errors: 2, 6, 263, or the phone's code. */
WQXEFS_API uint32_t WQXEFS_CALL WQXEFS_GetFreeMemSize(const char *path);

/* Does nothing: the library frees its own memory at unload. */
WQXEFS_API void WQXEFS_CALL WQXEFS_Free(void);

/* Packet mode: sends length bytes at data to the phone as they are, in
 * pieces of the phone's buffer length, and switches delivery to the
 * RcvCallBack on. data is read only during the call. Returns 0, the last
 * error unchanged, before the first WQXEFS_Open or when the link fails; 6
 * when the phone announced a buffer length of 0. */
WQXEFS_API WQXBOOL WQXEFS_CALL WriteStream(const void *data, uint32_t length);

/* Returns 0 and does nothing else. */
WQXEFS_API int16_t WQXEFS_CALL SendNotify(void);

/* Makes a folder on the phone. Last errors: 2, 6, 263, or the phone's code. */
WQXEFS_API WQXBOOL WQXEFS_CALL MakeDirectory(const char *path);

/* Removes a folder of the phone. Last errors: 2, 6, 263, or the phone's code. */
WQXEFS_API WQXBOOL WQXEFS_CALL DeleteDirectory(const char *path);

/* Asks the phone to enter packet mode and switches delivery to the
 * RcvCallBack on, whether or not the phone accepted. The next request of
 * any other call ends it. Last errors: 2, 263, or the phone's code. */
WQXEFS_API WQXBOOL WQXEFS_CALL ChangePacketMode(void);

/* Passes the 44-byte record to the phone unchanged; returns 1 when the
 * phone answered. Nothing of the answer is returned. Last errors: 2, 6
 * (null), 263, or the phone's code. */
WQXEFS_API WQXBOOL WQXEFS_CALL SendUserCmd(UserCmd *cmd);

/* Asks the phone for its battery level and writes through level the last
 * level it reported (0 if none), also on failure; a null level is not
 * written to. Last errors: 2, 263, or the phone's code. */
WQXEFS_API WQXBOOL WQXEFS_CALL GetBatteryLevel(int32_t *level);

/* The setters store one callback each (null removes it) and may be called
 * at any time, also before WQXEFS_Open and during a transfer (the next call
 * of the callback uses the new one). They leave the last error alone. */
WQXEFS_API void WQXEFS_CALL WQXEFS_SetReadFileEvent(ReadFileEvent fn);
WQXEFS_API void WQXEFS_CALL WQXEFS_SetWriteFileEvent(WriteFileEvent fn);
WQXEFS_API void WQXEFS_CALL WQXEFS_SetGetFileListEvent(GetFileListEvent fn);

/* Packet mode's callback: after each chunk the phone sends, it receives all
 * bytes waiting, on the receive thread, which reads nothing more until it
 * returns. During WQXEFS_RemoveFile or WQXEFS_GetFreeMemSize in packet mode
 * it also receives their answer, on the calling thread. It keeps no pointer
 * and sends no request (the answer could not arrive while it runs). It may
 * block, wait for another thread and call WQXEFS_Close and WQXEFS_Open; a
 * WQXEFS_Close or WQXEFS_Open on another thread waits for it only up to a
 * limit (see WQXEFS_Close). */
WQXEFS_API void WQXEFS_CALL WQXEFS_SetRcvCallBack(RcvCallBack fn);

/* ======================================================================
 * Extensions
 *
 * Exports beyond the original 33, for hosts that need more than they give.
 * Their names begin with WQXEFSX_; a host built for the 33 exports and the
 * interface above never meets them, and they change nothing of either. Each
 * runs on the calling thread and follows the rules of the header's top:
 * results, memory, one call at a time.
 * ====================================================================== */

/* What a listing record carries besides its name: size is the entry's size
 * in bytes (a folder's size is whatever the phone sent), and reserved[0] is
 * WQXEFSX_FOLDER_MARK for a folder, 0 for a file. */
#define WQXEFSX_FOLDER_MARK 1
static inline int WQXEFSX_IsFolder(const FileEntry *entry) { return entry->reserved[0] == WQXEFSX_FOLDER_MARK; }

/* Last-error codes that only the extensions leave. */
/* WQXEFSX_WriteFileFrom: the host's source did not hand over its bytes; the
 * write was stopped and the phone keeps nothing of it. */
#define EFS_ERR_SOURCE_FAILED 264
/* A callback of the host (a C++ host's) ended with an exception: the call
 * that made the callback fails with this code, whatever was thrown, and the
 * exception goes no further. A transfer ends there as after a failure (a
 * read or write the phone may still be in the middle of). The receive
 * callback of packet mode has no call to fail: its exception is dropped and
 * delivery goes on. */
#define EFS_ERR_CALLBACK_FAILED 265

/* Which listing WQXEFSX_ListFolder asks the phone for. */
#define WQXEFSX_LIST_FILES 0 /* as WQXEFS_GetFileList */
#define WQXEFSX_LIST_UI 1    /* as WQXEFS_GetUIFileList */

/* Lists a folder as WQXEFS_GetFileList (list WQXEFSX_LIST_FILES) or
 * WQXEFS_GetUIFileList (WQXEFSX_LIST_UI) do, with the same modes, progress
 * calls to the GetFileListEvent and last errors, but keeps every record the
 * phone sent (up to its 65,535), in the phone's order. Writes the phone's
 * count through count and the number of entries kept through kept (neither
 * when null) and returns the table of the kept entries. Returns null only on
 * failure, writing nothing; an empty folder gives a table of no entries.
 * The table is the library's, with room for the count (entries behind the
 * kept ones, up to the count, are zero). It stays valid until the next
 * WQXEFSX_ListFolder, which may fill it again in place, or unload; it does
 * not change what WQXEFS_GetFileList returned, nor does WQXEFS_GetFileList
 * change it. Last errors: those of WQXEFS_GetFileList; 6 also for a list
 * other than the two; 8 when the table cannot be allocated. Memory: while
 * the call runs, the stream and the table; after it, the table alone, at
 * most twice the records of the listing that filled it. */
WQXEFS_API FileEntry *WQXEFS_CALL WQXEFSX_ListFolder(const char *folder, uint32_t list, uint32_t mode,
                                                     uint32_t *count, uint32_t *kept);

/* The name (such as "EFS_ERR_TIMEOUT") and a one-line English text (such as
 * "the phone did not answer in time") of a code: the library's EFS_ERR_
 * codes, the phone's device codes (those of the emulated phone, 0x1000 on,
 * named PHONE_ERR_) and the system codes the library passes on in its
 * alerts (such as 31, ERROR_GEN_FAILURE: the phone no longer works). A
 * system code that coincides with a library code (6, 8) has the library
 * code's name and text. Never null; static texts, valid until unload. A code
 * the library does not know has the name "" and a text that says so. Any
 * thread, at any time; sends nothing and leaves the last error alone. */
WQXEFS_API const char *WQXEFS_CALL WQXEFSX_ErrorName(int32_t code);
WQXEFS_API const char *WQXEFS_CALL WQXEFSX_ErrorText(int32_t code);

/* Receives an alert of the library (a request refused because another one
 * runs, a write the phone's driver refused) in place of the message box (on
 * Windows) or the line on standard error (elsewhere). text is the library's
 * own, in UTF-8, valid only during the call. It runs on the thread that
 * raised the alert, inside the call that raised it, with no lock of the
 * library held; it may make no library call but the two stop calls. */
typedef void(WQXEFS_CALL *WQXEFSX_AlertHandler)(void *context, const char *text);

/* Routes the alerts to handler, called with context; null routes them back
 * to the box (or standard error). Any thread, at any time; an alert being
 * shown at that moment still goes where it was going. */
WQXEFS_API void WQXEFS_CALL WQXEFSX_SetAlertHandler(WQXEFSX_AlertHandler handler, void *context);

/* Fills buffer with the length bytes of the file that start at offset, and
 * returns 1; 0 when it cannot, which fails the write. Called once per chunk
 * (length at most the phone's chunk length), in the order of the file, on
 * the calling thread of WQXEFSX_WriteFileFrom; it may call
 * WQXEFS_WriteFileStop (which takes effect before the next chunk) and
 * nothing else of the library. */
typedef WQXBOOL(WQXEFS_CALL *WQXEFSX_WriteSource)(void *context, uint32_t offset, uint8_t *buffer,
                                                  uint32_t length);

/* Writes a file of size bytes to the phone as WQXEFS_WriteFile does (the same
 * requests, chunks, progress calls to the WriteFileEvent, stop and last
 * errors), taking the bytes from source piece by piece instead of from one
 * block of memory, so the host needs neither the whole file in memory nor a
 * mapping of it: the library holds one chunk. When source returns 0 the
 * write is stopped as WQXEFS_WriteFileStop stops it (source is not called
 * again), the phone keeps nothing, and the call fails with
 * EFS_ERR_SOURCE_FAILED; a source that throws (a C++ host's) has failed
 * the same way, and the call fails with EFS_ERR_CALLBACK_FAILED. A null
 * source is EFS_ERR_INVALID_ARG unless size is 0 (a file of no bytes asks
 * for none). */
WQXEFS_API WQXBOOL WQXEFS_CALL WQXEFSX_WriteFileFrom(const char *path, uint32_t size, WQXEFSX_WriteSource source,
                                                     void *context);

#endif /* WQXEFS_H */
