#pragma once
// Binary tags: the encoding of every service request and reply, and of
// the boot-project, force-list and user-database files; the 20-byte
// service header in front of them; the writer and the reader.
//
// A tag is its id and its content length, each an MBUI (7 bits a byte,
// least significant group first, bit 7 on every byte but the last), then
// the content. Bit 7 of the id's value marks a container of tags. Tags
// start 4-aligned; a content alignment is reached by padding the length
// field, and a data tag's content is filled up to the next multiple of 4.

#include "Addr32.h"
#include "CmpItf.h"

#define CMPID_CmpBinTagUtil 4
#define CLASSID_CCmpBinTagUtil 4
#define ITFID_ICmpBinTagUtil 29
#define CMP_VERSION_CmpBinTagUtil 0x03040300

// Results of the writer and the reader.
#define ERR_BT_VALUE_TOO_LARGE 14      // an MBUI value does not fit 32 bits
#define ERR_BT_OUTSIDE_TAG 1024        // past the end of the enclosing tag
#define ERR_BT_OUTSIDE_BUFFER 1025     // past the document, no room, error state
#define ERR_BT_TOO_DEEP 1026           // too many nested tags
#define ERR_BT_NO_TAG 1027             // no tag open or entered
#define ERR_BT_NOT_DATA 1028           // content of a container asked for
#define ERR_BT_IN_DATA 1029            // a tag opened inside a data tag
#define ERR_BT_TAGS_OPEN 1030          // finished with tags still open
#define ERR_BT_ALIGNMENT 1031          // misaligned buffer, position or alignment

#define BTAG_MAX_TAGS 100
#define BTAG_HEADER_SIZE 20             // the service header in front of content
#define BTAG_STREAM_BUFFER_SIZE 175000  // the shared stream writer's first buffer
#define BTAG_PROTOCOL_SERVICE 0xCD55    // the ordinary service protocol

// Writer kinds.
#define BTAG_WRITER_BUFFER 1
#define BTAG_WRITER_FILE 2
#define BTAG_WRITER_STREAM 3
// Reader kinds.
#define BTAG_READER_BUFFER 1
#define BTAG_READER_FILE 2

// Move results of the reader.
#define BTAG_MOVE_ENTERED 0
#define BTAG_MOVE_LEFT 1
#define BTAG_MOVE_END 2
#define BTAG_MOVE_IN_DATA (-1)

// A data block passed by value between the communication layers.
typedef struct {
  RTS_UI8* pData;
  RTS_UI32 ulCount;
} PROTOCOL_DATA_UNIT;

// The service header, little-endian on the wire and in files. The content
// begins at header start + usHeaderSize + 4; the two last words are there
// only when usHeaderSize is at least 16 (header size 12: a 16-byte header).
typedef struct {
  RTS_UI16 usProtocolId;
  RTS_UI16 usHeaderSize;
  RTS_UI16 usServiceGroup;       // low 16 bits of the service group
  RTS_UI16 usServiceId;
  RTS_UI32 ulSessionId;
  RTS_UI32 ulContentSize;
  RTS_UI16 usServiceGroupHigh;   // high 16 bits of the service group
  RTS_UI16 usReserved;
} HEADER_TAG;
typedef HEADER_TAG HEADER_TAG_EXT;
static_assert(sizeof(HEADER_TAG) == 20, "the service header is 20 bytes");
static_assert(offsetof(HEADER_TAG, usServiceId) == 6, "service id at 6");
static_assert(offsetof(HEADER_TAG, ulSessionId) == 8, "session id at 8");
static_assert(offsetof(HEADER_TAG, ulContentSize) == 12, "content size at 12");
static_assert(offsetof(HEADER_TAG, usServiceGroupHigh) == 16, "group high word at 16");

// Low 16 bits: modulus; high 16 bits: remainder.
typedef RTS_UI32 BTAG_ALIGNMENT;
#define BTAG_ALIGN(mod, rem) ((static_cast<RTS_UI32>(rem) << 16) | (static_cast<RTS_UI32>(mod) & 0xFFFF))
#define BTAG_ALIGN_MOD(a) ((a) & 0xFFFF)
#define BTAG_ALIGN_REM(a) ((a) >> 16)

// One open tag of a writer.
typedef struct {
  RTS_UI32 ulTagId;
  RTS_UI32 ulLenOffset;    // offset of its length field, from the content start
  RTS_UI32 ulContentLen;   // content length so far
  RTS_UI8 ucLenBytes;      // bytes reserved for the length field
  RTS_UI8 bDataTag;
} BTAG_WRITER_ENTRY;
static_assert(sizeof(BTAG_WRITER_ENTRY) == 16, "writer stack entry");

