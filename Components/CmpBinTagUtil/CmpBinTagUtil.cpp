/*
 * Writes and reads documents of nested tags, each an id and a length in 7-bit groups followed by
 * bytes or by further tags. A writer goes from an init through an optional service header, tag
 * starts, appends and tag ends to a finish, and every append updates the lengths of all open tags
 * at once. It works on a caller's buffer, straight on a file, or on one shared buffer flushed to a
 * file. Errors stick in the writer until it is finished or restored. A reader steps through tags
 * with peek and move, and the simple walk is built on those.
 */
#include "CmpBinTagUtil.h"

#include <cstring>

#include "CmpIecHandle.h"

// Files and memory are reached through the file and memory components'
// functions: a writer or reader works on a handle the caller opened.
#if __has_include("SysFile.h")
#include "SysFile.h"
// Without the file component's header the wrappers below still compile and answer
// ERR_NOT_SUPPORTED.
#define BTAG_HAVE_SYSFILE 1
#endif
#if __has_include("SysMem.h")
#include "SysMem.h"
// Without it allocation yields null, and stream writers are refused at their init.
#define BTAG_HAVE_SYSMEM 1
#endif

CMP_CM_STATICS

[[maybe_unused]] static const char s_szCmpName[] = "CmpBinTagUtil";
// The 32-bit form of an invalid file handle; the inits refuse it, and records that work on memory
// alone carry it.
static const RTS_UI32 INVALID_FILE32 = 0xFFFFFFFFu;

// The largest value that n MBUI bytes carry.
static const RTS_UI32 aulLengthBounds[9] = {0,          0x7F,       0x3FFF,     0x1FFFFF,  0xFFFFFFF,
                                            0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};

// The shared buffer of stream writers (boot projects): one writer at a time.
alignas(4) static RTS_UI8 s_ucStaticBuffer[BTAG_STREAM_BUFFER_SIZE];
// Starts at the static array and moves to the heap once a stream writer outgrows it;
// s_bBufferDynamic tells which of the two it is. A grown buffer stays for later writers until
// CH_EXIT.
static RTS_UI8* s_pBuffer = s_ucStaticBuffer;
static RTS_UI32 s_ulBufferSize = BTAG_STREAM_BUFFER_SIZE;
static RTS_I32 s_bBufferDynamic = 0;
// Claimed by an atomic exchange and given back by ReleaseStreamBuffer.
static RTS_I32 s_bBufferInUse = 0;

// Stands in for the content of an empty string tag, so the caller gets a terminated string instead
// of null. It is shared by all readers.
static RTS_UI8 s_szEmpty[1] = {0};

/* ---- small helpers ---------------------------------------------------- */

static RTS_UI32 LengthBound(RTS_UI32 ulBytes) {
  // Each byte carries 7 bits: one byte reaches 127, two reach 16383. From five bytes on every
  // 32-bit length fits.
  return ulBytes < 9 ? aulLengthBounds[ulBytes] : 0xFFFFFFFFu;
}

// Counts the 7-bit groups of the value: 300 is above 127, 300 >> 7 is 2, so it takes 2 bytes. Zero
// still takes one.
RTS_UI32 BTagGetLengthAsMBUI(RTS_UI32 ulValue) {
  RTS_UI32 n = 1;
  while (ulValue > 0x7F) {
    ulValue >>= 7;
    n++;
  }
  return n;
}

// The value in exactly n bytes; groups beyond the value are zero.
static void EncodeMBUI(RTS_UI8* pDst, RTS_UI32 ulValue, RTS_UI32 n) {
  // Lowest group first. 300 in 2 bytes is AC 02; in 6 bytes it is AC 82 80 80 80 00, the same
  // value. Tag headers use this freedom to pad themselves to an alignment.
  for (RTS_UI32 i = 0; i < n; i++) {
    RTS_UI32 shift = 7 * i;
    // Shifting a 32-bit value by 32 or more is undefined, so groups past the value are set to zero
    // explicitly.
    RTS_UI8 b = shift < 32 ? static_cast<RTS_UI8>((ulValue >> shift) & 0x7F) : 0;
    // The top bit says that another byte follows, so the last byte alone goes without it.
    if (i + 1 < n) b |= 0x80;
    pDst[i] = b;
  }
}

static RTS_UI32 Swap32(RTS_UI32 v) { return __builtin_bswap32(v); }
static RTS_UI16 Swap16(RTS_UI16 v) { return __builtin_bswap16(v); }

// File access; each returns 0 only when the whole request was served.
static RTS_RESULT FileWrite(RTS_UI32 hFile, const void* p, RTS_UI32 n) {
  if (n == 0) return ERR_OK;
#ifdef BTAG_HAVE_SYSFILE
  RTS_RESULT r = ERR_OK;
  RTS_SIZE done = SysFileWrite(FromIecHandle(hFile), static_cast<const RTS_UI8*>(p), n, &r);
  // The byte count decides; the code left in r is not looked at, and a short write counts as a
  // failure.
  return done == n ? ERR_OK : ERR_FAILED;
#else
  (void)hFile;
  (void)p;
  return ERR_NOT_SUPPORTED;
#endif
}
static RTS_RESULT FileRead(RTS_UI32 hFile, void* p, RTS_UI32 n) {
  if (n == 0) return ERR_OK;
#ifdef BTAG_HAVE_SYSFILE
  RTS_RESULT r = ERR_OK;
  RTS_SIZE done = SysFileRead(FromIecHandle(hFile), static_cast<RTS_UI8*>(p), n, &r);
  return done == n ? ERR_OK : ERR_FAILED;
#else
  (void)hFile;
  (void)p;
  return ERR_NOT_SUPPORTED;
#endif
}
static RTS_RESULT FileSetPos(RTS_UI32 hFile, RTS_UI32 ulPos) {
#ifdef BTAG_HAVE_SYSFILE
  return SysFileSetPos(FromIecHandle(hFile), ulPos);
#else
  (void)hFile;
  (void)ulPos;
  return ERR_NOT_SUPPORTED;
#endif
}
static RTS_RESULT FileGetPos(RTS_UI32 hFile, RTS_UI32* pulPos) {
#ifdef BTAG_HAVE_SYSFILE
  RTS_SIZE pos = 0;
  RTS_RESULT r = SysFileGetPos(FromIecHandle(hFile), &pos);
  if (r == ERR_OK) {
    // Offsets in the writer are 32 bits wide, so a position beyond that cannot be represented and
    // is refused.
    if (pos > 0xFFFFFFFFu) return ERR_FAILED;
    *pulPos = static_cast<RTS_UI32>(pos);
  }
  return r;
#else
  (void)hFile;
  (void)pulPos;
  return ERR_NOT_SUPPORTED;
#endif
}
// Created or emptied, for writing and reading back: widening a length
// field reads the bytes behind it.
static RTS_HANDLE FileOpenWrite(const char* pszName) {
#ifdef BTAG_HAVE_SYSFILE
  RTS_RESULT r = ERR_OK;
  RTS_HANDLE h = SysFileOpen(pszName, AM_WRITE_PLUS, &r);
  return r == ERR_OK ? h : RTS_INVALID_HANDLE;
#else
  (void)pszName;
  return RTS_INVALID_HANDLE;
#endif
}
static void FileClose(RTS_HANDLE h) {
#ifdef BTAG_HAVE_SYSFILE
  SysFileClose(h);
#else
  (void)h;
#endif
}

// Lets the stream init refuse before it claims the shared buffer.
static bool MemAvailable(void) {
#ifdef BTAG_HAVE_SYSMEM
  return true;
#else
  return false;
#endif
}
static void* MemAlloc(RTS_UI32 n) {
#ifdef BTAG_HAVE_SYSMEM
  return SysMemAllocData(s_szCmpName, n, nullptr);
#else
  (void)n;
  return nullptr;
#endif
}
static void* MemRealloc(void* p, RTS_UI32 n) {
#ifdef BTAG_HAVE_SYSMEM
  return SysMemReallocData(s_szCmpName, p, n, nullptr);
#else
  (void)p;
  (void)n;
  return nullptr;
#endif
}
static void MemFree(void* p) {
#ifdef BTAG_HAVE_SYSMEM
  if (p != nullptr) SysMemFreeData(s_szCmpName, p);
#else
  (void)p;
#endif
}

/* ---- service header --------------------------------------------------- */

RTS_RESULT BTagSwapHeader(HEADER_TAG* pHeader, RTS_I32 bSwap) {
  if (pHeader == nullptr) return ERR_PARAMETER;
  if (!bSwap) return ERR_OK;
  // Serves both directions: the size is read before swapping and taken
  // from the swapped value when the plain one cannot be a header size.
  RTS_UI16 usHeaderSize = pHeader->usHeaderSize;
  // A plain size of 16 stays 16. One that arrives swapped reads 0x1000 = 4096, is above 255, and
  // is replaced by the swapped-back 16.
  pHeader->usProtocolId = Swap16(pHeader->usProtocolId);
  pHeader->usHeaderSize = Swap16(pHeader->usHeaderSize);
  pHeader->usServiceGroup = Swap16(pHeader->usServiceGroup);
  pHeader->usServiceId = Swap16(pHeader->usServiceId);
  pHeader->ulSessionId = Swap32(pHeader->ulSessionId);
  pHeader->ulContentSize = Swap32(pHeader->ulContentSize);
  if (usHeaderSize > 255) usHeaderSize = pHeader->usHeaderSize;
  // Smaller headers do not have the last two fields, so those bytes are left alone.
  if (usHeaderSize >= 16) {
    pHeader->usServiceGroupHigh = Swap16(pHeader->usServiceGroupHigh);
    pHeader->usReserved = Swap16(pHeader->usReserved);
  }
  return ERR_OK;
}

