#pragma once
// The system functions over the controller's own objects: touch probes,
// the user data of controller synchronisation, the NVRAM test hooks, the
// IEC task cycle check, shut-down and the motion cycle's load. None keeps
// state: each tests the global pointer of its object at every call, so
// an object that the configuration lacks gives the failure value and
// changes nothing.
//
// Addresses, entry numbers and buffers come from programs: an address of
// no object gives -1 without side effect, an entry outside the log is
// refused.

#include <cstdint>

#include "Kel7LogicalAddress.h"

class CL_SyncDataOut;

// The callees of the controller synchronisation that are no objects of
// their own; null until it is built.
struct CL_SysBauCtrlNeighbours {
  // The synchronisation modules: the user data of the remote controller
  // at the address.
  static int32_t (*m_pfnSyncReadSlaveUserData)(S_LogicalAddress stModule, void* pBuffer, uint16_t usLength);
  // The user data the data output sends.
  static int32_t (*m_pfnWriteDataOutUserData)(CL_SyncDataOut* pOut, void* pBuffer, uint16_t usLength);
};

/* ---- touch probes ---- */
// Offered to the field bus's probes, then to the board's; a Sercos
// drive's probe (module type 0x8093) takes its instance number. The first
// result other than -1, else -1.
int32_t TPEdgeIec(S_LogicalAddress stProbe, S_LogicalAddress stSource, int32_t lEdge, uint8_t byVariant, double dLow,
                  double dHigh);
int32_t TPResetIec(S_LogicalAddress stProbe);
int32_t TPOffIec(S_LogicalAddress stProbe);
// Not supported: -1.
int32_t TPPulse(S_LogicalAddress stProbe, S_LogicalAddress stSource, int32_t lEdge, uint8_t byVariant, double dLow,
                double dHigh);

/* ---- controller synchronisation: -1 without the object ---- */
int32_t SyncReadSlaveUserDataIec(S_LogicalAddress stModule, void* pBuffer, uint16_t usLength);

extern "C" {
int32_t SyncWriteSlaveUserDataIec(void* pBuffer, uint16_t usLength);
int32_t SyncReadMasterUserDataIec(void* pBuffer, uint16_t usLength);
int32_t SyncWriteMasterUserDataIec(void* pBuffer, uint16_t usLength);
int32_t SyncReadDataInUserDataIec(void* pBuffer, uint16_t usLength);
int32_t SyncWriteDataOutUserDataIec(void* pBuffer, uint16_t usLength);

/* ---- NVRAM test hooks on the active segment: 0 without one ---- */
// 1 when log and application area pass their checks, else 0.
int NvramIsOK(void);
// Clears the log; 0.
int NvramReset(void);
// 1 when both parts could be repaired, else 0.
int NvramRecover(void);
// The first word of the read-index or write-index record, sign-extended.
int NvramGetFirst(void);
int NvramGetNext(void);
// Breaks the record's redundancy (word 0 := word 1 + 1, word 2 := word 3
// + 1); 0.
int NvramDestroyFirst(void);
int NvramDestroyNext(void);
// Inverts the check word of entry n; 0, or -1 (nothing written) for an
// entry the log does not have.
int NvramDestroyEntry(int lEntry);

/* ---- IEC task cycle check, of the calling IEC task or by task name ---- */
// 1 switches the check on, any other value off; reported in the message
// log; 0.
int CycleCheckSetIec(uint8_t byOn);
int CycleCheckTimeSetIec(int lTimeMs, int lSensitivity);
int CycleCheckTimeGetIec(int32_t* plTimeMs, int32_t* plSensitivity);
int CycleCheckTimeSetByNameIec(const char* pcTask, int lTimeMs, int lSensitivity);
int CycleCheckTimeGetByNameIec(const char* pcTask, int32_t* plTimeMs, int32_t* plSensitivity);

/* ---- controller and motion cycle ---- */
// Shuts the controller down: 0, or -1 when there is no controller to
// shut down.
int SysShutdownIec(void);
// The last motion cycle's run time in microseconds; 0 without the cycle.
int GetRtpLoad(void);
}  // extern "C"