// Writer and reader records keep the board's 32-bit layout (IEC programs
// hold them in blocks of fixed size): pointer and handle fields are 32
// bits wide, so buffers must lie in firmware memory.
typedef struct {
  Ptr32<RTS_UI8> pBuffer;     // first content byte (after the header once written)
  RTS_UI32 hFile;             // file handle, 0xFFFFFFFF for a memory writer
  RTS_UI32 ulCapacity;        // content bytes available
  RTS_UI32 ulPos;             // write position from the content start
  BTAG_WRITER_ENTRY tagStack[BTAG_MAX_TAGS];
  RTS_I32 iDepth;             // innermost open tag, -1 when none
  RTS_I32 iKind;              // BTAG_WRITER_*
  // File writer: file position of the content start. Memory writers: the
  // bytes of service header written in front of pBuffer (0 or 20).
  RTS_UI32 ulHeaderFilePos;
  RTS_I32 bSwap;
  RTS_I32 bError;             // set by a failed growth: every write refused
} BINTAGWRITER;
static_assert(sizeof(BINTAGWRITER) == 1636, "writer record");
static_assert(offsetof(BINTAGWRITER, tagStack) == 16, "writer stack at 16");
static_assert(offsetof(BINTAGWRITER, iDepth) == 1616, "writer depth at 1616");

typedef struct {
  RTS_UI32 ulPos;
  BTAG_WRITER_ENTRY tagStack[BTAG_MAX_TAGS];
  RTS_I32 iDepth;
  RTS_I32 bError;
} BINTAGSAVEPOINT;
static_assert(sizeof(BINTAGSAVEPOINT) == 1612, "writer save point");

// One entered tag of a reader.
typedef struct {
  RTS_UI32 ulTagId;
  RTS_UI32 ulContentLen;
  RTS_UI32 ulContentOffset;
} BTAG_READER_ENTRY;

typedef struct {
  // Buffer reader: the document. File reader: the free part of the scratch area.
  Ptr32<RTS_UI8> pBuffer;
  RTS_UI32 ulSize;
  RTS_UI32 hFile;
  RTS_UI32 ulPos;
  BTAG_READER_ENTRY tagStack[BTAG_MAX_TAGS];
  RTS_I32 iDepth;
  RTS_I32 iKind;
  RTS_UI32 ulFileBase;
} BINTAGREADER;
static_assert(sizeof(BINTAGREADER) == 1228, "reader record");
static_assert(offsetof(BINTAGREADER, iDepth) == 1216, "reader depth at 1216");

typedef struct {
  RTS_UI32 ulPos;
  BTAG_READER_ENTRY tagStack[BTAG_MAX_TAGS];
  RTS_I32 iDepth;
} BINTAGREADERSAVEPOINT;
static_assert(sizeof(BINTAGREADERSAVEPOINT) == 1208, "reader save point");

