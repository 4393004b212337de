#pragma once
// The file transfer service, service group 8: a file's size and CRC-32,
// downloads to the card and uploads from it in resumable chunks, directory
// listings page by page, and deleting, renaming and creating files and
// directories. A download is written to "<name>.tmp" and takes its name
// only once its size and CRC match. Every directory of the card is mirrored
// into the user manager below "/" so that rights on directories work.

#include "CmpAsyncMgr.h"
#include "CmpBinTagUtil.h"
#include "CmpItf.h"

#define CMPID_CmpFileTransfer 94
#define CLASSID_CCmpFileTransfer 49
#define ITFID_ICmpFileTransfer 40
#define CMP_VERSION_CmpFileTransfer 0x03040300

#define SRV_GROUP_FILETRANSFER 8

// The file-transfer event (provider 94), parameter id and version 1; its
// record is the application manager's EVTPARAM_AppFileTransfer.
#define EVT_FileTransfer 0x00010001
#define EVTPARAMID_FileTransfer 1
#define EVTVERSION_FileTransfer 1

#define FT_SETTINGS_SECTION "CmpFileTransfer"
#define FT_KEY_ASYNC_SERVICES "AsyncServices"

// Transfers at once; the fifth start fails with 17.
#define FT_MAX_TRANSFERS 4
// Open directory listings at once.
#define FT_MAX_LISTINGS 16
// A name before its suffix; with ".tmp" or ".bak" it fits 256 bytes.
#define FT_MAX_NAME 251
#define FT_NAME_BUFFER 256

// Results of a finished download.
#define ERR_FT_SIZE_MISMATCH 0x800
#define ERR_FT_CRC_MISMATCH 0x801

#define FT_DOWNLOAD 1
#define FT_UPLOAD 0

// The identity of a file's content, on the wire as two 32-bit words.
typedef struct {
  RTS_UI32 ulCRC;
  RTS_UI32 ulSize;
} FileInfo;
static_assert(sizeof(FileInfo) == 8, "FileInfo on the wire");

// Other components get only IBase.
#define CMPFILETRANSFER_API(X)

CMP_DECLARE_ITF(ICmpFileTransfer, CMPFILETRANSFER_API)
CMP_DECLARE_ENTRY(CmpFileTransfer)

// The handler of group 8; it finishes the request itself (0), hands it to
// a job with "AsyncServices" set (10, pending), or answers 2 (content
// shorter than announced) or 770 (unknown service).
RTS_RESULT FileTransferServiceHandler(RTS_UI32 ulChannelId, HEADER_TAG* pHeaderTag, PROTOCOL_DATA_UNIT pduData,
                                      PROTOCOL_DATA_UNIT pduSendBuffer);

// A client's name as the card and the rights see it: "\" and "/" both
// separate, empty and "." parts drop out, each directory takes the case it
// has on the card; "..", a drive (":") and a name longer than FT_MAX_NAME
// are refused (2). bAllowEmpty lets "" (the card's root) through.
// The job that serves a pending request, and the handler of its exception.
void FileTransferServiceHandlerAsync(void* pParam);
RTS_RESULT FileTransferAsnycExceptionHandler(RTS_HANDLE hTask, RTS_UI32 ulException, RegContext Context);

RTS_RESULT FileTransferCanonicalName(const char* pszName, char* pszOut, RTS_SIZE size, bool bAllowEmpty);

// The transfer engine (the handles are 32-bit wire handles).
RTS_RESULT FileTransferGetInfo(const char* pszName, FileInfo* pInfo, const FileInfo* pClientInfo);
RTS_UI32 FileTransferStartDownload(const char* pszName, const FileInfo* pInfo, RTS_UI32 ulChannelId, bool bResume,
                                   RTS_RESULT* pResult);
RTS_RESULT FileTransferDownload(RTS_UI32 hTransfer, RTS_UI32 ulChannelId, const RTS_UI8* pData, RTS_UI32 ulSize);
RTS_RESULT FileTransferEndDownload(RTS_UI32 hTransfer, RTS_UI32 ulChannelId);
RTS_UI32 FileTransferStartUpload(const char* pszName, const FileInfo* pInfo, RTS_UI32 ulChannelId, bool bResume,
                                 RTS_RESULT* pResult);
RTS_RESULT FileTransferUpload(RTS_UI32 hTransfer, RTS_UI32 ulChannelId, RTS_UI8* pBuffer, RTS_UI32* pulSize);
RTS_RESULT FileTransferEndUpload(RTS_UI32 hTransfer, RTS_UI32 ulChannelId);
RTS_RESULT FileTransferCancel(RTS_UI32 hTransfer, RTS_UI32 ulChannelId);
RTS_RESULT FileTransferCancelAll(RTS_UI32 ulChannelId);
// Transfers in use.
int FileTransferCount(void);
