#pragma once
// The netX firmware loader component: owns the netX card driver object,
// which it creates and starts at CH_INIT.

#include <cstdint>

#include "CmpEventMgr.h"
#include "CmpItf.h"

#define CMPID_CmpOrimNetX 0x10032008
#define CLASSID_CCmpOrimNetX 0x2008
#define ITFID_ICmpOrimNetX 0x2008
#define CMP_VERSION_CmpOrimNetX 1
// The netX CAN data-link driver's class and interface.
#define CLASSID_CCmpNetXCanDlDrv 0x5F0A
#define ITFID_ICmpNetXCanDlDrv 0x5F0A

struct ICmpOrimNetX : public IBase {
  virtual void IShow() = 0;
};

class CCmpOrimNetX : public ICmpEventCallback, public ICmpOrimNetX {
 public:
  CCmpOrimNetX() = default;
  ~CCmpOrimNetX() override;
  CCmpOrimNetX(const CCmpOrimNetX&) = delete;
  CCmpOrimNetX& operator=(const CCmpOrimNetX&) = delete;

  RTS_I32 AddRef(IBase* pIBase) override;
  // Destroys the object when the count reaches 0.
  RTS_I32 Release(IBase* pIBase) override;
  void* QueryInterface(IBase* pIBase, ITFID iid, RTS_RESULT* pResult) override;
  void IEventCallback(EventParam* pEventParam) override;
  void IShow() override;

  RTS_UI32 m_ulHandle = 0xFFFFFFFFu;
  RTS_I32 m_iRefCount = 0;
};

CMP_DECLARE_ENTRY(CmpOrimNetX)

// The single component object; null before CH_INIT.
extern CCmpOrimNetX* s_pCCmpOrimNetX;
// The CAN data-link driver's interface: held, null while that driver is
// not loaded.
extern IBase* pICmpNetXCanDlDrv;