// The API in the interface's slot order, which the base service protocol
// relies on; the functions outside the interface follow it.
#define CMPBINTAGUTIL_API(X)                                                                    \
  X(RTS_RESULT, BTagSwapHeader, (HEADER_TAG* pHeader, RTS_I32 bSwap), (pHeader, bSwap))       \
  X(RTS_RESULT, BTagWriterInit2,                                                              \
    (BINTAGWRITER* pWriter, RTS_UI8* pBuffer, RTS_UI32 ulBufferSize, RTS_I32 bSwap),          \
    (pWriter, pBuffer, ulBufferSize, bSwap))                                                  \
  X(RTS_RESULT, BTagWriterInit, (BINTAGWRITER* pWriter, RTS_UI8* pBuffer, RTS_UI32 ulBufferSize), \
    (pWriter, pBuffer, ulBufferSize))                                                         \
  X(RTS_RESULT, BTagWriterStartService,                                                       \
    (BINTAGWRITER* pWriter, RTS_UI32 ulSessionId, RTS_UI16 usProtocolId,                      \
     RTS_UI32 ulServiceGroup, RTS_UI16 usServiceId),                                          \
    (pWriter, ulSessionId, usProtocolId, ulServiceGroup, usServiceId))                        \
  X(RTS_RESULT, BTagWriterFinishService,                                                      \
    (BINTAGWRITER* pWriter, RTS_UI8** ppHeader, RTS_UI32* pulSize), (pWriter, ppHeader, pulSize)) \
  X(RTS_RESULT, BTagWriterStartTag,                                                           \
    (BINTAGWRITER* pWriter, RTS_UI32 ulTagId, BTAG_ALIGNMENT align, RTS_UI32 ulMinLenBytes),  \
    (pWriter, ulTagId, align, ulMinLenBytes))                                                 \
  X(RTS_RESULT, BTagWriterAppendString, (BINTAGWRITER* pWriter, const char* psz), (pWriter, psz)) \
  X(RTS_RESULT, BTagWriterAppendWString, (BINTAGWRITER* pWriter, const RTS_WCHAR* pwsz),      \
    (pWriter, pwsz))                                                                          \
  X(RTS_RESULT, BTagWriterAppendBlob,                                                         \
    (BINTAGWRITER* pWriter, const void* pData, RTS_UI32 ulSize), (pWriter, pData, ulSize))    \
  X(RTS_RESULT, BTagWriterAppendRaw,                                                          \
    (BINTAGWRITER* pWriter, RTS_UI8** ppData, RTS_UI32 ulSize), (pWriter, ppData, ulSize))    \
  X(RTS_RESULT, BTagWriterAppendFillBytes,                                                    \
    (BINTAGWRITER* pWriter, RTS_UI8 ucFill, BTAG_ALIGNMENT align), (pWriter, ucFill, align))  \
  X(RTS_RESULT, BTagWriterAppendDummyBytes,                                                   \
    (BINTAGWRITER* pWriter, RTS_UI8 ucFill, RTS_UI32 ulCount), (pWriter, ucFill, ulCount))    \
  X(RTS_RESULT, BTagWriterEndTag, (BINTAGWRITER* pWriter, RTS_UI32 ulTagId), (pWriter, ulTagId)) \
  X(RTS_RESULT, BTagWriterSwitchBuffer,                                                       \
    (BINTAGWRITER* pWriter, RTS_UI8* pNewBuffer, RTS_UI32 ulNewSize, RTS_UI8** ppOldBuffer),  \
    (pWriter, pNewBuffer, ulNewSize, ppOldBuffer))                                            \
  X(RTS_RESULT, BTagWriterCreateSavepoint, (BINTAGWRITER* pWriter, BINTAGSAVEPOINT* pSave),   \
    (pWriter, pSave))                                                                         \
  X(RTS_RESULT, BTagWriterRestoreSavepoint, (BINTAGWRITER* pWriter, BINTAGSAVEPOINT* pSave),  \
    (pWriter, pSave))                                                                         \
  X(RTS_UI32, BTagWriterGetAvailableBuffer, (BINTAGWRITER* pWriter), (pWriter))               \
  X(RTS_RESULT, BTagWriterFinish,                                                             \
    (BINTAGWRITER* pWriter, RTS_UI8** ppBuffer, RTS_UI32* pulSize), (pWriter, ppBuffer, pulSize)) \
  X(RTS_RESULT, BTagWriteSingleTag,                                                           \
    (BINTAGWRITER* pWriter, RTS_UI32 ulTagId, BTAG_ALIGNMENT align, RTS_I32 bFill,            \
     const void* pData, RTS_UI32 ulSize),                                                     \
    (pWriter, ulTagId, align, bFill, pData, ulSize))                                          \
  X(RTS_RESULT, BTagWriteSingleTag2,                                                          \
    (BINTAGWRITER* pWriter, RTS_UI32 ulTagId, BTAG_ALIGNMENT align,                           \
     const void* const* ppData, const RTS_UI32* pulSizes),                                    \
    (pWriter, ulTagId, align, ppData, pulSizes))                                              \
  X(RTS_RESULT, BTagReaderInit, (BINTAGREADER* pReader, RTS_UI8* pData, RTS_UI32 ulSize),     \
    (pReader, pData, ulSize))                                                                 \
  X(RTS_I32, BTagReaderPeekNext, (BINTAGREADER* pReader), (pReader))                          \
  X(RTS_RESULT, BTagReaderMoveNext, (BINTAGREADER* pReader, RTS_I32* piMoved), (pReader, piMoved)) \
  X(RTS_RESULT, BTagReaderSkipContent, (BINTAGREADER* pReader), (pReader))                    \
  X(RTS_RESULT, BTagReaderGetTagId, (BINTAGREADER* pReader, RTS_UI32* pulTagId), (pReader, pulTagId)) \
  X(RTS_RESULT, BTagReaderGetTagLen, (BINTAGREADER* pReader, RTS_UI32* pulLen), (pReader, pulLen)) \
  X(RTS_RESULT, BTagReaderIsDataTag, (BINTAGREADER* pReader, RTS_I32* pbData), (pReader, pbData)) \
  X(RTS_RESULT, BTagReaderGetComplexContent,                                                  \
    (BINTAGREADER* pReader, RTS_UI8** ppContent, RTS_UI32* pulLen), (pReader, ppContent, pulLen)) \
  X(RTS_RESULT, BTagReaderGetContent,                                                         \
    (BINTAGREADER* pReader, RTS_UI8** ppContent, RTS_UI32* pulLen), (pReader, ppContent, pulLen)) \
  X(RTS_RESULT, BTagReaderGetString,                                                          \
    (BINTAGREADER* pReader, char** ppsz, RTS_UI32* pulLen, RTS_I32 bTerminate),               \
    (pReader, ppsz, pulLen, bTerminate))                                                      \
  X(RTS_RESULT, BTagReaderCreateSavepoint,                                                    \
    (BINTAGREADER* pReader, BINTAGREADERSAVEPOINT* pSave), (pReader, pSave))                  \
  X(RTS_RESULT, BTagReaderRestoreSavepoint,                                                   \
    (BINTAGREADER* pReader, BINTAGREADERSAVEPOINT* pSave), (pReader, pSave))                  \
  X(RTS_RESULT, BTagWriterFileInit, (BINTAGWRITER* pWriter, RTS_HANDLE hFile), (pWriter, hFile)) \
  X(RTS_RESULT, BTagWriterFileInit2, (BINTAGWRITER* pWriter, const char* pszFileName),        \
    (pWriter, pszFileName))                                                                   \
  X(RTS_RESULT, BTagWriterFileStreamInit, (BINTAGWRITER* pWriter, RTS_HANDLE hFile),          \
    (pWriter, hFile))                                                                         \
  X(RTS_RESULT, BTagReaderFileInit,                                                           \
    (BINTAGREADER* pReader, RTS_UI8* pScratch, RTS_UI32 ulScratchSize, RTS_HANDLE hFile),     \
    (pReader, pScratch, ulScratchSize, hFile))                                                \
  X(RTS_UI8*, BTagReaderGetFirstTag,                                                          \
    (BINTAGREADER* pReader, RTS_UI32* pulContainerId, RTS_UI32* pulTagId, RTS_UI32* pulLen,   \
     RTS_RESULT* pResult),                                                                    \
    (pReader, pulContainerId, pulTagId, pulLen, pResult))                                     \
  X(RTS_UI8*, BTagReaderGetNextTag,                                                           \
    (BINTAGREADER* pReader, RTS_UI32* pulContainerId, RTS_UI32* pulTagId, RTS_UI32* pulLen,   \
     RTS_RESULT* pResult),                                                                    \
    (pReader, pulContainerId, pulTagId, pulLen, pResult))

