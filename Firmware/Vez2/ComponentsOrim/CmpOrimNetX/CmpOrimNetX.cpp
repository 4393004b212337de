#include "CmpOrimNetX.h"

#include <new>

#include "CM.h"
#include "CmpLog.h"
#include "GlobalDebug.h"
#include "NetXDrv.h"

CMP_CM_STATICS

#define CMPORIMNETX_IMPORTS(I) I(CmpLog) I(CmpEventMgr) I(CM)
CMP_IMPORT_POINTERS(CMPORIMNETX_IMPORTS)

CCmpOrimNetX* s_pCCmpOrimNetX = nullptr;
IBase* pICmpNetXCanDlDrv = nullptr;

namespace {

// The driver object lives as long as the controller.
CL_NetXDrv* s_pNetXDrv = nullptr;

}  // namespace

CCmpOrimNetX::~CCmpOrimNetX() {
  if (s_pCCmpOrimNetX == this) s_pCCmpOrimNetX = nullptr;
}

RTS_I32 CCmpOrimNetX::AddRef(IBase*) { return ++m_iRefCount; }

RTS_I32 CCmpOrimNetX::Release(IBase*) {
  const RTS_I32 iCount = --m_iRefCount;
  if (iCount == 0) delete this;
  return iCount;
}

void* CCmpOrimNetX::QueryInterface(IBase*, ITFID iid, RTS_RESULT* pResult) {
  void* p = nullptr;
  if (iid == ITFID_IBase || iid == ITFID_ICmpEventCallback)
    p = static_cast<ICmpEventCallback*>(this);
  else if (iid == ITFID_ICmpOrimNetX)
    p = static_cast<ICmpOrimNetX*>(this);
  if (p != nullptr) AddRef(nullptr);
  if (pResult != nullptr) *pResult = p != nullptr ? ERR_OK : ERR_NOTIMPLEMENTED;
  return p;
}

// No event is subscribed to yet.
void CCmpOrimNetX::IEventCallback(EventParam*) {}

void CCmpOrimNetX::IShow() {}

static RTS_RESULT ImportFunctions(void) {
  CMP_IMPORT_ALL(CMPORIMNETX_IMPORTS);
  CMP_IMPORT(pICmpNetXCanDlDrv, IBase, CLASSID_CCmpNetXCanDlDrv, ITFID_ICmpNetXCanDlDrv);
  return ERR_OK;
}

static RTS_RESULT ExportFunctions(void) { return ERR_OK; }

static RTS_UI32 CmpGetVersion(void) { return CMP_VERSION_CmpOrimNetX; }

// One object at most: a later call makes none.
static IBase* CreateInstance(CLASSID cid, RTS_RESULT* pResult) {
  if (cid != CLASSID_CCmpOrimNetX || s_pCCmpOrimNetX != nullptr) {
    if (pResult != nullptr) *pResult = ERR_FAILED;
    return nullptr;
  }
  auto* pObj = new (std::nothrow) CCmpOrimNetX();
  if (pObj == nullptr) {
    if (pResult != nullptr) *pResult = ERR_NOMEMORY;
    return nullptr;
  }
  s_pCCmpOrimNetX = pObj;
  return static_cast<IBase*>(static_cast<ICmpEventCallback*>(pObj->QueryInterface(nullptr, ITFID_IBase, pResult)));
}

// Released, and destroyed when other references still hold it.
static RTS_RESULT DeleteInstance(IBase* pIBase) {
  if (pIBase == nullptr) return ERR_OK;
  auto* pObj = static_cast<CCmpOrimNetX*>(static_cast<ICmpEventCallback*>(pIBase));
  if (pObj->Release(pIBase) > 0) delete pObj;
  return ERR_OK;
}

static RTS_RESULT HookFunction(RTS_UI32 ulHook, RTS_UINTPTR, RTS_UINTPTR) {
  if (ulHook != CH_INIT) return ERR_OK;
  CreateInstance(CLASSID_CCmpOrimNetX, nullptr);
  if (s_pNetXDrv == nullptr) s_pNetXDrv = new (std::nothrow) CL_NetXDrv();
  if (g_pNetXDrv != nullptr) g_pNetXDrv->Init();
  return ERR_OK;
}

// A new start of the runtime makes its own objects.
static void CmpOrimNetXResetStatics() {
  CMP_IMPORT_RESET(CMPORIMNETX_IMPORTS);
  pICmpNetXCanDlDrv = nullptr;
  s_pCCmpOrimNetX = nullptr;
  s_pNetXDrv = nullptr;
}

CMP_ENTRY_WITH(CmpOrimNetX, CMPID_CmpOrimNetX, CLASSID_CCmpOrimNetX, CmpOrimNetXResetStatics)