/* ---- writer ----------------------------------------------------------- */

static bool WriterValid(const BINTAGWRITER* pWriter) {
  // iDepth is the index of the innermost open tag, -1 when none is open. Checking it here keeps
  // later uses of tagStack within its bounds.
  return pWriter != nullptr && pWriter->iKind >= BTAG_WRITER_BUFFER &&
         pWriter->iKind <= BTAG_WRITER_STREAM && pWriter->iDepth >= -1 &&
         pWriter->iDepth < BTAG_MAX_TAGS - 1;
}

// A stream writer counts as a memory writer: its bytes stay in the shared buffer until a service
// or the whole writer is finished.
static bool IsMemoryWriter(const BINTAGWRITER* pWriter) {
  return pWriter->iKind != BTAG_WRITER_FILE;
}

static void ResetWriter(BINTAGWRITER* pWriter) {
  // File handle, kind, capacity and swapping survive, so a stream writer can begin its next
  // service. pBuffer is left to the caller to set back.
  pWriter->ulPos = 0;
  pWriter->iDepth = -1;
  pWriter->bError = 0;
  pWriter->ulHeaderFilePos = 0;
}

// Writes n bytes at a content offset below the position (a length field).
static RTS_RESULT WriterPatch(BINTAGWRITER* pWriter, RTS_UI32 ulOffset, const RTS_UI8* p, RTS_UI32 n) {
  // Offsets count from the start of the content. In memory pBuffer already points behind a service
  // header; in a file ulHeaderFilePos is the position of content offset 0.
  if (IsMemoryWriter(pWriter)) {
    memcpy(pWriter->pBuffer.get() + ulOffset, p, n);
    return ERR_OK;
  }
  RTS_UI32 base = pWriter->ulHeaderFilePos;
  RTS_RESULT r = FileSetPos(pWriter->hFile, base + ulOffset);
  if (r == ERR_OK) r = FileWrite(pWriter->hFile, p, n);
  // The file goes back to the append position even when the patch failed, because WriterPut writes
  // wherever the file stands. The first error is the one reported.
  RTS_RESULT r2 = FileSetPos(pWriter->hFile, base + pWriter->ulPos);
  return r != ERR_OK ? r : r2;
}

// Appends n bytes at the position (room was made by IncreaseTagSize).
// Nothing to append may come without bytes (a null pointer).
static RTS_RESULT WriterPut(BINTAGWRITER* pWriter, const void* p, RTS_UI32 n) {
  if (n == 0) return ERR_OK;
  if (IsMemoryWriter(pWriter)) {
    memcpy(pWriter->pBuffer.get() + pWriter->ulPos, p, n);
  } else {
    RTS_RESULT r = FileWrite(pWriter->hFile, p, n);
    if (r != ERR_OK) return r;
  }
  // Advances after a complete write, so ulPos does not count bytes that failed to arrive.
  pWriter->ulPos += n;
  return ERR_OK;
}

static RTS_RESULT WriterPutFill(BINTAGWRITER* pWriter, RTS_UI8 ucFill, RTS_UI32 n) {
  if (IsMemoryWriter(pWriter)) {
    memset(pWriter->pBuffer.get() + pWriter->ulPos, ucFill, n);
    pWriter->ulPos += n;
    return ERR_OK;
  }
  RTS_UI8 chunk[256];
  memset(chunk, ucFill, sizeof(chunk));
  // A file gets the fill in pieces: 600 bytes go out as 256, 256 and 88. WriterPut moves the
  // position on for each piece.
  while (n > 0) {
    RTS_UI32 k = n < sizeof(chunk) ? n : static_cast<RTS_UI32>(sizeof(chunk));
    RTS_RESULT r = WriterPut(pWriter, chunk, k);
    if (r != ERR_OK) return r;
    n -= k;
  }
  return ERR_OK;
}

static RTS_RESULT WriteLengthField(BINTAGWRITER* pWriter, const BTAG_WRITER_ENTRY& e) {
  // ucLenBytes is a single byte, so 256 bytes hold the longest possible field.
  RTS_UI8 field[256];
  EncodeMBUI(field, e.ulContentLen, e.ucLenBytes);
  return WriterPatch(pWriter, e.ulLenOffset, field, e.ucLenBytes);
}

// Gives the stream writer at least ulNeeded free bytes in a larger shared
// buffer; the header written in front of the content moves along.
static RTS_RESULT GrowStreamBuffer(BINTAGWRITER* pWriter, RTS_UI32 ulNeeded) {
  RTS_UI32 ulFront = pWriter->ulHeaderFilePos;
  // The extra 64 KiB keep a run of small appends from reallocating each time. The sum is taken in
  // 64 bits so that it can be checked before it is narrowed.
  RTS_UI64 newSize = static_cast<RTS_UI64>(ulFront) + pWriter->ulPos + ulNeeded + 65536;
  if (newSize > 0xFFFFFFFFu) return ERR_BT_OUTSIDE_BUFFER;
  RTS_UI8* pNew;
  if (s_bBufferDynamic) {
    pNew = static_cast<RTS_UI8*>(MemRealloc(s_pBuffer, static_cast<RTS_UI32>(newSize)));
  } else {
    pNew = static_cast<RTS_UI8*>(MemAlloc(static_cast<RTS_UI32>(newSize)));
    // The static array cannot be reallocated, so header and content are copied by hand the first
    // time.
    if (pNew != nullptr) memcpy(pNew, s_pBuffer, ulFront + pWriter->ulPos);
  }
  if (pNew == nullptr) return ERR_BT_OUTSIDE_BUFFER;
  if (!Addr32Fits(pNew + newSize)) {
    MemFree(pNew);
    return ERR_BT_OUTSIDE_BUFFER;
  }
  s_pBuffer = pNew;
  s_ulBufferSize = static_cast<RTS_UI32>(newSize);
  s_bBufferDynamic = 1;
  // The block may have moved. Pointers handed out earlier by BTagWriterAppendRaw are stale from
  // here on.
  pWriter->pBuffer.set(pNew + ulFront);
  pWriter->ulCapacity = s_ulBufferSize - BTAG_HEADER_SIZE;
  return ERR_OK;
}

// Grows every open tag by n bytes about to be appended, widening a length
// field by 4 bytes where it can no longer carry its tag's length, so the
// document is consistent at every moment.
static RTS_RESULT IncreaseTagSize(BINTAGWRITER* pWriter, RTS_UI32 n) {
  // Works in two passes. The first adds up what the append costs, including widened fields, and
  // checks the room before any length changes. The second updates the lengths from the innermost
  // tag outwards.
  if (pWriter->bError) return ERR_BT_OUTSIDE_BUFFER;

  RTS_UI64 needed = n;
  for (RTS_I32 i = pWriter->iDepth; i >= 0; i--) {
    const BTAG_WRITER_ENTRY& e = pWriter->tagStack[i];
    RTS_UI64 len = e.ulContentLen + needed;
    // A widened inner field is content of the tags around it, so its 4 bytes count for them too.
    // With 120 bytes in a one-byte field, appending 20 gives 140, above 127, and the enclosing
    // tags grow by 24.
    if (len > LengthBound(e.ucLenBytes)) needed += 4;
    // Set to 2^32, which the test after the loop takes as too large; a tag's length must stay
    // within 32 bits.
    if (e.ulContentLen + needed > 0xFFFFFFFFu) needed = 0x100000000ull;
  }
  if (needed > 0xFFFFFFFFu) {
    pWriter->bError = 1;
    return ERR_BT_OUTSIDE_BUFFER;
  }
  // The first comparison keeps the subtraction from wrapping around.
  if (pWriter->ulCapacity < pWriter->ulPos || pWriter->ulCapacity - pWriter->ulPos < needed) {
    if (pWriter->iKind != BTAG_WRITER_STREAM ||
        GrowStreamBuffer(pWriter, static_cast<RTS_UI32>(needed)) != ERR_OK) {
      pWriter->bError = 1;
      return ERR_BT_OUTSIDE_BUFFER;
    }
  }

  RTS_UI32 addend = n;
  for (RTS_I32 i = pWriter->iDepth; i >= 0; i--) {
    BTAG_WRITER_ENTRY& e = pWriter->tagStack[i];
    e.ulContentLen += addend;
    // One byte becomes five, which carry any 32-bit length, so a field is widened at most once.
    if (e.ulContentLen > LengthBound(e.ucLenBytes)) {
      // Widen by 4: every content offset keeps its remainder modulo 4.
      RTS_UI32 ulFieldEnd = e.ulLenOffset + e.ucLenBytes;
      // Everything already written behind the length field has to make room, including inner tags
      // that are complete.
      RTS_UI32 ulTail = pWriter->ulPos - ulFieldEnd;
      if (IsMemoryWriter(pWriter)) {
        RTS_UI8* pBuf = pWriter->pBuffer.get();
        memmove(pBuf + ulFieldEnd + 4, pBuf + ulFieldEnd, ulTail);
      } else if (ulTail > 0) {
        // A file cannot shift its bytes in place, so the tail is read into memory and written back
        // 4 bytes further on.
        void* pTmp = MemAlloc(ulTail);
        if (pTmp == nullptr) return ERR_NOMEMORY;
        RTS_UI32 base = pWriter->ulHeaderFilePos;
        RTS_RESULT r = FileSetPos(pWriter->hFile, base + ulFieldEnd);
        if (r == ERR_OK) r = FileRead(pWriter->hFile, pTmp, ulTail);
        if (r == ERR_OK) r = FileSetPos(pWriter->hFile, base + ulFieldEnd + 4);
        if (r == ERR_OK) r = FileWrite(pWriter->hFile, pTmp, ulTail);
        MemFree(pTmp);
        if (r != ERR_OK) {
          pWriter->bError = 1;
          return ERR_FAILED;
        }
      }
      pWriter->ulPos += 4;
      e.ucLenBytes = static_cast<RTS_UI8>(e.ucLenBytes + 4);
      addend += 4;
      // The length fields of the inner open tags lay in the moved part. Without this their next
      // update would hit the wrong bytes.
      for (RTS_I32 j = i + 1; j <= pWriter->iDepth; j++) pWriter->tagStack[j].ulLenOffset += 4;
    }
    // Written even when not widened, since the length itself changed. In a file this also brings
    // the position back to the end of the content.
    RTS_RESULT r = WriteLengthField(pWriter, e);
    if (r != ERR_OK) {
      pWriter->bError = 1;
      return r;
    }
  }
  return ERR_OK;
}

