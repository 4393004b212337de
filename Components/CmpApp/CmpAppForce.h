#pragma once
// Forcing: per application a list of variables whose value the runtime
// overwrites twice in every IEC task cycle (after the inputs are read and
// before the outputs are written) until the force is released. A forced
// variable is a memory location of the application or a property of a
// function-block instance, forced through its set function. The list can
// persist in "<application>.frc"; group 19 uploads and releases it.
//
// Every reference is checked against its areas before a value is written
// or a property function is called.

#include "CmpApp.h"
#include "CmpBinTagUtil.h"
#include "CmpItf.h"

#define CMPID_CmpAppForce 116
#define CLASSID_CCmpAppForce 86
#define ITFID_ICmpAppForce 89
#define CMP_VERSION_CmpAppForce 0x03040300
#define APPFORCE_COMPONENT_NAME "CmpAppForce"

#define APPFORCE_SRV_GROUP 19
#define APPFORCE_SRV_RELEASE 32
#define APPFORCE_SRV_UPLOAD 33
#define APPFORCE_STATIC_RECORDS 10
#define APPFORCE_FILE_EXT ".frc"

#define FORCE_KIND_VARIABLE 0
#define FORCE_KIND_PROPERTY 1

// A forced variable; kind 0 a memory location (bit variables: bit offset
// in the area, size 0), kind 1 a property of an instance.
typedef struct {
  RTS_UI16 usReserved;
  union {
    RTS_UI16 usArea;      // kind 0
    RTS_UI16 usPropSize;  // kind 1
  };
  union {
    RTS_UI32 ulOffset;  // kind 0
    struct {
      RTS_UI16 usInstanceArea;
      RTS_UI16 usMethodArea;
    };
  };
  union {
    RTS_UI16 usSize;  // kind 0
    RTS_UI32 ulInstanceOffset;
  };
  RTS_UI32 ulGetterOffset;
  RTS_UI32 ulSetterOffset;
  RTS_UI32 ulKind;
} tagVarDataRef;
static_assert(sizeof(tagVarDataRef) == 24, "variable reference");
static_assert(offsetof(tagVarDataRef, ulInstanceOffset) == 8, "variable reference");
static_assert(offsetof(tagVarDataRef, ulKind) == 20, "variable reference");

// A value: up to 8 bytes in place (a bit: the first byte, 0 or 1), or
// with usByReference a 32-bit pointer to the value in the first four.
typedef struct {
  RTS_UI16 usByReference;
  RTS_UI16 usFill;
  RTS_UI8 abyValue[8];
} tagVarValue;
static_assert(sizeof(tagVarValue) == 12, "force value");

// The record; stored unchanged in the force file. Value and SavedValue
// hold a 32-bit pointer to heap memory when their "on heap" flag is set.
typedef struct {
  RTS_UI32 ulActive;
  RTS_UI32 ulSaved;
  tagVarDataRef Ref;
  RTS_UI16 usValueOnHeap;
  RTS_UI16 usFill1;
  RTS_UI8 Value[8];
  RTS_UI16 usSavedOnHeap;
  RTS_UI16 usFill2;
  RTS_UI8 SavedValue[8];
} tagForceVarDesc;
static_assert(sizeof(tagForceVarDesc) == 56, "force record");
static_assert(offsetof(tagForceVarDesc, Value) == 36, "force record");
static_assert(offsetof(tagForceVarDesc, SavedValue) == 48, "force record");

#define CMPAPPFORCE_API(X)                                                                       \
  X(RTS_RESULT, AppForceInit, (APPLICATION * pApp), (pApp))                                      \
  X(RTS_RESULT, AppForceExit, (APPLICATION * pApp, RTS_I32 bKeepFile), (pApp, bKeepFile))        \
  X(RTS_RESULT, AppAddForceValue, (APPLICATION * pApp, tagVarDataRef * pRef, tagVarValue * pValue), \
    (pApp, pRef, pValue))                                                                        \
  X(RTS_RESULT, AppReleaseForceValue, (APPLICATION * pApp, tagVarDataRef * pRef, RTS_I32 bRestore), \
    (pApp, pRef, bRestore))                                                                      \
  X(tagForceVarDesc*, AppGetFirstForce, (APPLICATION * pApp, RTS_RESULT * pResult), (pApp, pResult)) \
  X(tagForceVarDesc*, AppGetNextForce, (APPLICATION * pApp, tagForceVarDesc * pForce, RTS_RESULT * pResult), \
    (pApp, pForce, pResult))                                                                     \
  X(RTS_RESULT, AppReleaseAllForceValues, (APPLICATION * pApp, RTS_I32 bKeepFile), (pApp, bKeepFile)) \
  X(RTS_RESULT, AppLoadPersistentForce, (APPLICATION * pApp), (pApp))                            \
  X(RTS_RESULT, AppCreatePersistentForce, (APPLICATION * pApp), (pApp))                          \
  X(RTS_RESULT, AppDeletePersistentForce, (APPLICATION * pApp), (pApp))                          \
  X(RTS_RESULT, AppForceServiceHandler2,                                                         \
    (RTS_HANDLE hContext, RTS_UI32 ulChannelId, HEADER_TAG * pHeader, PROTOCOL_DATA_UNIT pduRequest, \
     PROTOCOL_DATA_UNIT * pduReply),                                                             \
    (hContext, ulChannelId, pHeader, pduRequest, pduReply))

CMP_DECLARE_API(CMPAPPFORCE_API)
CMP_DECLARE_ITF(ICmpAppForce, CMPAPPFORCE_API)
CMP_DECLARE_ENTRY(CmpAppForce)

/* ---- not in the interface ---------------------------------------------- */

RTS_RESULT AppForceServiceHandler(RTS_HANDLE hContext, RTS_UI32 ulChannelId, HEADER_TAG* pHeader,
                                  PROTOCOL_DATA_UNIT pduRequest, PROTOCOL_DATA_UNIT pduReply);
tagForceVarDesc* GetForceDesc(APPLICATION* pApp, const tagVarDataRef* pRef);
// The slot callback at 15000 and 45000 of every task of an application
// with forces.
void AppForceValuesCallback(RTS_HANDLE hTask);