CMP_DECLARE_API(CMPBINTAGUTIL_API)
CMP_DECLARE_ITF(ICmpBinTagUtil, CMPBINTAGUTIL_API)
CMP_DECLARE_ENTRY(CmpBinTagUtil)

// Enters the next tag on the level iLevel (0: top level, 1: inside the
// container entered last, ...) through the component's interface, for
// its users; false at the level's end or on a broken document. A tag
// entered before and not read to its end is left first.
inline bool BTagEnterNext(ICmpBinTagUtil* bt, BINTAGREADER* pReader, RTS_I32 iLevel, RTS_UI32* pulTag) {
  RTS_I32 moved = 0;
  while (pReader->iDepth >= iLevel) {
    if (bt->IBTagReaderSkipContent(pReader) != ERR_OK || bt->IBTagReaderMoveNext(pReader, &moved) != ERR_OK ||
        moved != BTAG_MOVE_LEFT)
      return false;
  }
  if (pReader->iDepth != iLevel - 1) return false;
  if (bt->IBTagReaderMoveNext(pReader, &moved) != ERR_OK || moved != BTAG_MOVE_ENTERED) return false;
  return bt->IBTagReaderGetTagId(pReader, pulTag) == ERR_OK;
}

// MBUI helpers of the encoding, shared with the IEC tag library.
RTS_UI32 BTagGetLengthAsMBUI(RTS_UI32 ulValue);
// Whether a tag id names a data tag (bit 7 of the value clear).
inline bool BTagIsDataTag(RTS_UI32 ulTagId) { return (ulTagId & 0x80) == 0; }
