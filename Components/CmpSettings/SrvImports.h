#pragma once
// What the settings and log services call of the service server and the
// user manager: only these slots are used; the others are placeholders so
// that a real object of each interface is called at the right slot.

#include "CmpBinTagUtil.h"
#include "CmpStd.h"

#define SRVIMP_PAD(n) virtual void srvPad##n() = 0;

namespace srvimp {

enum : RTS_UI32 {
  CLASSID_CCmpSrv = 30, ITFID_ICmpSrv = 13,
  CLASSID_CCmpUserMgr = 53, ITFID_ICmpUserMgr = 47,
};

// Rights asked of the user manager.
enum : RTS_UI32 { USERDB_RIGHT_VIEW = 1, USERDB_RIGHT_MODIFY = 2 };

typedef RTS_RESULT (*PFServiceHandler)(RTS_UI32 ulChannelId, HEADER_TAG* pHeaderTag,
                                       PROTOCOL_DATA_UNIT pduData,
                                       PROTOCOL_DATA_UNIT pduSendBuffer);

// Service server: slots 5..20.
struct ICmpSrv : public IBase {
  SRVIMP_PAD(5) SRVIMP_PAD(6)
  virtual RTS_RESULT IServerRegisterServiceHandler(RTS_UI32 ulServiceGroup,
                                                   PFServiceHandler pfServiceHandler) = 0;
  SRVIMP_PAD(8) SRVIMP_PAD(9)
  virtual RTS_RESULT IServerUnRegisterServiceHandler(RTS_UI32 ulServiceGroup,
                                                     PFServiceHandler pfServiceHandler) = 0;
  SRVIMP_PAD(11) SRVIMP_PAD(12) SRVIMP_PAD(13)
  virtual RTS_RESULT IServerFinishRequest(RTS_UI32 ulChannelId, PROTOCOL_DATA_UNIT pduData) = 0;
};

// User manager: slots 5..24.
struct ICmpUserMgr : public IBase {
  SRVIMP_PAD(5) SRVIMP_PAD(6) SRVIMP_PAD(7) SRVIMP_PAD(8)
  virtual RTS_RESULT IUserMgrHasAccessRights(const char* pszObject, RTS_UI32 ulSessionId,
                                             RTS_UI32 ulRequestedRights) = 0;
  SRVIMP_PAD(10) SRVIMP_PAD(11) SRVIMP_PAD(12) SRVIMP_PAD(13) SRVIMP_PAD(14)
  SRVIMP_PAD(15)
  virtual RTS_RESULT IUserMgrAddOnlineAccessError(BINTAGWRITER* pWriter, RTS_RESULT Result,
                                                  const char* pszObject,
                                                  RTS_UI32 ulRequestedRights,
                                                  RTS_UI32 ulSessionId) = 0;
  virtual RTS_HANDLE IUserMgrObjectAdd(const char* pszObject, RTS_RESULT* pResult) = 0;
  SRVIMP_PAD(18)
  virtual RTS_RESULT IUserMgrObjectRemove(RTS_HANDLE hObject) = 0;
  virtual RTS_HANDLE IUserMgrObjectOpen(const char* pszObject, RTS_RESULT* pResult) = 0;
};

}  // namespace srvimp
