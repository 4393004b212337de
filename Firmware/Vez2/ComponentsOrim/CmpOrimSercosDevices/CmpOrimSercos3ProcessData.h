#pragma once
// What the I/O station's and the safety controller's components do
// beyond the device template: they copy every mapped channel bit-exact
// between the IEC tasks' memory and their device object's input (AT) and
// output (MDT) data, let the object rebuild its configuration when the
// I/O configuration is applied, redo the I/O manager's grouping of the
// task maps once their driver instances exist, and the safety controller
// gives each of its channels its bit offset itself.

#include "CmpIoMgr.h"

// The channel copy of one driver group, in the I/O manager's call:
// ERR_PARAMETER for a null list or count 0; ERR_OK at once for a
// negative count. Each map is copied to the device of its own
// connector's driver; a map whose driver has no I/O interface, no
// information or no I/O station object is skipped. A channel without
// parameter ends the call with ERR_INVALID_HANDLE (what came before stays
// copied). A channel that passes the device data is not copied and is
// reported once per configuration in the debug log of (iDebugModule, 1).
RTS_RESULT CmpOrimSercos3IODeviceCopy(IoConfigConnectorMap* pMaps, int nCount, bool bInputs, int iDebugModule);
// The same for the safety controller: a channel without place
// (dwDriverSpecific 0xFFFFFFFF) or without parameter is skipped.
RTS_RESULT CmpOrimSercos3SafePLCCopy(IoConfigConnectorMap* pMaps, int nCount, bool bInputs, int iDebugModule);

// After the base's configuration update: with a list, a count above 0
// and an object, the object's own update; a refused channel is reported
// again after it.
void CmpOrimSercos3IODeviceUpdateConfiguration(IoDrvInfo* pInfo, IoConfigConnector* pList, int nCount);
void CmpOrimSercos3SafePLCUpdateConfiguration(ICmpIoMgr* pICmpIoMgr, IoDrvInfo* pInfo, IoConfigConnector* pList,
                                              int nCount);

// The safety controller's channel offsets: for each of its connectors
// (type 0x8094, served by a safety controller's driver) in the list, the
// ten count parameters 220 to 229 and the two blocks of 119 channel ids
// from 0x2000001 and 0x2000078, each block packed from bit 0 in the order
// of its ids; a channel beyond its group's count gets 0xFFFFFFFF. A
// connector another driver serves is left as it is.
void CmpOrimSercos3SafePLCAssignOffsets(ICmpIoMgr* pICmpIoMgr, IoConfigConnector* pList, int nCount);

// At CH_INIT_COMM, after the instances are made: the run lengths of the
// task maps, so that the I/O manager hands the new drivers their maps.
void CmpOrimSercos3UpdateMapping(RTS_UI32 ulHook);
