#pragma once
// Between the variable access component's registrations and lists and its
// service handler.

#include "CmpIecVarAccess.h"

struct tagAPPLICATION;

// A client's list; its address is the list handle.
typedef struct tagVarAccList {
  RTS_UI32 ulOwner;  // channel id
  RTS_UI32 ulFlags;
  RTS_UI32 ulClientValue;
  RTS_UI32 ulCount;
  RTS_UI32 ulEstimate;  // bytes a reply of all its values may take
  RTS_UI32 ulTimestamp;
  RTS_UI32 ulCopyBytes;  // held by its variables' own copies of changed-only values
  struct tagVarAccListVar* pFirst;
  struct tagVarAccListVar* pLast;
  struct tagVarAccList* pNext;
} VarAccList;

// A variable of a list; its address is the variable handle.
typedef struct tagVarAccListVar {
  IecVarAccVar v;
  RTS_UI8 abyCopy[8];  // the last value of a changed-only list, up to 8 bytes
  RTS_UI8* pCopy;      // a larger one
  RTS_UI16 usBuffer;   // 1: pCopy is the variable's own
  RTS_UI8* pPending;   // a value sent by the running read, its copy once the reply stands
  struct tagVarAccListVar* pNextPending;  // the running read's next variable with a value pending
  struct tagVarAccListVar* pNext;
  VarAccList* pList;
} VarAccListVar;

// The component's locks, held for a scope; all are re-entrant, and a
// guard inside another of the same task costs no call. The order is
// symbols, lists, registrations.
#define VARACC_LOCK_SYMBOLS 0
#define VARACC_LOCK_LISTS 1
#define VARACC_LOCK_REGISTRATIONS 2
class VarAccGuard {
 public:
  explicit VarAccGuard(int iWhich);
  ~VarAccGuard();
  VarAccGuard(const VarAccGuard&) = delete;
  VarAccGuard& operator=(const VarAccGuard&) = delete;

 private:
  enum { HOW_NONE, HOW_TOOK, HOW_NESTED };
  int m_iWhich;
  int m_iHow;
};

// Whether a list of that owner belongs to the channel (a channel id with
// all upper bits set compares the lower 16 bits only).
bool VarAccSameChannel(RTS_UI32 ulOwner, RTS_UI32 ulChannelId);
// A live list of the channel, and a live variable of one of its lists,
// by the handles a client sends; null otherwise. Lists lock held.
VarAccList* VarAccFindList(RTS_HANDLE hList, RTS_UI32 ulChannelId);
VarAccListVar* VarAccFindVar(RTS_UI32 ulVar, RTS_UI32 ulChannelId);
// Every variable of the channel's lists, in turn (null after the last).
VarAccListVar* VarAccFirstVarOf(RTS_UI32 ulChannelId);
VarAccListVar* VarAccNextVarOf(VarAccListVar* v, RTS_UI32 ulChannelId);
// The application a registration is bound to (looked up by the name of
// its root when it has none yet), or null.
tagAPPLICATION* VarAccApplicationOf(RTS_HANDLE hItf);
// One value read or written, for list variables, parser entries and
// variables looked up for one request alike.
RTS_UI32 VarAccReadCore(IecVarAccVar* v, void* pBuffer, RTS_UI32 ulSize, RTS_UI32* pulState, int bSwap,
                        RTS_RESULT* pResult);
RTS_RESULT VarAccWriteCore(IecVarAccVar* v, void* pValue, RTS_UI32 ulSize, int bSwap, RTS_RESULT* pResult);
// A variable found by name over every configuration, for one request or a
// parser entry; its lookup result tells a failure (2 for no name).
void VarAccLookUp(IecVarAccVar* v, const char* pszName, RTS_UI32 ulUserData);
// Its size as the configuration tells it.
RTS_UI32 VarAccSizeOf(IecVarAccVar* v);
RTS_I32 VarAccConsistencyEnabled(void);
RTS_I32 VarAccConsistencyTimeout(void);
// The interfaces the component imported, for the service handler.
struct ICmpApp;
struct ICmpSrv;
ICmpBinTagUtil* VarAccBinTag(void);
ICmpApp* VarAccApp(void);
ICmpSrv* VarAccSrv(void);
