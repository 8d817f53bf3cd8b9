// The library's own texts: its trace lines (printf formats for Trace), the
// labels its requests are traced with, and the texts of its message boxes.
//
// These texts are kept byte for byte as they stand, the misspellings and the
// Korean texts included: hosts' and peers' logs are matched against them.
// Do not correct, reword, re-space or translate any of them.
//
// Each is a constexpr array, so GCC and clang still check a Trace or snprintf
// call's arguments against the format it names.
#pragma once

namespace wqx {
namespace texts {

// The link's receive thread and its callbacks (link/usb_link.cpp).
inline constexpr char kLowThreadCloseBegins[] = "TUSBLowThreadReal::Close() begins";
inline constexpr char kLowThreadCloseFinished[] = "TUSBLowThreadReal::Close() finished";
inline constexpr char kLowThreadStartBegins[] = "TUSBLowThreadReal::StartThread() begins";
inline constexpr char kLowThreadStopBegins[] = "TUSBLowThreadReal::StopThread() begins";
inline constexpr char kCallbackStillRuns[] = "LowThreadReal : OnDLLRecv still runs after %u ms; its thread ends later";
inline constexpr char kComThreadBegins[] = "LowThreadReal : ComThread is begins now";
inline constexpr char kLinkEndFailed[] = "LowThreadReal : the end of the link failed";
inline constexpr char kComThreadTerminated[] = "LowThreadReal : ComThread is terminiated";
inline constexpr char kLowThreadOutOfMemory[] = "LowThreadReal : out of memory";
inline constexpr char kLowThreadChunkDropped[] = "LowThreadReal : out of memory, a chunk of %d bytes dropped";
inline constexpr char kRawCallbackThrew[] = "OnDLLRecv() : the receive callback ended with an exception";
inline constexpr char kLowThreadUnexpectedFailure[] = "LowThreadReal : unexpected failure";
inline constexpr char kReceivedFromPhone[] = "<< Received from Phone. Length = %d";
inline constexpr char kRecvEventInvalidHandle[] = "UsbThr->OnRecvEvent INVALID_HANDLE_VALUE!!";
inline constexpr char kOnDllRecvCalled[] = "OnDLLRecv() 호출..\r\n";
inline constexpr char kRecvHandleLost[] = "OnRecvEvent Handle 끊겼음!! - 데이타 RCV 불가 ErrorCode : %d";
inline constexpr char kSendToPhoneBefore[] = "<< Send to Phone(before). Length = %d";
inline constexpr char kSendResultLength[] = "Send Result - Len = %6d";
inline constexpr char kBlockAnswered[] = "LowThreadReal : block %u answered. Result = %d";

// The connection strings (link/connection_strings.cpp).
inline constexpr char kGetConnectionStringCalled[] = "GetConnectionString called";

// The pipe's message box when a write is refused at once (link/usb_pipe.cpp).
inline constexpr char kBulkOutWriteFailedAlert[] = "Error! BulkOut 으로의 쓰기 실패 : %d";

// The request engine (protocol/request_engine.cpp).
inline constexpr char kPacketSendResult[] = "SendPacket(WQX Packet) Result = %d";
inline constexpr char kRequestLabel[] = "%s";
inline constexpr char kRequestResult[] = "%s Result = %d, LastError = %d";
inline constexpr char kSendLengthBelowOne[] = "SendPacket(). SendLen < 1";
inline constexpr char kNoAnswerWithin[] = "SendPacket(). No answer within %u ms";
inline constexpr char kDigestKeyRequest[] = "SEND WQX_CMD_REQ_GET_DIGEST_KEY";
inline constexpr char kDigestKeyResult[] = "DIGEST_KEY Result - %s";
inline constexpr char kDigestKeySuccess[] = "success";
inline constexpr char kDigestKeyFailure[] = "failure";

// The answers' validators (protocol/validators.cpp).
inline constexpr char kWqxErrorRaised[] = "TUSBWQXEFS :: WQX Error Raised. WQX ErrorCode = %d(%x)";
inline constexpr char kAppInfoShown[] = "AppInfo = [%s]\n";

// The guard against a second request while one awaits its answer
// (protocol/busy_guard.cpp).
inline constexpr char kDuplicateRefused[] = "%s refused: another request awaits its answer";
inline constexpr char kDuplicateRequestAlert[] = "WQXFileManager DLL Error! Duplicate SendPacket called";

// Shown in place of a path the host passed as null (efs/).
inline constexpr char kNullPathShown[] = "(null)";

// Open, close and the phone's buffers (efs/open_close.cpp).
inline constexpr char kOpenBegins[] = "TUSBWQXEFS :: Open(%s) begins";
inline constexpr char kOpenAgentSilent[] =
    "TUSBWQXEFS :: Open. The phone's agent did not answer as it should (LastError = %d)";
inline constexpr char kOpenFinished[] = "TUSBWQXEFS :: Open finished. SolutionVersion = %d";
inline constexpr char kCloseCalled[] = "TUSBWQXEFS :: Close()";
inline constexpr char kResetRequest[] = "SEND WQX_CMD_REQ_WQX_RESET";
inline constexpr char kWqxInfoRequest[] = "SEND WQX_CMD_REQ_GET_WQX_INFO";
inline constexpr char kBufferInfoRequest[] = "SEND WQX_CMD_REQ_GET_BUFFER_INFO";
inline constexpr char kBufferLengthShown[] =
    "TUSBWQXEFS :: GetWQXBufferLength. SV2. Type = %d, Rx = %d, Tx = %d, Result = %d ";

// The short commands (efs/short_commands.cpp).
inline constexpr char kArgumentRefused[] = "TUSBWQXEFS :: %s. Missing or over-long argument, nothing sent";
inline constexpr char kRemoveFileBegins[] = "TUSBWQXEFS :: RemoveFile(%s) begins";
inline constexpr char kFileDeleteRequest[] = "SEND WQX_CMD_REQ_FILE_DELETE";
inline constexpr char kRenameFileBegins[] = "TUSBWQXEFS :: RenameFile(%s, %s) begins";
inline constexpr char kFileRenameRequest[] = "SEND WQX_CMD_REQ_FILE_RENAME";
inline constexpr char kMakeDirectoryBegins[] = "TUSBWQXEFS :: MakeDirectory(%s) begins";
inline constexpr char kMakeDirRequest[] = "SEND WQX_CMD_REQ_MAKE_DIR";
inline constexpr char kDeleteDirectoryBegins[] = "TUSBWQXEFS :: DeleteDirectory(%s) begins";
inline constexpr char kDeleteDirRequest[] = "SEND WQX_CMD_REQ_DELETE_DIR";
inline constexpr char kFreeMemSizeBegins[] = "TUSBWQXEFS :: GetFreeMemSize(%s) begins";
inline constexpr char kFreeMemSizeRequest[] = "SEND WQX_CMD_REQ_GET_FREE_MEM_SIZE";
inline constexpr char kAppInfoBegins[] = "TUSBWQXEFS :: GetAppInfo(%s) begins";
inline constexpr char kAppInfoRequest[] = "SEND WQX_CMD_REQ_GET_APP_INFO";
inline constexpr char kBatteryLevelRequest[] = "SEND WQX_CMD_REQ_BATT_REVEL";
inline constexpr char kUserCmdShown[] = "SendUserCmd(arg1:%d, arg2:%d, ext:%.32s, extlen=%d)";
inline constexpr char kUserCmdRequest[] = "SEND WQX_REQ_USER_CMD";

// Packet mode and its stream (efs/packet_mode.cpp).
inline constexpr char kPacketModeEnds[] = "TUSBWQXEFS :: packet mode ends first (SET_DEFAULT_MODE sent: %d)";
inline constexpr char kPacketModeEndRequest[] = "SEND WQX_CMD_REQ_GET_WQX_INFO (END OF PACKET MODE)";
inline constexpr char kRequestEchoed[] = "%s : the phone sent the request back (packet mode)";
inline constexpr char kPacketModeBegins[] = "TUSBWQXEFS :: ChangePacketMode begins";
inline constexpr char kPacketModeRequest[] = "WQX_CMD_REQ_CHANGE_PKT_MODE";
inline constexpr char kPacketModeResult[] = "TUSBWQXEFS :: ChangePacketMode. Result = %d, LastError = %d";
inline constexpr char kWriteStreamBegins[] = "TUSBWQXEFS :: WriteStream(%u bytes) begins";
inline constexpr char kWriteStreamSendFailed[] = "TUSBWQXEFS :: WriteStream. Send failed after %u bytes";

// The listing (efs/file_list.cpp).
inline constexpr char kFileListBegins[] = "TUSBWQXEFS :: GetFileList(%s, mode %u, cmd %u) begins";
inline constexpr char kFileListCount[] = "TUSBWQXEFS :: GetFileList. FileCount = %u";
inline constexpr char kFileListFinished[] = "TUSBWQXEFS :: GetFileList finished. Stored = %u";
inline constexpr char kFileListRequest[] = "SEND WQX_CMD_REQ_GET_FILE_LIST";
inline constexpr char kFileListRequestFailed[] = "TUSBWQXEFS :: GetFileList request failed. LastError = %d";
inline constexpr char kFolderTableNoMemory[] = "TUSBWQXEFS :: ListFolder. No memory for a table of %u entries";
inline constexpr char kFileListBytesReceived[] = "TUSBWQXEFS :: GetFileList. %u of %u bytes received";

// Reading a file (efs/file_read.cpp).
inline constexpr char kReadChunkLengthZero[] = "TUSBWQXEFS :: ReadFile. Read chunk length 0";
inline constexpr char kReadNoDeviceInfo[] = "TUSBWQXEFS :: ReadFile. No device information: refused";
inline constexpr char kReadCallbackFailed[] = "TUSBWQXEFS :: ReadFile. The read callback ended with an exception";
inline constexpr char kReadBytesLost[] = "TUSBWQXEFS :: ReadFile. Bytes of the file could not be kept (out of memory)";
inline constexpr char kReadPhoneStopped[] = "TUSBWQXEFS :: ReadFile. The phone stopped the transfer";
inline constexpr char kReadFileEnds[] = "TUSBWQXEFS :: ReadFile ends. Received = %u, LastError = %d";
inline constexpr char kReadStopRequested[] = "TUSBWQXEFS :: ReadFile. Stop requested";
inline constexpr char kReadStopSent[] = "TUSBWQXEFS :: ReadFile. WQX_CMD_REQ_STOP sent. Result = %d";
inline constexpr char kReadFileBegins[] = "TUSBWQXEFS :: ReadFile(%s) begins";
inline constexpr char kFileReadRequest[] = "SEND WQX_CMD_REQ_FILE_READ";
inline constexpr char kReadRequestFailed[] = "TUSBWQXEFS :: ReadFile request failed. LastError = %d";
inline constexpr char kReadFileSize[] = "TUSBWQXEFS :: ReadFile. Size = %u, L = %u";
inline constexpr char kReadFileStop[] = "TUSBWQXEFS :: ReadFileStop";

// Writing a file (efs/file_write.cpp).
inline constexpr char kFileWriteRequest[] = "SEND WQX_CMD_REQ_FILE_WRITE";
inline constexpr char kWriteRequestFailed[] = "TUSBWQXEFS :: WriteFile request failed. LastError = %d";
inline constexpr char kWriteStopped[] = "TUSBWQXEFS :: WriteFile stopped";
inline constexpr char kWriteSourceFailed[] = "TUSBWQXEFS :: WriteFile. The source gave no bytes; stopped";
inline constexpr char kWriteFailed[] = "TUSBWQXEFS :: WriteFile failed. LastError = %d";
inline constexpr char kWriteNoEnd[] = "TUSBWQXEFS :: WriteFile. No end confirmed. LastError = %d";
inline constexpr char kWriteFinished[] = "TUSBWQXEFS :: WriteFile finished";
inline constexpr char kWriteFileBegins[] = "TUSBWQXEFS :: WriteFile(%s, %u bytes) begins";
inline constexpr char kWriteChunkLength[] = "TUSBWQXEFS :: WriteFile. L = %u";
inline constexpr char kWriteChunkLengthZero[] = "TUSBWQXEFS :: WriteFile. Write chunk length 0";
inline constexpr char kWriteNoMemory[] = "TUSBWQXEFS :: WriteFile. No memory for a chunk of %u bytes";
inline constexpr char kWriteFileStop[] = "TUSBWQXEFS :: WriteFileStop";

// The exports (api/exports.cpp).
inline constexpr char kConnectionStringFirst[] = "WQXEFS_GetConnectionString #1 TotalCount = %d, ret = 0x%08X\n";
inline constexpr char kConnectionStringSecond[] = "WQXEFS_GetConnectionString #2 TotalCount = %d, ret = 0x%08X\n";

} // namespace texts
} // namespace wqx
