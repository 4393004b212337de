#pragma once
// The user setpoint generator's component: an empty shell. It registers
// its class, under which the generator's events are created, and makes
// no driver instance.

#include "CmpIoMgr.h"
#include "CmpItf.h"

#define CMPID_CmpOrimSgUser 0x10032017
#define CLASSID_CCmpOrimSgUser 0x2017
#define ITFID_ICmpOrimSgUser 0x2017

// IBase only.
struct ICmpOrimSgUser : public IBase {};

class CCmpOrimSgUser final : public ICmpOrimSgUser {
 public:
  CMP_IBASE_COUNTING(ICmpOrimSgUser, ITFID_ICmpOrimSgUser)
  // The family's field; the shell never makes a block.
  IoDrvInfo* m_hIoDrv = reinterpret_cast<IoDrvInfo*>(RTS_INVALID_HANDLE);
};

CMP_DECLARE_ENTRY(CmpOrimSgUser)