RTS_RESULT BTagWriterInit2(BINTAGWRITER* pWriter, RTS_UI8* pBuffer, RTS_UI32 ulBufferSize, RTS_I32 bSwap) {
  if (pWriter == nullptr || pBuffer == nullptr || ulBufferSize == 0) return ERR_PARAMETER;
  // Tag alignment is reckoned in content offsets, so the buffer has to start on a 4-byte boundary
  // for it to show in the addresses too.
  if ((reinterpret_cast<RTS_UINTPTR>(pBuffer) & 3) != 0) return ERR_BT_ALIGNMENT;
  // The header reserve comes off the size: a smaller buffer would leave a
  // capacity that wraps around.
  if (ulBufferSize < BTAG_HEADER_SIZE) return ERR_PARAMETER;
  if (!Addr32Fits(pBuffer + ulBufferSize)) return ERR_PARAMETER;
  *pWriter = BINTAGWRITER{};
  pWriter->pBuffer.set(pBuffer);
  pWriter->hFile = INVALID_FILE32;
  // The reserve is taken off whether or not a service header follows, so BTagWriterStartService
  // can shift the content back without a new size check.
  pWriter->ulCapacity = ulBufferSize - BTAG_HEADER_SIZE;
  pWriter->iDepth = -1;
  pWriter->iKind = BTAG_WRITER_BUFFER;
  pWriter->bSwap = bSwap;
  return ERR_OK;
}

RTS_RESULT BTagWriterInit(BINTAGWRITER* pWriter, RTS_UI8* pBuffer, RTS_UI32 ulBufferSize) {
  return BTagWriterInit2(pWriter, pBuffer, ulBufferSize, 0);
}

RTS_RESULT BTagWriterFileInit(BINTAGWRITER* pWriter, RTS_HANDLE hFile) {
  // The file stays the caller's: the writer stores the handle and does not close it.
  RTS_UI32 h = ToIecHandle(hFile);
  if (pWriter == nullptr || hFile == nullptr || h == INVALID_FILE32) return ERR_PARAMETER;
  *pWriter = BINTAGWRITER{};
  pWriter->hFile = h;
  // A file has no fixed size. The largest value makes the capacity check in IncreaseTagSize guard
  // against offsets beyond 32 bits.
  pWriter->ulCapacity = 0xFFFFFFFFu;
  pWriter->iDepth = -1;
  pWriter->iKind = BTAG_WRITER_FILE;
  // Content offsets count from where the file stands now.
  RTS_UI32 pos = 0;
  if (FileGetPos(h, &pos) == ERR_OK) pWriter->ulHeaderFilePos = pos;
  return ERR_OK;
}

RTS_RESULT BTagWriterFileInit2(BINTAGWRITER* pWriter, const char* pszFileName) {
  // Checked before the open, because opening empties an existing file.
  if (pWriter == nullptr || pszFileName == nullptr) return ERR_PARAMETER;
  RTS_HANDLE h = FileOpenWrite(pszFileName);
  if (h == RTS_INVALID_HANDLE || h == nullptr) return ERR_PARAMETER;
  // The caller closes the file (its handle is in the record until Finish).
  RTS_RESULT r = BTagWriterFileInit(pWriter, h);
  if (r != ERR_OK) FileClose(h);
  return r;
}

RTS_RESULT BTagWriterFileStreamInit(BINTAGWRITER* pWriter, RTS_HANDLE hFile) {
  RTS_UI32 h = ToIecHandle(hFile);
  if (pWriter == nullptr || hFile == nullptr || h == INVALID_FILE32) return ERR_PARAMETER;
  // Tested before the claim below, so that this refusal leaves the flag as it was.
  if (!MemAvailable() || s_pBuffer == nullptr) return ERR_NOMEMORY;
  // The exchange lets exactly one of two competing tasks see 0; the other gets ERR_NOMEMORY. A
  // writer that got through here must reach BTagWriterFinish, even after an error, or later stream
  // writers are turned away.
  if (__atomic_exchange_n(&s_bBufferInUse, 1, __ATOMIC_ACQ_REL) != 0) return ERR_NOMEMORY;
  *pWriter = BINTAGWRITER{};
  pWriter->pBuffer.set(s_pBuffer);
  pWriter->hFile = h;
  pWriter->ulCapacity = s_ulBufferSize - BTAG_HEADER_SIZE;
  pWriter->iDepth = -1;
  pWriter->iKind = BTAG_WRITER_STREAM;
  return ERR_OK;
}

// Release order pairs with the exchange at the claim: the next owner sees the buffer pointer and
// size as the last one left them.
static void ReleaseStreamBuffer(void) { __atomic_store_n(&s_bBufferInUse, 0, __ATOMIC_RELEASE); }

RTS_RESULT BTagWriterStartService(BINTAGWRITER* pWriter, RTS_UI32 ulSessionId, RTS_UI16 usProtocolId,
                                  RTS_UI32 ulServiceGroup, RTS_UI16 usServiceId) {
  if (!WriterValid(pWriter)) return ERR_PARAMETER;
  // The header goes in front of the first tag, once.
  if (pWriter->ulPos != 0 || pWriter->iDepth != -1) return ERR_PARAMETER;
  HEADER_TAG hdr;
  hdr.usProtocolId = usProtocolId;
  hdr.usHeaderSize = 16;
  // A 32-bit group is split over two fields: 0x00010002 puts 2 here and 1 into usServiceGroupHigh.
  hdr.usServiceGroup = static_cast<RTS_UI16>(ulServiceGroup & 0xFFFF);
  hdr.usServiceId = usServiceId;
  hdr.ulSessionId = ulSessionId;
  // Not known yet; BTagWriterFinishService patches it.
  hdr.ulContentSize = 0;
  hdr.usServiceGroupHigh = static_cast<RTS_UI16>(ulServiceGroup >> 16);
  hdr.usReserved = 0;
  BTagSwapHeader(&hdr, pWriter->bSwap);

  if (IsMemoryWriter(pWriter)) {
    // A non-zero value means that a header already stands in front of the content.
    if (pWriter->ulHeaderFilePos != 0) return ERR_PARAMETER;
    RTS_UI8* pBuf = pWriter->pBuffer.get();
    memcpy(pBuf, &hdr, sizeof(hdr));
    // From here on content offset 0 is the byte behind the header, so tags and alignment work as
    // without a service.
    pWriter->pBuffer.set(pBuf + BTAG_HEADER_SIZE);
    pWriter->ulHeaderFilePos = BTAG_HEADER_SIZE;
    return ERR_OK;
  }
  RTS_RESULT r = FileWrite(pWriter->hFile, &hdr, sizeof(hdr));
  if (r != ERR_OK) return ERR_FAILED;
  RTS_UI32 pos = 0;
  if (FileGetPos(pWriter->hFile, &pos) != ERR_OK) return ERR_FAILED;
  // Read back instead of computed, as the file may have held something before the header.
  pWriter->ulHeaderFilePos = pos;
  return ERR_OK;
}

