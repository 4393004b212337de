// The I/O manager's IEC externals that see IEC-written drivers.
#include "IoMgrIec.h"

#include "CmpIecHandle.h"
#include "CmpIoDrvIec.h"

#define IOMGRIEC_IMPORTS(I) I(CmpIoDrvIec)
CMP_IMPORT_POINTERS(IOMGRIEC_IMPORTS)

void IoMgrIecImport(PF_CREATEINSTANCE pfCreate) {
  PF_CREATEINSTANCE s_pfCMCreateInstance = pfCreate;
  CMP_IMPORT_ALL(IOMGRIEC_IMPORTS);
}

void IoMgrIecReset(void) { CMP_IMPORT_RESET(IOMGRIEC_IMPORTS); }

static void PutResult(Ptr32<RTS_RESULT> p, RTS_RESULT r) {
  if (p.get() != nullptr) *p.get() = r;
}
static void PutFlag(Ptr32<RTS_UI32> p, int b) {
  if (p.get() != nullptr) *p.get() = static_cast<RTS_UI32>(b);
}

// Without the adapter an IEC driver cannot register: 12 and the invalid
// handle.
void iomgrregisterinstance(iomgrregisterinstance_struct* p) {
  if (pICmpIoDrvIec != nullptr) {
    pICmpIoDrvIec->IIoDrvRegisterInstance(p);
    return;
  }
  PutResult(p->pResult, ERR_NOTIMPLEMENTED);
  p->hIoDrv = RTS_IEC_INVALID_HANDLE;
}
void iomgrregisterinstance2(iomgrregisterinstance2_struct* p) {
  if (pICmpIoDrvIec != nullptr) {
    pICmpIoDrvIec->IIoDrvRegisterInstance2(p);
    return;
  }
  PutResult(p->pResult, ERR_NOTIMPLEMENTED);
  p->hIoDrv = RTS_IEC_INVALID_HANDLE;
}
void iomgrunregisterinstance(iomgrunregisterinstance_struct* p) {
  if (pICmpIoDrvIec != nullptr)
    pICmpIoDrvIec->IIoDrvUnregisterInstance(p);
  else
    p->Result = ERR_NOTIMPLEMENTED;
}

// What IEC code sees of a registered driver: the block's interface for an
// IEC driver, the object itself for a C driver.
static RTS_UI32 IecView(IBase* pBase, int bIecDriver) {
  if (pBase == nullptr) return 0;
  if (bIecDriver && pICmpIoDrvIec != nullptr) return pICmpIoDrvIec->IIoDrvGetIecInterface(pBase, nullptr);
  RTS_UI32 ul = 0;
  Addr32From(pBase, &ul);
  return ul;
}

// The adapter of an IEC driver, found by its block's interface.
static IBase* AdapterOfInterface(RTS_UI32 ulItf) {
  int b = 0;
  RTS_RESULT r = ERR_OK;
  for (IBase* p = IoMgrGetFirstDriverInstance(&b, &r); p != nullptr; p = IoMgrGetNextDriverInstance(p, &b, &r))
    if (b && IecView(p, b) == ulItf) return p;
  return nullptr;
}

static IBase* FromIec(RTS_UI32 ul) { return reinterpret_cast<IBase*>(static_cast<uintptr_t>(ul)); }

void iomgrgetfirstdriverinstance(iomgrgetfirstdriverinstance_struct* p) {
  int b = 0;
  IBase* pBase = IoMgrGetFirstDriverInstance(&b, p->pResult.get());
  PutFlag(p->pbIecDriver, b);
  p->Result.setRaw(IecView(pBase, b));
}

void iomgrgetnextdriverinstance(iomgrgetnextdriverinstance_struct* p) {
  RTS_UI32 ulPrev = 0;
  Addr32From(p->pIBasePrev.get(), &ulPrev);
  bool bPrevIec = p->pbIecDriver.get() != nullptr && *p->pbIecDriver.get() != 0;
  IBase* pPrev = bPrevIec ? AdapterOfInterface(ulPrev) : p->pIBasePrev.get();
  int b = 0;
  RTS_RESULT r = ERR_OK;
  IBase* pBase = pPrev != nullptr ? IoMgrGetNextDriverInstance(pPrev, &b, &r) : nullptr;
  PutFlag(p->pbIecDriver, b);
  PutResult(p->pResult, pBase != nullptr ? ERR_OK : ERR_PARAMETER);
  p->Result.setRaw(IecView(pBase, b));
}

void iomgrconfiggetdriver(iomgrconfiggetdriver_struct* p) {
  IoConfigConnector* c = p->pConnector.get();
  IoMgrDriverEntry* e = c != nullptr && c->hIoDrv != 0 ? FindDriverEntry(FromIec(c->hIoDrv), nullptr) : nullptr;
  PutResult(p->pResult, e != nullptr ? ERR_OK : ERR_PARAMETER);
  if (e != nullptr) PutFlag(p->pbIecDriver, static_cast<int>(e->bIecDriver));
  p->Result.setRaw(e != nullptr ? IecView(e->pIBase.get(), static_cast<int>(e->bIecDriver)) : 0);
}
void iomgrconfiggetiodriver(iomgrconfiggetdriver_struct* p) { iomgrconfiggetdriver(p); }

void iomgrconfiggetconnectorbydriver(iomgrconfiggetconnectorbydriver_struct* p) {
  IBase* pBase = p->pIBase.get();
  if (p->bIecDriver != 0) {
    RTS_UI32 ul = 0;
    Addr32From(pBase, &ul);
    pBase = AdapterOfInterface(ul);
  }
  IoConfigConnector* c = pBase != nullptr ? IoMgrConfigGetConnectorByDriver(pBase, p->nIndex, nullptr) : nullptr;
  PutResult(p->pResult, c != nullptr ? ERR_OK : ERR_PARAMETER);
  p->Result.set(c);
}
