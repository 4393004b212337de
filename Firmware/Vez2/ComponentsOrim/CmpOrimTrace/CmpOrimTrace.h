#pragma once
// The motion trace component: follows the trace manager's packets, lets
// the real-time cycle sample the "SystemMotionTask" traces while such a
// packet is complete, and keeps parameters that may not be traced out of
// a running motion trace.

#include <cstdint>

#include "CmpEventCallbackObject.h"
#include "CmpEventMgr.h"
#include "CmpItf.h"
#include "CmpTraceMgr.h"
#include "Kel7LogicalAddress.h"

#define CMPID_CmpOrimTrace 0x10032006
#define CLASSID_CCmpOrimTrace 0x2006
#define ITFID_ICmpOrimTrace 0x2006
#define CMP_VERSION_CmpOrimTrace 1

struct ICmpOrimTrace : public IBase {
  virtual void IShow() = 0;
};

class CCmpOrimTrace : public TC_CmpEventCallbackObject<ICmpOrimTrace, ITFID_ICmpOrimTrace> {
 public:
  ~CCmpOrimTrace() override;
  RTS_I32 Release(IBase* pIBase) override;
  void IEventCallback(EventParam* pEventParam) override;
  void IShow() override;
};

CMP_DECLARE_ENTRY(CmpOrimTrace)

// The single wrapper; null before CH_INIT.
extern CCmpOrimTrace* s_pCCmpOrimTrace;
// The wrapper's callback, taken at CH_INIT2.
extern ICmpEventCallback* s_pICallback;
// Complete "SystemMotionTask" packets seen.
extern RTS_I32 s_lTraceSystemMotionTask;

// A packet bound to no IEC task whose task name starts "SystemMotionTask".
bool isTaskSystemMotionTask(const TracePacket* pPacket);
// Removes the record when the parameter at the address may not be traced.
void deleteIfNotTraceableParameter(TracePacket* pPacket, RTS_HANDLE hRecord, S_LogicalAddress stLogAdr);
// Software error 307 with the number as text.
void sendDiagMsg(int lNumber);

extern "C" {
// Shell: a dump of every trace packet and its records.
void TracesShow(void);
}
