#pragma once
// The binary-tag writer and reader for IEC programs: each IEC function
// takes one parameter record, checks the handle in it and calls the tag
// component. A handle is the address of a block that starts with a flag
// word (1: taken from the heap, 0: the program's own memory) followed by
// the writer, reader or writer save point.

#include "CmpBinTagUtil.h"
#include "CmpItf.h"

#define CMPID_CmpBinTagUtilIec 92
#define CLASSID_CCmpBinTagUtilIec 47
#define ITFID_ICmpBinTagUtilIec 38
#define CMP_VERSION_CmpBinTagUtilIec 0x03040300

#define BTAGIEC_HEAP 1
#define BTAGIEC_PROGRAM 0
#define BTAGIEC_WRITER_SIZE (4 + sizeof(BINTAGWRITER))
#define BTAGIEC_READER_SIZE (4 + sizeof(BINTAGREADER))
#define BTAGIEC_SAVEPOINT_SIZE (4 + sizeof(BINTAGSAVEPOINT))
static_assert(BTAGIEC_WRITER_SIZE == 1640, "IEC writer block");
static_assert(BTAGIEC_READER_SIZE == 1232, "IEC reader block");
static_assert(BTAGIEC_SAVEPOINT_SIZE == 1616, "IEC save point block");

// IEC parameter records: inputs, then the output; pointers and handles 32
// bits wide. A created handle comes with a pointer for its result code.
typedef struct { Ptr32<RTS_RESULT> pResult; RTS_UI32 hHandle; } btagcreatedynamic_struct;
typedef struct { Ptr32<RTS_UI8> pMemory; RTS_UI32 ulSize; Ptr32<RTS_RESULT> pResult; RTS_UI32 hHandle; } btagcreate_struct;
typedef struct { RTS_UI32 hHandle; RTS_RESULT Result; } btaghandle_struct;
typedef struct { RTS_UI32 hHandle; Ptr32<RTS_UI8> pBuffer; RTS_UI32 ulSize; RTS_RESULT Result; } btaginit_struct;
typedef struct { RTS_UI32 hWriter; Ptr32<RTS_UI8> pBuffer; RTS_UI32 ulSize; RTS_I32 bSwap; RTS_RESULT Result; } btagwriterinit2_struct;
typedef struct { RTS_UI32 hWriter; RTS_UI32 ulTagId; BTAG_ALIGNMENT align; RTS_UI32 ulMinLenBytes; RTS_RESULT Result; } btagwriterstarttag_struct;
typedef struct { RTS_UI32 hWriter; Ptr32<RTS_UI8> pData; RTS_UI32 ulSize; RTS_RESULT Result; } btagwriterappendblob_struct;
typedef struct { RTS_UI32 hWriter; Ptr32<Ptr32<RTS_UI8>> ppData; RTS_UI32 ulSize; RTS_RESULT Result; } btagwriterappendraw_struct;
typedef struct { RTS_UI32 hWriter; Ptr32<RTS_WCHAR> pwsz; RTS_RESULT Result; } btagwriterappendwstring_struct;
typedef struct { RTS_UI32 hWriter; RTS_UI8 ucFill; RTS_UI8 abyPad[3]; RTS_UI32 ulValue; RTS_RESULT Result; } btagwriterfill_struct;
typedef struct { RTS_UI32 hWriter; RTS_UI32 ulTagId; RTS_RESULT Result; } btagwriterendtag_struct;
typedef struct { RTS_UI32 hWriter; Ptr32<RTS_UI8> pNewBuffer; RTS_UI32 ulNewSize; Ptr32<Ptr32<RTS_UI8>> ppOldBuffer; RTS_RESULT Result; } btagwriterswitchbuffer_struct;
typedef struct { RTS_UI32 hWriter; Ptr32<Ptr32<RTS_UI8>> ppBuffer; Ptr32<RTS_UI32> pulSize; RTS_RESULT Result; } btagpointerlength_struct;
typedef struct { RTS_UI32 hWriter; Ptr32<RTS_RESULT> pResult; RTS_UI32 hSavepoint; } btagwritercreatesavepointdynamic_struct;
typedef struct { RTS_UI32 hWriter; Ptr32<RTS_UI8> pMemory; RTS_UI32 ulSize; Ptr32<RTS_RESULT> pResult; RTS_UI32 hSavepoint; } btagwritercreatesavepoint_struct;
typedef struct { RTS_UI32 hWriter; RTS_UI32 hSavepoint; RTS_RESULT Result; } btagwriterrestoresavepoint_struct;
typedef struct { RTS_UI32 hReader; RTS_I32 Result; } btagreaderpeeknext_struct;
typedef struct { RTS_UI32 hReader; Ptr32<RTS_UI32> pulValue; RTS_RESULT Result; } btagreadervalue_struct;
typedef struct { RTS_UI32 hReader; Ptr32<RTS_UI8> pbData; RTS_RESULT Result; } btagreaderisdatatag_struct;
typedef struct { RTS_UI32 hReader; Ptr32<Ptr32<char>> ppsz; Ptr32<RTS_UI32> pulLen; RTS_UI8 bTerminate; RTS_UI8 abyPad[3]; RTS_RESULT Result; } btagreadergetstring_struct;
typedef struct { Ptr32<HEADER_TAG> pHeader; RTS_I32 bSwap; RTS_RESULT Result; } btagswapheader_struct;

