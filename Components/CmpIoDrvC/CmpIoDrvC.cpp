// IEC access to I/O drivers written in C.
#include "CmpIoDrvC.h"

#include <cstring>

// Lets IEC function blocks use I/O drivers that exist as C objects. Each driver external receives
// one argument record, finds the driver's IBase through the block instance named at the start of
// that record, queries the interface that owns the operation, calls it and writes the outcome into
// the record. CallDriver carries this path for the driver, parameter and DP-V1 operations, while
// queryinterface walks it separately because it hands out a pointer. No driver is remembered
// between calls: the words in the block instance decide at each call which object is reached.
CMP_CM_STATICS

// The driver object the block instance holds; where it lies depends on
// the block's layout version.
static IBase* DriverOf(const RTS_UI8* pInstance) {
  // The instance is known only as bytes, so the words are copied out and no alignment is assumed.
  // pInstance must not be null; both callers test it first.
  RTS_UI32 ulVersion = 0;
  memcpy(&ulVersion, pInstance + IODRVC_OFFSET_VERSION, 4);
  RTS_UI32 ulBase = 0;
  // Only an exact match selects offset 28; every other word, a newer version or 0 included,
  // selects 20. So 0x03010302 reads the driver at 28 and 0x03010301 reads it at 20.
  memcpy(&ulBase, pInstance + (ulVersion == IODRVC_BLOCK_VERSION ? IODRVC_OFFSET_IBASE : IODRVC_OFFSET_IBASE_OLD), 4);
  return reinterpret_cast<IBase*>(static_cast<uintptr_t>(ulBase));
}

// Calls f on the driver's interface of that id and stores its result;
// 2 when the driver lacks the interface. The query's reference is given
// back after the call, so repeated calls do not pile references up.
// A block without a driver (or without an instance) is answered like a
// driver that lacks the interface, rather than called through null.
template <class Itf, class R, class F>
static void CallDriver(R* p, ITFID iid, F f) {
  IBase* pBase = p->pInstance.get() != nullptr ? DriverOf(p->pInstance.get()) : nullptr;
  // QueryInterface returns a void pointer that already points at the requested interface, so the
  // cast holds only if iid belongs to Itf. The compiler cannot check that pair; a mismatch would
  // call through the wrong method table.
  auto* pItf = pBase != nullptr ? static_cast<Itf*>(pBase->QueryInterface(pBase, iid, nullptr)) : nullptr;
  // The operation is not run on this path, so out arguments in the record keep what they held. A
  // refused query hands out no reference, hence no Release.
  if (pItf == nullptr) {
    p->Result = ERR_PARAMETER;
    return;
  }
  p->Result = f(pItf);
  // Released only after f has returned, because the reference is what entitles the call to use
  // pItf.
  pBase->Release(pBase);
}

/* ---- ICmpIoDrv ---------------------------------------------------------- */

