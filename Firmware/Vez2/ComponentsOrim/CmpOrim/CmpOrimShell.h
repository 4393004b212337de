#pragma once
// The main component's kernel-shell functions: dumps of the I/O
// configuration, the applications and the runtime's tasks, walks over the
// main driver's iterators, and the debug switches of the runtime adapter
// (debug-log component 73, module 1). They print or change debug settings
// only; they lock nothing and change no configuration. A missing shell
// argument arrives as 0.

#include <cstdint>

#include "CmpIoMgr.h"

// The connector maps no operation fills; kept for the shell.
extern int32_t g_lConfigConnectorMapCount;
extern IoConfigConnectorMap* g_pConfigConnectorMapList;

extern "C" {
int ShowConnector(IoConfigConnector* pConnector);
int ShowConnectorParameter(IoConfigParameter* pParameter, int lConnectorType);
int ShowAllConnectorParameter(IoConfigConnector* pConnector);
int ShowChannelMapList(IoConfigChannelMap* pChannelMap);
int ShowConnectorMapList(IoConfigConnectorMap* pConnectorMap);
int ShowConfigTaskMap(IoConfigTaskMap* pTaskMap);
int VezShowConfigConnectors(void);
int VezShowConfig(void);
int VezShowConfigTaskMap(void);
int VezShowConfigConnectorMap(void);
int VezShowConfigProfibus(int bWithParameters, int lLogAdr);
int VezShowLogAdrPar(void);
int ShowApplication(void);
int ShowVez2Tasks(void);
int ShowCIoDrvOrim(void);
int GetObjAndParentObjWithLogAdrTestOne(void);
int GetObjAndParentObjWithLogAdrTestAll(void);
int GetNameWithLogAdrTestOne(void);
int GetNameWithLogAdrTestAll(void);
int GetConnectorWithLogAdrTestOne(void);
int GetConnectorWithLogAdrTestAll(void);
int GetParameterWithLogAdrTestOne(void);
int GetParameterWithLogAdrTestAll(void);
int TriggerSysEvent(void);
// Returns after 10000 lines, so the shell comes back.
int TestSysEvent(void);

int Vez2DebugOn(void);
int Vez2DebugLogAdrOn(void);
int Vez2DebugVez2ResolveParAddr(void);
int Vez2DebugVez2ConfigCrc2(void);
int Vez2DebugVez2ConfigCrc(void);
int Vez2DebugVez2ScanConfig(void);
int Vez2DebugVez2Rest(void);
int PIOn(void);
int POn(void);
int Vez2DebugUpdateConfigurationLow(void);
int Vez2DebugUpdateConfiguration(void);
int Vez2DebugParaFromConnector(void);
int Vez2DebugEventOn(void);
int Vez2DebugKonfigLoggerOn(void);
int Vez2DebugKonfigIpAddrOn(void);
int Vez2DebugWriteParOff(void);
int Vez2DebugWriteParOn(void);
int Vez2DebugReadParOn(void);
}