RTS_RESULT BTagWriterFinishService(BINTAGWRITER* pWriter, RTS_UI8** ppHeader, RTS_UI32* pulSize) {
  if (!WriterValid(pWriter)) return ERR_PARAMETER;
  // The size counts the content alone, without the header, and is swapped like the header fields.
  RTS_UI32 ulContent = pWriter->bSwap ? Swap32(pWriter->ulPos) : pWriter->ulPos;

  if (IsMemoryWriter(pWriter)) {
    // Without a header in front there is nothing to patch.
    if (pWriter->ulHeaderFilePos != BTAG_HEADER_SIZE) return ERR_PARAMETER;
    RTS_UI8* pHeader = pWriter->pBuffer.get() - BTAG_HEADER_SIZE;
    // memcpy rather than an assignment through a cast pointer, so neither alignment nor aliasing
    // matters.
    memcpy(pHeader + offsetof(HEADER_TAG, ulContentSize), &ulContent, sizeof(ulContent));
    RTS_UI32 ulTotal = pWriter->ulPos + BTAG_HEADER_SIZE;
    if (ppHeader != nullptr) *ppHeader = pHeader;
    if (pulSize != nullptr) *pulSize = ulTotal;
    if (pWriter->iKind == BTAG_WRITER_STREAM) {
      if (FileWrite(pWriter->hFile, pHeader, ulTotal) != ERR_OK) {
        // The record did not reach the file: refuse everything after it.
        pWriter->bError = 1;
        return ERR_FAILED;
      }
      // The writer is ready for another service and keeps its claim on the shared buffer. Clearing
      // ulHeaderFilePos is what lets BTagWriterStartService accept it again.
      ResetWriter(pWriter);
      // Taken from s_pBuffer because the buffer may have moved to the heap since the init.
      pWriter->pBuffer.set(s_pBuffer);
    }
    return ERR_OK;
  }

  if (pWriter->ulHeaderFilePos < BTAG_HEADER_SIZE) return ERR_PARAMETER;
  RTS_UI32 base = pWriter->ulHeaderFilePos;
  // base is the position right behind the header, so this goes back into the header to the content
  // size.
  RTS_RESULT r = FileSetPos(pWriter->hFile, base - 8);
  if (r == ERR_OK) r = FileWrite(pWriter->hFile, &ulContent, sizeof(ulContent));
  // Leaves the file at the end of the content, ready for whatever is written next.
  RTS_RESULT r2 = FileSetPos(pWriter->hFile, base + pWriter->ulPos);
  if (r != ERR_OK || r2 != ERR_OK) return ERR_FAILED;
  if (ppHeader != nullptr) *ppHeader = nullptr;
  return ERR_OK;
}

RTS_RESULT BTagWriterStartTag(BINTAGWRITER* pWriter, RTS_UI32 ulTagId, BTAG_ALIGNMENT align,
                              RTS_UI32 ulMinLenBytes) {
  if (!WriterValid(pWriter)) return ERR_PARAMETER;
  if (pWriter->bError) return ERR_BT_OUTSIDE_BUFFER;
  // The alignment states the remainder modulo 4 at which the content begins. Data tags may choose
  // 0 to 3; containers need 0 because tags inside them start on a multiple of 4.
  RTS_UI32 m = BTAG_ALIGN_MOD(align);
  RTS_UI32 rem = BTAG_ALIGN_REM(align);
  bool bData = BTagIsDataTag(ulTagId);
  // A remainder of 4 or more can never be reached.
  if (m != 4 || rem >= m || (!bData && rem % 4 != 0)) return ERR_BT_ALIGNMENT;
  // A data tag holds plain bytes. A tag inside it would go unnoticed by a reader, which steps over
  // such content as a whole.
  if (pWriter->iDepth >= 0 && pWriter->tagStack[pWriter->iDepth].bDataTag) return ERR_BT_IN_DATA;
  if (pWriter->iDepth > 97) return ERR_BT_TOO_DEEP;

  RTS_UI32 ulIdBytes = BTagGetLengthAsMBUI(ulTagId);
  RTS_UI32 ulLenBytes = ulMinLenBytes == 0 ? 1 : ulMinLenBytes;
  // The length field is one byte wide in the stack; widening adds 4 at most once.
  if (ulLenBytes > 200) return ERR_PARAMETER;
  RTS_UI32 h = ulIdBytes + ulLenBytes;
  RTS_UI32 q = h % m;
  // Pads the header by lengthening its length field. An id and a length of one byte each make 2;
  // for remainder 0 two more are added, and the length field ends up 3 bytes wide. This works
  // because headers begin at a multiple of 4, which BTagWriterEndTag enforces.
  if (rem > q)
    h += rem - q;
  else if (rem < q)
    h += m - (q - rem);

  // The new tag is not on the stack yet, so the header counts as content of the enclosing tags
  // alone.
  RTS_RESULT r = IncreaseTagSize(pWriter, h);
  if (r != ERR_OK) return r;

  RTS_UI8 hdr[256];
  EncodeMBUI(hdr, ulTagId, ulIdBytes);
  EncodeMBUI(hdr + ulIdBytes, 0, h - ulIdBytes);
  // Read after IncreaseTagSize, which may have moved the position while widening an outer length
  // field.
  RTS_UI32 ulStart = pWriter->ulPos;
  r = WriterPut(pWriter, hdr, h);
  if (r != ERR_OK) {
    pWriter->bError = 1;
    return r;
  }
  // Pushed after the header is written, so a failed start leaves no entry behind.
  BTAG_WRITER_ENTRY& e = pWriter->tagStack[++pWriter->iDepth];
  e.ulTagId = ulTagId;
  e.ulLenOffset = ulStart + ulIdBytes;
  e.ulContentLen = 0;
  e.ucLenBytes = static_cast<RTS_UI8>(h - ulIdBytes);
  e.bDataTag = bData ? 1 : 0;
  return ERR_OK;
}

RTS_RESULT BTagWriterEndTag(BINTAGWRITER* pWriter, RTS_UI32 ulTagId) {
  if (!WriterValid(pWriter)) return ERR_PARAMETER;
  if (pWriter->bError) return ERR_BT_OUTSIDE_BUFFER;
  if (pWriter->iDepth < 0) return ERR_BT_NO_TAG;
  // Tags close strictly from the inside out, and the caller names the one it believes to be
  // innermost.
  if (pWriter->tagStack[pWriter->iDepth].ulTagId != ulTagId) return ERR_PARAMETER;
  // Uneven content has to be padded first, for example with BTagWriterAppendFillBytes; otherwise
  // the next header would start off its boundary.
  if (pWriter->ulPos % 4 != 0) return ERR_BT_ALIGNMENT;
  // Nothing is written here: the length in the document has been up to date since the last append.
  pWriter->iDepth--;
  return ERR_OK;
}

// Common checks of the appends: error state, and an open data tag.
static RTS_RESULT CheckAppend(BINTAGWRITER* pWriter) {
  if (!WriterValid(pWriter)) return ERR_PARAMETER;
  if (pWriter->bError) return ERR_BT_OUTSIDE_BUFFER;
  if (pWriter->iDepth < 0 || !pWriter->tagStack[pWriter->iDepth].bDataTag) return ERR_BT_NOT_DATA;
  return ERR_OK;
}

RTS_RESULT BTagWriterAppendBlob(BINTAGWRITER* pWriter, const void* pData, RTS_UI32 ulSize) {
  RTS_RESULT r = CheckAppend(pWriter);
  if (r != ERR_OK) return r;
  if (pData == nullptr && ulSize != 0) return ERR_PARAMETER;
  r = IncreaseTagSize(pWriter, ulSize);
  if (r != ERR_OK) return r;
  r = WriterPut(pWriter, pData, ulSize);
  // The lengths already include these bytes, so a failed write leaves the document inconsistent
  // and the error must stick.
  if (r != ERR_OK) pWriter->bError = 1;
  return r;
}

// Reserves room for the caller to fill in. The pointer holds until the next call on the writer
// that can move content: a later append may widen a length field or grow the shared buffer.
RTS_RESULT BTagWriterAppendRaw(BINTAGWRITER* pWriter, RTS_UI8** ppData, RTS_UI32 ulSize) {
  RTS_RESULT r = CheckAppend(pWriter);
  if (r != ERR_OK) return r;
  if (!IsMemoryWriter(pWriter)) return ERR_NOTIMPLEMENTED;
  if (ppData == nullptr) return ERR_PARAMETER;
  r = IncreaseTagSize(pWriter, ulSize);
  if (r != ERR_OK) return r;
  *ppData = pWriter->pBuffer.get() + pWriter->ulPos;
  pWriter->ulPos += ulSize;
  return ERR_OK;
}

RTS_RESULT BTagWriterAppendString(BINTAGWRITER* pWriter, const char* psz) {
  if (psz == nullptr) return ERR_PARAMETER;
  // The terminator is part of the content: "ab" takes 3 bytes.
  size_t n = strlen(psz) + 1;
  if (n > 0xFFFFFFFFu) return ERR_PARAMETER;
  return BTagWriterAppendBlob(pWriter, psz, static_cast<RTS_UI32>(n));
}

RTS_RESULT BTagWriterAppendWString(BINTAGWRITER* pWriter, const RTS_WCHAR* pwsz) {
  if (pwsz == nullptr) return ERR_PARAMETER;
  size_t n = 0;
  while (pwsz[n] != 0) n++;
  // The size is in bytes and covers the terminating character as well.
  size_t bytes = (n + 1) * sizeof(RTS_WCHAR);
  if (bytes > 0xFFFFFFFFu) return ERR_PARAMETER;
  return BTagWriterAppendBlob(pWriter, pwsz, static_cast<RTS_UI32>(bytes));
}

// Fill and dummy bytes inside the open data tag; all or nothing.
static RTS_RESULT CheckFill(BINTAGWRITER* pWriter) {
  // Unlike CheckAppend, this tells a missing tag (ERR_BT_NO_TAG) from an open container
  // (ERR_BT_NOT_DATA).
  if (!WriterValid(pWriter)) return ERR_PARAMETER;
  if (pWriter->bError) return ERR_BT_OUTSIDE_BUFFER;
  if (pWriter->iDepth < 0) return ERR_BT_NO_TAG;
  if (!pWriter->tagStack[pWriter->iDepth].bDataTag) return ERR_BT_NOT_DATA;
  return ERR_OK;
}

