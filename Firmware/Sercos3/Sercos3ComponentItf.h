#pragma once
// The master's device component (CmpOrimSercos3) as the master's
// application reaches it: an instance by the component's class id and
// this interface by its id (Sercos3PhaseEvent.h). The component
// implements it.

#include "CmpItf.h"
#include "Sercos3PhaseEvent.h"

struct tagIoConfigConnector;

// The component's own view of an instance; the master's application
// calls it by this name.
struct ICmpOrimSercos3 : public IBase {
  // Sets or clears a diagnosis flag of the instance's connectors.
  virtual RTS_RESULT ISetResetDeviceDiagState(RTS_UI32 ulState, bool bSet) = 0;
  virtual void IShow() = 0;
  virtual RTS_RESULT IIoDrvReadWriteParameterById(tagIoConfigConnector* pConnector, RTS_UI32 dwParameterId,
                                                  void* pData, RTS_UI32 dwBitSize, RTS_UI32 dwBitOffset,
                                                  bool bRead) = 0;
};
