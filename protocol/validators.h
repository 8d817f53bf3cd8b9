// The answer validators. Each looks at the bytes waiting in the link's
// RxBuffer: 1 accepts them as the awaited answer (storing what it carries in
// the client), -1 rejects them, 0 leaves the decision to a later poll (fewer
// than 6 bytes). They never wait.
#pragma once

#include "protocol/request_engine.h"

namespace wqx {

// Copies the first 6 bytes of RxBuffer into rcvHdr; false while fewer wait.
bool ParseRcvHdr(TRequestEngine &client);
// Stores the u32 after the header as the client's LastError.
bool RaiseDeviceError(TRequestEngine &client);

int32_t CompareReqWQXReset(TRequestEngine &client);
int32_t CompareReqFileDelete(TRequestEngine &client);
int32_t CompareReqFileRename(TRequestEngine &client);
int32_t CompareReqGetAppInfo(TRequestEngine &client);
int32_t CompareReqWQXMakeDir(TRequestEngine &client);
int32_t CompareReqWQXDeleteDir(TRequestEngine &client);
int32_t CompareReqWQXChangePacketMode(TRequestEngine &client);
int32_t CompareReqGetFreeMemSize(TRequestEngine &client);
int32_t CompareReqGetFileList(TRequestEngine &client);
int32_t CompareReqGetBufferInfo(TRequestEngine &client);
int32_t CompareReqGetWQXInfo(TRequestEngine &client);
int32_t CompareReqFileRead(TRequestEngine &client);
int32_t CompareReqBattLevel(TRequestEngine &client);
int32_t CompareReqWQXSendUserCmd(TRequestEngine &client);
int32_t CompareReqFileWrite(TRequestEngine &client);
int32_t CompareResume(TRequestEngine &client);
int32_t CompareWriteDone(TRequestEngine &client);
int32_t CompareWriteStop(TRequestEngine &client);
int32_t CompareReqGetDigestKey(TRequestEngine &client);

} // namespace wqx