static RTS_RESULT AppendRepeated(BINTAGWRITER* pWriter, RTS_UI8 ucFill, RTS_UI32 n) {
  // Sets the sticky error when it fails; callers that promise all or nothing wrap it in a save
  // point.
  RTS_RESULT r = IncreaseTagSize(pWriter, n);
  if (r != ERR_OK) return r;
  r = WriterPutFill(pWriter, ucFill, n);
  if (r != ERR_OK) pWriter->bError = 1;
  return r;
}

// Pads until the position has the wanted remainder. Any modulus is accepted here, not just 4, so a
// length field widened by 4 can upset the count, for instance with a modulus of 8.
RTS_RESULT BTagWriterAppendFillBytes(BINTAGWRITER* pWriter, RTS_UI8 ucFill, BTAG_ALIGNMENT align) {
  if (!WriterValid(pWriter)) return ERR_PARAMETER;
  if (pWriter->bError) return ERR_BT_OUTSIDE_BUFFER;
  RTS_UI32 m = BTAG_ALIGN_MOD(align);
  RTS_UI32 rem = BTAG_ALIGN_REM(align);
  // A remainder not below the modulus would append until the buffer is full.
  if (m == 0 || rem >= m) return ERR_PARAMETER;
  RTS_RESULT r = CheckFill(pWriter);
  if (r != ERR_OK) return r;
  if (!IsMemoryWriter(pWriter)) {
    // No save point on a file: count first, then append in one go.
    RTS_UI32 n = (rem + m - pWriter->ulPos % m) % m;
    if (n == 0) return ERR_OK;
    r = AppendRepeated(pWriter, ucFill, n);
    // A widened length field moved the position by 4.
    if (r == ERR_OK && pWriter->ulPos % m != rem) r = AppendRepeated(pWriter, ucFill, (rem + m - pWriter->ulPos % m) % m);
    return r;
  }
  if (pWriter->ulPos % m == rem) return ERR_OK;
  BINTAGSAVEPOINT sp;
  BTagWriterCreateSavepoint(pWriter, &sp);
  // A length field widened on the way moves the position by 4, so the
  // count is taken again until the remainder is met.
  for (int guard = 0; pWriter->ulPos % m != rem; guard++) {
    // With position 129 and modulus 8, remainder 0, n is 7. If that pushes a one-byte length field
    // over 127, the position becomes 129 + 7 + 4 = 140, which leaves 4, and a second round ends at
    // 144.
    RTS_UI32 n = (rem + m - pWriter->ulPos % m) % m;
    r = guard < 8 ? AppendRepeated(pWriter, ucFill, n) : ERR_FAILED;
    if (r != ERR_OK) {
      // The save point also holds the error flag, so a fill that found no room leaves the writer
      // as usable as before.
      BTagWriterRestoreSavepoint(pWriter, &sp);
      return r;
    }
  }
  return ERR_OK;
}

RTS_RESULT BTagWriterAppendDummyBytes(BINTAGWRITER* pWriter, RTS_UI8 ucFill, RTS_UI32 ulCount) {
  RTS_RESULT r = CheckFill(pWriter);
  if (r != ERR_OK) return r;
  if (ulCount == 0) return ERR_OK;
  // A file has no way back to a save point, so an error there remains in the writer.
  if (!IsMemoryWriter(pWriter)) return AppendRepeated(pWriter, ucFill, ulCount);
  BINTAGSAVEPOINT sp;
  BTagWriterCreateSavepoint(pWriter, &sp);
  r = AppendRepeated(pWriter, ucFill, ulCount);
  if (r != ERR_OK) BTagWriterRestoreSavepoint(pWriter, &sp);
  return r;
}

// Start, append, optional zero fill, end. Five bytes at remainder 0 start at offset 4, reach 9 and
// are filled to 12; without the fill the end answers ERR_BT_ALIGNMENT. The first failure stops the
// chain, and the tag may then still be open.
RTS_RESULT BTagWriteSingleTag(BINTAGWRITER* pWriter, RTS_UI32 ulTagId, BTAG_ALIGNMENT align, RTS_I32 bFill,
                              const void* pData, RTS_UI32 ulSize) {
  RTS_RESULT r = BTagWriterStartTag(pWriter, ulTagId, align, 0);
  if (r == ERR_OK) r = BTagWriterAppendBlob(pWriter, pData, ulSize);
  if (r == ERR_OK && bFill) r = BTagWriterAppendFillBytes(pWriter, 0, BTAG_ALIGN(4, 0));
  if (r == ERR_OK) r = BTagWriterEndTag(pWriter, ulTagId);
  return r;
}

RTS_RESULT BTagWriteSingleTag2(BINTAGWRITER* pWriter, RTS_UI32 ulTagId, BTAG_ALIGNMENT align,
                               const void* const* ppData, const RTS_UI32* pulSizes) {
  // The parts are joined into one content. The size list has to end with a 0, which also means
  // that no part may be empty, and the total must end on a multiple of 4 since nothing is filled
  // in.
  if (ppData == nullptr || pulSizes == nullptr) return ERR_PARAMETER;
  RTS_RESULT r = BTagWriterStartTag(pWriter, ulTagId, align, 0);
  for (int i = 0; r == ERR_OK && pulSizes[i] != 0; i++) r = BTagWriterAppendBlob(pWriter, ppData[i], pulSizes[i]);
  if (r == ERR_OK) r = BTagWriterEndTag(pWriter, ulTagId);
  return r;
}

RTS_RESULT BTagWriterCreateSavepoint(BINTAGWRITER* pWriter, BINTAGSAVEPOINT* pSave) {
  if (!WriterValid(pWriter) || pSave == nullptr) return ERR_PARAMETER;
  // Saves the position and the open tags, not the bytes. A restore therefore relies on the content
  // before this position still being in the buffer.
  pSave->ulPos = pWriter->ulPos;
  // The open tags only: a restore reads no entry above the saved depth.
  const RTS_I32 iOpen = pWriter->iDepth < 0 ? 0 : pWriter->iDepth >= BTAG_MAX_TAGS ? BTAG_MAX_TAGS : pWriter->iDepth + 1;
  memcpy(pSave->tagStack, pWriter->tagStack, static_cast<size_t>(iOpen) * sizeof(pSave->tagStack[0]));
  pSave->iDepth = pWriter->iDepth;
  pSave->bError = pWriter->bError;
  return ERR_OK;
}

// Reads the length field at a content offset: value and number of bytes.
static bool ReadLengthField(const RTS_UI8* pBuf, RTS_UI32 ulOffset, RTS_UI32 ulEnd, RTS_UI32* pulValue,
                            RTS_UI32* pulBytes) {
  // Five groups make 35 bits, so the value is collected in 64 bits and checked against 32 at the
  // end. Groups from the sixth byte on are passed over.
  RTS_UI64 v = 0;
  for (RTS_UI32 k = 0; ulOffset + k < ulEnd; k++) {
    RTS_UI8 b = pBuf[ulOffset + k];
    if (7 * k < 32) v |= static_cast<RTS_UI64>(b & 0x7F) << (7 * k);
    if ((b & 0x80) == 0) {
      // The byte count must fit ucLenBytes, which is one byte wide.
      if (v > 0xFFFFFFFFu || k + 1 > 255) return false;
      *pulValue = static_cast<RTS_UI32>(v);
      *pulBytes = k + 1;
      return true;
    }
  }
  return false;
}

RTS_RESULT BTagWriterRestoreSavepoint(BINTAGWRITER* pWriter, BINTAGSAVEPOINT* pSave) {
  if (!WriterValid(pWriter) || pSave == nullptr) return ERR_PARAMETER;
  // Moving content back needs the bytes in memory.
  if (!IsMemoryWriter(pWriter)) return ERR_NOTIMPLEMENTED;
  // Goes backwards alone: content cut off by an earlier restore cannot be brought back.
  if (pWriter->ulPos < pSave->ulPos) return ERR_PARAMETER;
  if (pSave->iDepth < -1 || pSave->iDepth >= BTAG_MAX_TAGS - 1) return ERR_PARAMETER;

  RTS_UI8* pBuf = pWriter->pBuffer.get();
  RTS_UI32 ulEnd = pWriter->ulPos;
  bool bChanged = false;
  // From the outermost tag inwards. Saved offsets date from the save; once the widening of an
  // outer field is undone, the offsets of the tags inside it are right again.
  for (RTS_I32 i = 0; i <= pSave->iDepth; i++) {
    const BTAG_WRITER_ENTRY& e = pSave->tagStack[i];
    RTS_UI32 ulStored = 0, ulStoredBytes = 0;
    // The field in the buffer can have grown since the save but not shrunk, and its content must
    // end within what was written. Anything else means that the save point does not belong to this
    // content.
    bool ok = e.ucLenBytes >= 1 && e.ulLenOffset < ulEnd &&
              ReadLengthField(pBuf, e.ulLenOffset, ulEnd, &ulStored, &ulStoredBytes) &&
              e.ulContentLen <= ulStored && e.ucLenBytes <= ulStoredBytes &&
              e.ulContentLen <= LengthBound(e.ucLenBytes) &&
              static_cast<RTS_UI64>(e.ulLenOffset) + ulStoredBytes + ulStored <= ulEnd;
    if (!ok) {
      // A save point of another writer or document: refuse, and never go
      // on writing into a half-restored document.
      if (bChanged) pWriter->bError = 1;
      return ERR_PARAMETER;
    }
    if (ulStoredBytes > e.ucLenBytes) {
      // Undoes a widening. A one-byte field at offset 1 that now has 5 bytes has its content at 6;
      // it moves back to 2 and the end drops by 4.
      memmove(pBuf + e.ulLenOffset + e.ucLenBytes, pBuf + e.ulLenOffset + ulStoredBytes, ulStored);
      ulEnd -= ulStoredBytes - e.ucLenBytes;
    }
    // Puts the saved length back, which drops whatever was appended to this tag since. Tags closed
    // in the meantime count as open again.
    EncodeMBUI(pBuf + e.ulLenOffset, e.ulContentLen, e.ucLenBytes);
    pWriter->tagStack[i] = e;
    bChanged = true;
  }
  pWriter->ulPos = pSave->ulPos;
  pWriter->iDepth = pSave->iDepth;
  pWriter->bError = pSave->bError;
  return ERR_OK;
}