static_assert(sizeof(btagcreate_struct) == 16, "IEC record of btagwritercreate");
static_assert(sizeof(btagwriterstarttag_struct) == 20, "IEC record of btagwriterstarttag");
static_assert(sizeof(btagwriterfill_struct) == 16, "IEC record of btagwriterappendfillbytes");
static_assert(sizeof(btagwriterswitchbuffer_struct) == 20, "IEC record of btagwriterswitchbuffer");
static_assert(sizeof(btagwritercreatesavepoint_struct) == 20, "IEC record of btagwritercreatesavepoint");
static_assert(sizeof(btagreadergetstring_struct) == 20, "IEC record of btagreadergetstring");

#define CMPBINTAGUTILIEC_EXPORTS(E)           \
  E(btagwritercreatedynamic, 0, 0)            \
  E(btagwritercreate, 0, 0)                   \
  E(btagwriterdestroy, 0, 0)                  \
  E(btagwriterinit, 0, 0)                     \
  E(btagwriterinit2, 0x2F371786, 0x3040100)   \
  E(btagwriterstarttag, 0, 0)                 \
  E(btagwriterappendblob, 0, 0)               \
  E(btagwriterappendraw, 0, 0)                \
  E(btagwriterappendwstring, 0, 0)            \
  E(btagwriterappendfillbytes, 0, 0)          \
  E(btagwriterappenddummybytes, 0, 0)         \
  E(btagwriterendtag, 0, 0)                   \
  E(btagwriterswitchbuffer, 0, 0)             \
  E(btagwriterfinish, 0, 0)                   \
  E(btagwritercreatesavepointdynamic, 0, 0)   \
  E(btagwritercreatesavepoint, 0, 0)          \
  E(btagwriterdestroysavepoint, 0, 0)         \
  E(btagwriterrestoresavepoint, 0, 0)         \
  E(btagreadercreatedynamic, 0, 0)            \
  E(btagreadercreate, 0, 0)                   \
  E(btagreaderdestroy, 0, 0)                  \
  E(btagreaderinit, 0, 0)                     \
  E(btagreaderpeeknext, 0, 0)                 \
  E(btagreadermovenext, 0, 0)                 \
  E(btagreaderskipcontent, 0, 0)              \
  E(btagreadergettagid, 0, 0)                 \
  E(btagreadergettaglen, 0, 0)                \
  E(btagreaderisdatatag, 0, 0)                \
  E(btagreadergetcontent, 0, 0)               \
  E(btagreadergetcomplexcontent, 0, 0)        \
  E(btagreadergetstring, 0, 0)                \
  E(btagswapheader, 0x5C8E76D6, 0x3040100)

// No operations of its own.
#define CMPBINTAGUTILIEC_API(X)
CMP_DECLARE_ITF(ICmpBinTagUtilIec, CMPBINTAGUTILIEC_API)
CMP_DECLARE_ENTRY(CmpBinTagUtilIec)