static void cmpiodrvc__iodrvgetinfo(cmpiodrvc__iodrvgetinfo_struct* p) {
  CallDriver<ICmpIoDrv>(p, ITFID_ICmpIoDrv, [p](ICmpIoDrv* d) {
    // The driver writes a native pointer, which is wider than the IEC field on a 64-bit host, so
    // it gets a local first and the value is narrowed afterwards. A driver that writes nothing
    // yields null.
    IoDrvInfo* pInfo = nullptr;
    RTS_RESULT r = d->IIoDrvGetInfo(&pInfo);
    // Stored whatever r is, so a failing call also replaces the pointer the IEC code had there. A
    // null ppInfo just drops the value.
    if (p->ppInfo.get() != nullptr) p->ppInfo.get()->set(pInfo);
    return r;
  });
}
static void cmpiodrvc__iodrvgetmodulediagnosis(cmpiodrvc_connector_struct* p) {
  CallDriver<ICmpIoDrv>(p, ITFID_ICmpIoDrv, [p](ICmpIoDrv* d) { return d->IIoDrvGetModuleDiagnosis(p->pConnector.get()); });
}
static void cmpiodrvc__iodrvidentify(cmpiodrvc_connector_struct* p) {
  CallDriver<ICmpIoDrv>(p, ITFID_ICmpIoDrv, [p](ICmpIoDrv* d) { return d->IIoDrvIdentify(p->pConnector.get()); });
}
static void cmpiodrvc__iodrvreadinputs(cmpiodrvc_maps_struct* p) {
  CallDriver<ICmpIoDrv>(p, ITFID_ICmpIoDrv,
                        [p](ICmpIoDrv* d) { return d->IIoDrvReadInputs(p->pConnectorMapList.get(), p->nCount); });
}
static void cmpiodrvc__iodrvscanmodules(cmpiodrvc__iodrvscanmodules_struct* p) {
  CallDriver<ICmpIoDrv>(p, ITFID_ICmpIoDrv, [p](ICmpIoDrv* d) {
    IoConfigConnector* pList = nullptr;
    // Only the list pointer needs the detour over a local; the count has the same width on both
    // sides and the driver writes it straight into the IEC variable.
    RTS_RESULT r = d->IIoDrvScanModules(p->pConnector.get(), &pList, p->pnCount.get());
    if (p->ppConnectorList.get() != nullptr) p->ppConnectorList.get()->set(pList);
    return r;
  });
}
static void cmpiodrvc__iodrvstartbuscycle(cmpiodrvc_connector_struct* p) {
  CallDriver<ICmpIoDrv>(p, ITFID_ICmpIoDrv, [p](ICmpIoDrv* d) { return d->IIoDrvStartBusCycle(p->pConnector.get()); });
}
static void cmpiodrvc__iodrvupdateconfiguration(cmpiodrvc__iodrvupdateconfiguration_struct* p) {
  CallDriver<ICmpIoDrv>(p, ITFID_ICmpIoDrv,
                        [p](ICmpIoDrv* d) { return d->IIoDrvUpdateConfiguration(p->pConnectorList.get(), p->nCount); });
}
static void cmpiodrvc__iodrvupdatemapping(cmpiodrvc__iodrvupdatemapping_struct* p) {
  CallDriver<ICmpIoDrv>(p, ITFID_ICmpIoDrv,
                        [p](ICmpIoDrv* d) { return d->IIoDrvUpdateMapping(p->pTaskMapList.get(), p->nCount); });
}
static void cmpiodrvc__iodrvwatchdogtrigger(cmpiodrvc_connector_struct* p) {
  CallDriver<ICmpIoDrv>(p, ITFID_ICmpIoDrv, [p](ICmpIoDrv* d) { return d->IIoDrvWatchdogTrigger(p->pConnector.get()); });
}
static void cmpiodrvc__iodrvwriteoutputs(cmpiodrvc_maps_struct* p) {
  CallDriver<ICmpIoDrv>(p, ITFID_ICmpIoDrv,
                        [p](ICmpIoDrv* d) { return d->IIoDrvWriteOutputs(p->pConnectorMapList.get(), p->nCount); });
}

/* ---- ICmpIoDrvParameter ------------------------------------------------- */

static void cmpiodrvc__iodrvreadparameter(cmpiodrvc_parameter_struct* p) {
  // Needs ICmpIoDrvParameter itself: a driver that offers only ICmpIoDrvParameter2 ends in
  // ERR_PARAMETER.
  CallDriver<ICmpIoDrvParameter>(p, ITFID_ICmpIoDrvParameter, [p](ICmpIoDrvParameter* d) {
    return d->IIoDrvReadParameter(p->pConnector.get(), p->pParameter.get(), p->pData.get(), p->dwBitSize,
                                  p->dwBitOffset);
  });
}
static void cmpiodrvc__iodrvwriteparameter(cmpiodrvc_parameter_struct* p) {
  CallDriver<ICmpIoDrvParameter>(p, ITFID_ICmpIoDrvParameter, [p](ICmpIoDrvParameter* d) {
    return d->IIoDrvWriteParameter(p->pConnector.get(), p->pParameter.get(), p->pData.get(), p->dwBitSize,
                                   p->dwBitOffset);
  });
}

/* ---- DP-V1: the request records pass through --------------------------- */

#define IODRVC_DPV1(name, Itf, iid, op)                                                                 \
  static void name(cmpiodrvc_dpv1_struct* p) {                                                         \
    CallDriver<Itf>(p, iid, [p](Itf* d) { return d->op(p->pRequest.get()); });                          \
  }