RTS_RESULT BTagWriterSwitchBuffer(BINTAGWRITER* pWriter, RTS_UI8* pNewBuffer, RTS_UI32 ulNewSize,
                                  RTS_UI8** ppOldBuffer) {
  if (!WriterValid(pWriter)) return ERR_PARAMETER;
  // A stream writer's buffer is the shared one; a file writer has none.
  if (pWriter->iKind != BTAG_WRITER_BUFFER) return ERR_NOTIMPLEMENTED;
  if (pWriter->bError) return ERR_BT_OUTSIDE_BUFFER;
  if (pNewBuffer == nullptr) return ERR_PARAMETER;
  if ((reinterpret_cast<RTS_UINTPTR>(pNewBuffer) & 3) != 0) return ERR_BT_ALIGNMENT;
  // The new capacity is the size less the header reserve, and must hold
  // what was written.
  if (ulNewSize < BTAG_HEADER_SIZE || ulNewSize - BTAG_HEADER_SIZE < pWriter->ulPos) return ERR_BT_OUTSIDE_BUFFER;
  if (!Addr32Fits(pNewBuffer + ulNewSize)) return ERR_PARAMETER;
  // A header written in front of the content moves along with it.
  RTS_UI32 ulFront = pWriter->ulHeaderFilePos;
  RTS_UI8* pOld = pWriter->pBuffer.get() - ulFront;
  // memmove allows the new buffer to overlap the old one, as when a block is enlarged in place.
  memmove(pNewBuffer, pOld, ulFront + pWriter->ulPos);
  // The start including any header, so that the caller gets back the address it once supplied and
  // can dispose of it; the writer frees nothing.
  if (ppOldBuffer != nullptr) *ppOldBuffer = pOld;
  pWriter->pBuffer.set(pNewBuffer + ulFront);
  pWriter->ulCapacity = ulNewSize - BTAG_HEADER_SIZE;
  return ERR_OK;
}

RTS_UI32 BTagWriterGetAvailableBuffer(BINTAGWRITER* pWriter) {
  if (!WriterValid(pWriter) || pWriter->bError || pWriter->ulCapacity < pWriter->ulPos) return 0;
  RTS_UI32 ulFree = pWriter->ulCapacity - pWriter->ulPos;
  RTS_UI64 reserve = 0;
  // Sets aside 4 bytes for each open tag whose length field would have to widen if all the room
  // were used. With 200 free bytes and an empty tag with a one-byte field, the answer is 196.
  for (RTS_I32 i = 0; i <= pWriter->iDepth; i++) {
    const BTAG_WRITER_ENTRY& e = pWriter->tagStack[i];
    if (static_cast<RTS_UI64>(e.ulContentLen) + ulFree > LengthBound(e.ucLenBytes)) reserve += 4;
  }
  return reserve > ulFree ? 0 : ulFree - static_cast<RTS_UI32>(reserve);
}

RTS_RESULT BTagWriterFinish(BINTAGWRITER* pWriter, RTS_UI8** ppBuffer, RTS_UI32* pulSize) {
  if (pulSize != nullptr) *pulSize = 0;
  if (!WriterValid(pWriter)) return ERR_PARAMETER;
  if (pWriter->bError) {
    // A failed stream writer gives the shared buffer up, so one broken
    // boot-project write never blocks the next.
    if (pWriter->iKind == BTAG_WRITER_STREAM) {
      *pWriter = BINTAGWRITER{};
      ReleaseStreamBuffer();
    }
    return ERR_BT_OUTSIDE_BUFFER;
  }
  // Refused without touching the record, so the caller can end the open tags and finish again.
  if (pWriter->iDepth >= 0) return ERR_BT_TAGS_OPEN;

  RTS_RESULT r = ERR_OK;
  // Fetched before the record is cleared below.
  RTS_UI8* pBuf = pWriter->pBuffer.get();
  RTS_UI32 ulLen = pWriter->ulPos;
  if (pWriter->iKind == BTAG_WRITER_STREAM) {
    // After a finished service the position is 0 and nothing is written twice; content without a
    // service goes out here.
    if (ulLen > 0 && FileWrite(pWriter->hFile, pBuf, ulLen) != ERR_OK) r = ERR_FAILED;
    // Given up even when the write failed. The pointer returned for a stream writer is this shared
    // buffer, which the next one may overwrite.
    ReleaseStreamBuffer();
  }
  if (ppBuffer != nullptr) *ppBuffer = pBuf;
  if (pulSize != nullptr) *pulSize = r == ERR_OK ? ulLen : 0;
  *pWriter = BINTAGWRITER{};
  return r;
}

/* ---- reader ----------------------------------------------------------- */

static bool ReaderValid(const BINTAGREADER* pReader) {
  return pReader != nullptr && (pReader->iKind == BTAG_READER_BUFFER || pReader->iKind == BTAG_READER_FILE) &&
         pReader->iDepth >= -1 && pReader->iDepth < BTAG_MAX_TAGS;
}

static RTS_UI32 EnteredEnd(const BINTAGREADER* pReader, RTS_I32 i) {
  // Cannot overflow: ReadNextTag enters a tag only after checking its length against the space
  // left.
  const BTAG_READER_ENTRY& e = pReader->tagStack[i];
  return e.ulContentOffset + e.ulContentLen;
}

static bool EnteredIsData(const BINTAGREADER* pReader) {
  return pReader->iDepth >= 0 && BTagIsDataTag(pReader->tagStack[pReader->iDepth].ulTagId);
}

// The reader borrows the data and does not copy it, so it has to outlive the reader and the
// pointers taken from it. A null pointer is accepted for an empty document. The data is not const
// because BTagReaderGetString may write a terminator into it.
RTS_RESULT BTagReaderInit(BINTAGREADER* pReader, RTS_UI8* pData, RTS_UI32 ulSize) {
  if (pReader == nullptr || (pData == nullptr && ulSize != 0)) return ERR_PARAMETER;
  if (pData != nullptr && !Addr32Fits(pData + ulSize)) return ERR_PARAMETER;
  *pReader = BINTAGREADER{};
  pReader->pBuffer.set(pData);
  pReader->ulSize = ulSize;
  pReader->hFile = INVALID_FILE32;
  pReader->iDepth = -1;
  pReader->iKind = BTAG_READER_BUFFER;
  return ERR_OK;
}

RTS_RESULT BTagReaderFileInit(BINTAGREADER* pReader, RTS_UI8* pScratch, RTS_UI32 ulScratchSize, RTS_HANDLE hFile) {
  RTS_UI32 h = ToIecHandle(hFile);
  if (pReader == nullptr || hFile == nullptr || h == INVALID_FILE32) return ERR_PARAMETER;
  if (pScratch == nullptr && ulScratchSize != 0) return ERR_PARAMETER;
  if (pScratch != nullptr && !Addr32Fits(pScratch + ulScratchSize)) return ERR_PARAMETER;
  *pReader = BINTAGREADER{};
  pReader->pBuffer.set(pScratch);
  pReader->ulSize = ulScratchSize;
  pReader->hFile = h;
  pReader->iDepth = -1;
  pReader->iKind = BTAG_READER_FILE;
  return ERR_OK;
}

// One MBUI at the position, bounded by the document and by ulLimit.
static RTS_RESULT ReadMBUI(BINTAGREADER* pReader, RTS_UI32 ulLimit, RTS_UI32* pulValue) {
  const RTS_UI8* pBuf = pReader->pBuffer.get();
  RTS_UI32 v = 0;
  for (RTS_UI32 k = 0;; k++) {
    // Tested before the tag's own limit, so a document cut short is reported as such and not as a
    // tag that is too long.
    if (pReader->ulPos >= pReader->ulSize) return ERR_BT_OUTSIDE_BUFFER;
    if (pReader->ulPos >= ulLimit) return ERR_BT_OUTSIDE_TAG;
    RTS_UI8 b;
    if (pReader->iKind == BTAG_READER_BUFFER) {
      b = pBuf[pReader->ulPos];
    } else if (FileRead(pReader->hFile, &b, 1) != ERR_OK) {
      // The file ended early: as at the end of the document.
      return ERR_BT_OUTSIDE_BUFFER;
    }
    RTS_UI32 shift = 7 * k;
    // The fifth byte is shifted by 28 and may carry 15 at most. From the sixth on just zero groups
    // pass, which is the padding the writer puts into its length fields.
    RTS_UI32 ulMax = shift < 32 ? 0xFFFFFFFFu >> shift : 0;
    if (static_cast<RTS_UI32>(b & 0x7F) > ulMax) return ERR_BT_VALUE_TOO_LARGE;
    if (shift < 32) v |= static_cast<RTS_UI32>(b & 0x7F) << shift;
    pReader->ulPos++;
    if ((b & 0x80) == 0) break;
  }
  *pulValue = v;
  return ERR_OK;
}

// Reads the next tag header and enters the tag; on failure the reader
// stays where it was.
static RTS_RESULT ReadNextTag(BINTAGREADER* pReader) {
  // Checked before anything is read, as the new entry needs a free place on the stack.
  if (pReader->iDepth >= BTAG_MAX_TAGS - 1) return ERR_BT_TOO_DEEP;
  RTS_UI32 ulLimit = pReader->iDepth >= 0 ? EnteredEnd(pReader, pReader->iDepth) : pReader->ulSize;
  RTS_UI32 ulStart = pReader->ulPos;
  // Sought anew for each header, since reading a content moves the file away from the reader's
  // position.
  if (pReader->iKind == BTAG_READER_FILE && FileSetPos(pReader->hFile, pReader->ulFileBase + ulStart) != ERR_OK)
    return ERR_BT_OUTSIDE_BUFFER;

  RTS_UI32 ulId = 0, ulLen = 0;
  RTS_RESULT r = ReadMBUI(pReader, ulLimit, &ulId);
  if (r == ERR_OK) r = ReadMBUI(pReader, ulLimit, &ulLen);
  if (r == ERR_OK) {
    RTS_UI32 pos = pReader->ulPos;
    // ReadMBUI stops at the limit, so pos is not beyond it and the subtraction cannot wrap. Adding
    // the length to pos instead could overflow.
    if (pReader->iDepth >= 0 && ulLen > ulLimit - pos)
      r = ERR_BT_OUTSIDE_TAG;
    else if (ulLen > pReader->ulSize - pos)
      r = ERR_BT_OUTSIDE_BUFFER;
  }
  if (r != ERR_OK) {
    pReader->ulPos = ulStart;
    return r;
  }
  BTAG_READER_ENTRY& e = pReader->tagStack[++pReader->iDepth];
  e.ulTagId = ulId;
  e.ulContentLen = ulLen;
  e.ulContentOffset = pReader->ulPos;
  // For a data tag the position goes straight to the end of its content, so the next move leaves
  // the tag. For a container it stays at the first inner tag.
  if (BTagIsDataTag(ulId)) pReader->ulPos += ulLen;
  return ERR_OK;
}

// Tells what the next move would do, without doing it. At top level that is a new tag or the end;
// inside a tag, its end comes first, so an empty container reports LEFT at once.
RTS_I32 BTagReaderPeekNext(BINTAGREADER* pReader) {
  if (!ReaderValid(pReader)) return BTAG_MOVE_IN_DATA;
  if (pReader->iDepth < 0) return pReader->ulPos >= pReader->ulSize ? BTAG_MOVE_END : BTAG_MOVE_ENTERED;
  RTS_UI32 ulEnd = EnteredEnd(pReader, pReader->iDepth);
  if (pReader->ulPos == ulEnd) return BTAG_MOVE_LEFT;
  if (EnteredIsData(pReader)) return BTAG_MOVE_IN_DATA;
  return BTAG_MOVE_ENTERED;
}

RTS_RESULT BTagReaderMoveNext(BINTAGREADER* pReader, RTS_I32* piMoved) {
  if (!ReaderValid(pReader)) return ERR_PARAMETER;
  RTS_I32 m = BTagReaderPeekNext(pReader);
  // Set before the move is carried out. When reading the header then fails, it still says ENTERED,
  // so the result has to be checked first.
  if (piMoved != nullptr) *piMoved = m;
  switch (m) {
    case BTAG_MOVE_END:
      return ERR_OK;
    case BTAG_MOVE_LEFT:
      // Leaving just drops the entry, because the position already stands at the end of the tag.
      pReader->iDepth--;
      return ERR_OK;
    case BTAG_MOVE_IN_DATA:
      return ERR_FAILED;
    default:
      return ReadNextTag(pReader);
  }
}

RTS_RESULT BTagReaderSkipContent(BINTAGREADER* pReader) {
  if (!ReaderValid(pReader)) return ERR_PARAMETER;
  if (pReader->iDepth < 0) return ERR_BT_NO_TAG;
  // Passes over all inner tags of a container unread; the next move then leaves the tag.
  pReader->ulPos = EnteredEnd(pReader, pReader->iDepth);
  if (pReader->iKind == BTAG_READER_FILE) FileSetPos(pReader->hFile, pReader->ulFileBase + pReader->ulPos);
  return ERR_OK;
}

RTS_RESULT BTagReaderGetTagId(BINTAGREADER* pReader, RTS_UI32* pulTagId) {
  if (!ReaderValid(pReader) || pulTagId == nullptr) return ERR_PARAMETER;
  // This and the getters below speak of the innermost entered tag, so a successful move into one
  // has to come first.
  if (pReader->iDepth < 0) return ERR_BT_NO_TAG;
  *pulTagId = pReader->tagStack[pReader->iDepth].ulTagId;
  return ERR_OK;
}

RTS_RESULT BTagReaderGetTagLen(BINTAGREADER* pReader, RTS_UI32* pulLen) {
  if (!ReaderValid(pReader) || pulLen == nullptr) return ERR_PARAMETER;
  if (pReader->iDepth < 0) return ERR_BT_NO_TAG;
  *pulLen = pReader->tagStack[pReader->iDepth].ulContentLen;
  return ERR_OK;
}

RTS_RESULT BTagReaderIsDataTag(BINTAGREADER* pReader, RTS_I32* pbData) {
  if (!ReaderValid(pReader) || pbData == nullptr) return ERR_PARAMETER;
  if (pReader->iDepth < 0) return ERR_BT_NO_TAG;
  *pbData = EnteredIsData(pReader) ? 1 : 0;
  return ERR_OK;
}

RTS_RESULT BTagReaderGetComplexContent(BINTAGREADER* pReader, RTS_UI8** ppContent, RTS_UI32* pulLen) {
  // Cleared before any check, so a failed call does not leave old pointers or lengths with the
  // caller.
  if (ppContent != nullptr) *ppContent = nullptr;
  if (pulLen != nullptr) *pulLen = 0;
  if (!ReaderValid(pReader) || ppContent == nullptr) return ERR_PARAMETER;
  if (pReader->iDepth < 0) return ERR_BT_NO_TAG;
  const BTAG_READER_ENTRY& e = pReader->tagStack[pReader->iDepth];
  if (pReader->iKind == BTAG_READER_BUFFER) {
    *ppContent = pReader->pBuffer.get() + e.ulContentOffset;
    // No copy is made: the pointer leads into the document itself. For a container it covers the
    // inner tags with their headers.
    if (pulLen != nullptr) *pulLen = e.ulContentLen;
    return ERR_OK;
  }
  // A file reader reads the content into the free scratch area, which
  // stays taken until the reader is initialised again.
  if (e.ulContentLen > pReader->ulSize) return ERR_FAILED;
  RTS_UI8* pDst = pReader->pBuffer.get();
  if (e.ulContentLen > 0) {
    if (FileSetPos(pReader->hFile, pReader->ulFileBase + e.ulContentOffset) != ERR_OK ||
        FileRead(pReader->hFile, pDst, e.ulContentLen) != ERR_OK)
      return ERR_BT_OUTSIDE_BUFFER;
  }
  pReader->pBuffer.set(pDst + e.ulContentLen);
  pReader->ulSize -= e.ulContentLen;
  *ppContent = pDst;
  if (pulLen != nullptr) *pulLen = e.ulContentLen;
  return ERR_OK;
}

RTS_RESULT BTagReaderGetContent(BINTAGREADER* pReader, RTS_UI8** ppContent, RTS_UI32* pulLen) {
  if (ppContent != nullptr) *ppContent = nullptr;
  if (pulLen != nullptr) *pulLen = 0;
  if (!ReaderValid(pReader) || ppContent == nullptr) return ERR_PARAMETER;
  if (pReader->iDepth < 0) return ERR_BT_NO_TAG;
  // The one difference from BTagReaderGetComplexContent: a container is refused instead of handed
  // out raw.
  if (!EnteredIsData(pReader)) return ERR_BT_NOT_DATA;
  return BTagReaderGetComplexContent(pReader, ppContent, pulLen);
}