// Each use defines one external. An op that is not a member of Itf fails to compile, but iid is a
// separate argument and has to be kept in step with Itf by hand.
IODRVC_DPV1(cmpiodrvc__iodrvdpv1_c1_m_read, ICmpIoDrvDPV1C1Master, ITFID_ICmpIoDrvDPV1C1Master, IIoDrvDPV1_C1_M_Read)
IODRVC_DPV1(cmpiodrvc__iodrvdpv1_c1_m_write, ICmpIoDrvDPV1C1Master, ITFID_ICmpIoDrvDPV1C1Master, IIoDrvDPV1_C1_M_Write)
IODRVC_DPV1(cmpiodrvc__iodrvdpv1_c1_m_alarm, ICmpIoDrvDPV1C1Master, ITFID_ICmpIoDrvDPV1C1Master, IIoDrvDPV1_C1_M_Alarm)
IODRVC_DPV1(cmpiodrvc__iodrvdpv1_c1_m_alarmack, ICmpIoDrvDPV1C1Master, ITFID_ICmpIoDrvDPV1C1Master,
            IIoDrvDPV1_C1_M_AlarmAck)
IODRVC_DPV1(cmpiodrvc__iodrvdpv1_c1_m_status, ICmpIoDrvDPV1C1Master, ITFID_ICmpIoDrvDPV1C1Master,
            IIoDrvDPV1_C1_M_Status)
IODRVC_DPV1(cmpiodrvc__iodrvdpv1_c2_m_initiate, ICmpIoDrvDPV1C2Master, ITFID_ICmpIoDrvDPV1C2Master,
            IIoDrvDPV1_C2_M_Initiate)
IODRVC_DPV1(cmpiodrvc__iodrvdpv1_c2_m_abort, ICmpIoDrvDPV1C2Master, ITFID_ICmpIoDrvDPV1C2Master, IIoDrvDPV1_C2_M_Abort)
IODRVC_DPV1(cmpiodrvc__iodrvdpv1_c2_m_read, ICmpIoDrvDPV1C2Master, ITFID_ICmpIoDrvDPV1C2Master, IIoDrvDPV1_C2_M_Read)
IODRVC_DPV1(cmpiodrvc__iodrvdpv1_c2_m_write, ICmpIoDrvDPV1C2Master, ITFID_ICmpIoDrvDPV1C2Master, IIoDrvDPV1_C2_M_Write)

/* ---- the block's base methods ------------------------------------------- */

static void cmpiodrvc__queryinterface(cmpiodrvc__queryinterface_struct* p) {
  // CallDriver does not fit here: Result in this record is a pointer, and the status goes to the
  // optional pResult instead.
  IBase* pBase = p->pInstance.get() != nullptr ? DriverOf(p->pInstance.get()) : nullptr;
  if (pBase == nullptr) {
    if (p->pResult.get() != nullptr) *p->pResult.get() = ERR_PARAMETER;
    p->Result.setRaw(0);
    return;
  }
  // The pointer goes out to the IEC caller, so no Release follows as it does in CallDriver. The
  // driver's own status reaches pResult unchanged.
  p->Result.set(pBase->QueryInterface(pBase, static_cast<ITFID>(p->ItfId), p->pResult.get()));
}
// These three are registered like the other externals but neither read nor write their record;
// addref and release leave the driver's count alone.
static void cmpiodrvc__main(cmpiodrvc_base_struct*) {}
static void cmpiodrvc__addref(cmpiodrvc_base_struct*) {}
static void cmpiodrvc__release(cmpiodrvc_base_struct*) {}

/* ---- component frame ------------------------------------------------------ */

static RTS_RESULT HookFunction(RTS_UI32, RTS_UINTPTR, RTS_UINTPTR) { return ERR_OK; }
static RTS_RESULT ImportFunctions(void) { return ERR_OK; }

// The test expects 25 entries with the first and last in list order, so adding or moving an entry
// means changing it too.
CMP_EXPORTS(CMPIODRVC_EXPORTS)
CMP_WRAPPER_CLASS(CCmpIoDrvC, ICmpIoDrvC, ITFID_ICmpIoDrvC, CMPIODRVC_API)
CMP_SINGLETON(CCmpIoDrvC, ICmpIoDrvC, CLASSID_CCmpIoDrvC)
CMP_VERSION(CMP_VERSION_CmpIoDrvC)
CMP_ENTRY(CmpIoDrvC, CMPID_CmpIoDrvC, CLASSID_CCmpIoDrvC)