RTS_RESULT BTagReaderGetString(BINTAGREADER* pReader, char** ppsz, RTS_UI32* pulLen, RTS_I32 bTerminate) {
  RTS_UI8* p = nullptr;
  RTS_UI32 n = 0;
  if (ppsz == nullptr) return ERR_PARAMETER;
  *ppsz = nullptr;
  if (pulLen != nullptr) *pulLen = 0;
  RTS_RESULT r = BTagReaderGetContent(pReader, &p, &n);
  if (r != ERR_OK) return r;
  // An empty tag has no byte to terminate, so the shared empty string is given out, with length 1
  // if a terminator was asked for and 0 otherwise.
  if (n == 0) {
    *ppsz = reinterpret_cast<char*>(s_szEmpty);
    if (pulLen != nullptr) *pulLen = bTerminate ? 1 : 0;
    return ERR_OK;
  }
  // The length ends with the first zero and includes it: "ab" followed by two zeros gives 3.
  // Without a zero, bTerminate replaces the last byte, so "abcd" becomes "abc" plus terminator.
  // Without bTerminate the string stays unterminated and the length is its bound.
  const void* pZero = memchr(p, 0, n);
  if (pZero != nullptr)
    n = static_cast<RTS_UI32>(static_cast<const RTS_UI8*>(pZero) - p) + 1;
  else if (bTerminate)
    p[n - 1] = 0;
  *ppsz = reinterpret_cast<char*>(p);
  if (pulLen != nullptr) *pulLen = n;
  return ERR_OK;
}

RTS_RESULT BTagReaderCreateSavepoint(BINTAGREADER* pReader, BINTAGREADERSAVEPOINT* pSave) {
  if (!ReaderValid(pReader) || pSave == nullptr) return ERR_PARAMETER;
  pSave->ulPos = pReader->ulPos;
  memcpy(pSave->tagStack, pReader->tagStack, sizeof(pSave->tagStack));
  pSave->iDepth = pReader->iDepth;
  return ERR_OK;
}

RTS_RESULT BTagReaderRestoreSavepoint(BINTAGREADER* pReader, BINTAGREADERSAVEPOINT* pSave) {
  if (!ReaderValid(pReader) || pSave == nullptr) return ERR_PARAMETER;
  // Goes back, not forward. For a file no seek is needed here, as ReadNextTag sets the file
  // position itself.
  if (pReader->ulPos < pSave->ulPos) return ERR_PARAMETER;
  if (pSave->iDepth < -1 || pSave->iDepth >= BTAG_MAX_TAGS) return ERR_PARAMETER;
  pReader->ulPos = pSave->ulPos;
  memcpy(pReader->tagStack, pSave->tagStack, sizeof(pReader->tagStack));
  pReader->iDepth = pSave->iDepth;
  return ERR_OK;
}

// The simple walk: reports the data tag just entered (entering the first
// tag of a container first) and leaves it again.
static RTS_UI8* TakeEnteredTag(BINTAGREADER* pReader, RTS_UI32* pulContainerId, RTS_UI32* pulTagId,
                               RTS_UI32* pulLen, RTS_RESULT* pResult, bool bTopLevelContainerOnly) {
  RTS_UI32 ulId = pReader->tagStack[pReader->iDepth].ulTagId;
  RTS_I32 moved = 0;
  if (!BTagIsDataTag(ulId)) {
    // Only top-level containers of data tags are walked.
    if (pReader->iDepth != 0 || !bTopLevelContainerOnly) {
      *pResult = ERR_NO_OBJECT;
      return nullptr;
    }
    // An empty container has no tag to report.
    if (BTagReaderPeekNext(pReader) != BTAG_MOVE_ENTERED) {
      *pResult = ERR_FAILED;
      return nullptr;
    }
    *pulContainerId = ulId;
    // The first inner tag must be a data tag; a container within a container ends the walk with
    // ERR_NO_OBJECT.
    if (BTagReaderMoveNext(pReader, &moved) != ERR_OK || moved != BTAG_MOVE_ENTERED || !EnteredIsData(pReader)) {
      *pResult = ERR_NO_OBJECT;
      return nullptr;
    }
    ulId = pReader->tagStack[pReader->iDepth].ulTagId;
  } else if (pReader->iDepth == 0) {
    *pulContainerId = 0xFFFFFFFFu;
  }
  RTS_UI8* p = nullptr;
  RTS_UI32 n = 0;
  if (BTagReaderGetContent(pReader, &p, &n) != ERR_OK) {
    *pResult = ERR_NO_OBJECT;
    return nullptr;
  }
  *pulTagId = ulId;
  if (pulLen != nullptr) *pulLen = n;
  // Skip and leave put the reader back into the container, or to the top level, ready for the next
  // step. The content pointer stays usable because leaving a tag moves no bytes.
  BTagReaderSkipContent(pReader);
  BTagReaderMoveNext(pReader, &moved);
  *pResult = ERR_OK;
  return p;
}

// Enters the next tag and takes it as above; ERR_NO_OBJECT when no tag
// follows.
static RTS_UI8* EnterAndTakeTag(BINTAGREADER* pReader, RTS_UI32* pulContainerId, RTS_UI32* pulTagId,
                                RTS_UI32* pulLen, RTS_RESULT* pResult) {
  RTS_I32 moved = 0;
  // At the end of the document the move succeeds but enters nothing, so both the result and the
  // kind of move are tested.
  if (BTagReaderMoveNext(pReader, &moved) != ERR_OK || moved != BTAG_MOVE_ENTERED) {
    *pResult = ERR_NO_OBJECT;
    return nullptr;
  }
  return TakeEnteredTag(pReader, pulContainerId, pulTagId, pulLen, pResult, true);
}

// The simple walk's arguments: false, with ERR_PARAMETER, when one is
// missing. The length starts at 0 either way.
static bool WalkArgsValid(const BINTAGREADER* pReader, const RTS_UI32* pulContainerId, const RTS_UI32* pulTagId,
                          RTS_UI32* pulLen, RTS_RESULT* pResult) {
  if (pulLen != nullptr) *pulLen = 0;
  if (pulContainerId == nullptr || pulTagId == nullptr || !ReaderValid(pReader)) {
    *pResult = ERR_PARAMETER;
    return false;
  }
  return true;
}

// Starts from where the reader stands and does not rewind, so it finds the first tag of the
// document on a freshly initialised reader.
RTS_UI8* BTagReaderGetFirstTag(BINTAGREADER* pReader, RTS_UI32* pulContainerId, RTS_UI32* pulTagId,
                               RTS_UI32* pulLen, RTS_RESULT* pResult) {
  RTS_RESULT rDummy;
  if (pResult == nullptr) pResult = &rDummy;
  if (!WalkArgsValid(pReader, pulContainerId, pulTagId, pulLen, pResult)) return nullptr;
  return EnterAndTakeTag(pReader, pulContainerId, pulTagId, pulLen, pResult);
}

// Inside a container the container id is not written again; the caller passes the same variable
// each time to keep it.
RTS_UI8* BTagReaderGetNextTag(BINTAGREADER* pReader, RTS_UI32* pulContainerId, RTS_UI32* pulTagId,
                              RTS_UI32* pulLen, RTS_RESULT* pResult) {
  RTS_RESULT rDummy;
  if (pResult == nullptr) pResult = &rDummy;
  if (!WalkArgsValid(pReader, pulContainerId, pulTagId, pulLen, pResult)) return nullptr;
  // After the last tag of a container the peek says LEFT: the container is left and the next
  // top-level tag entered, so a walk runs across container borders.
  if (BTagReaderPeekNext(pReader) != BTAG_MOVE_ENTERED && pReader->iDepth >= 0) {
    // The current container (or the document) has ended: leave it and go
    // on with the next top-level tag.
    RTS_I32 moved = 0;
    BTagReaderSkipContent(pReader);
    BTagReaderMoveNext(pReader, &moved);
  }
  return EnterAndTakeTag(pReader, pulContainerId, pulTagId, pulLen, pResult);
}

/* ---- component frame -------------------------------------------------- */

static void FreeStreamBuffer(void) {
  // The pointer has to go back to the static array along with the free, or the next stream writer
  // would use a released block.
  if (s_bBufferDynamic) MemFree(s_pBuffer);
  s_pBuffer = s_ucStaticBuffer;
  s_ulBufferSize = BTAG_STREAM_BUFFER_SIZE;
  s_bBufferDynamic = 0;
}

static RTS_RESULT HookFunction(RTS_UI32 ulHook, RTS_UINTPTR, RTS_UINTPTR) {
  switch (ulHook) {
    // Stream writers have to be finished before this hook: their pBuffer may point into the heap
    // block freed here.
    case CH_EXIT:
      FreeStreamBuffer();
      s_bBufferInUse = 0;
      break;
    default:
      break;
  }
  return ERR_OK;
}

static RTS_RESULT ImportFunctions(void) { return ERR_OK; }

static void EntryInit(void) {
  // Resets the pointer without freeing, so a heap buffer must already have been returned at
  // CH_EXIT when the entry runs again.
  s_pBuffer = s_ucStaticBuffer;
  s_ulBufferSize = BTAG_STREAM_BUFFER_SIZE;
  s_bBufferDynamic = 0;
  s_bBufferInUse = 0;
}

CMP_NO_EXPORTS
CMP_WRAPPER_CLASS(CCmpBinTagUtil, ICmpBinTagUtil, ITFID_ICmpBinTagUtil, CMPBINTAGUTIL_API)
CMP_SINGLETON(CCmpBinTagUtil, ICmpBinTagUtil, CLASSID_CCmpBinTagUtil)
CMP_VERSION(CMP_VERSION_CmpBinTagUtil)
CMP_ENTRY_WITH(CmpBinTagUtil, CMPID_CmpBinTagUtil, CLASSID_CCmpBinTagUtil, EntryInit)
