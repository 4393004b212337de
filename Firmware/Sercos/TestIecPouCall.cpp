#include "TestIecPouCall.h"

#include <cstring>
#include <new>

#include "GlobalDebug.h"
#include "GlobalSeams.h"
#include "Kel7Identifizierbar.h"
#include "NvramController.h"
#include "ObjVerwObjektContr.h"
#include "TestIecPouCallContr.h"

int32_t CL_TestIecPouCall::m_lNumberOfIecPouObjects = 0;
CL_TestIecPouCall* g_pTestIecPouCallDefaultObjectWithoutLogAddr = nullptr;

namespace {

constexpr const char* kNoIecPou = "No IEC POU";
constexpr int kDebugModule = 60;
constexpr int kSubmoduleRecord = 3;

uint8_t* NewValueBuffer() { return new (std::nothrow) uint8_t[CL_TestIecPouCall::kValueBytes](); }

// Writes a name into the record's buffer; the buffer's last byte is never
// written, so a reader in another task always finds an end.
void StoreName(char (&ac)[CL_TestIecPouCall::kNameBytes], const char* pcName) {
  size_t n = 0;
  if (pcName != nullptr)
    for (; n < sizeof ac - 1 && pcName[n] != '\0'; n++) ac[n] = pcName[n];
  ac[n] = '\0';
}

}  // namespace

CL_TestIecPouCall::CL_TestIecPouCall() { m_LastIecPou.m_pLastIecPouReturnValue = NewValueBuffer(); }

CL_TestIecPouCall::CL_TestIecPouCall(int32_t lLogAdr) : m_lIecPouLogAdr(lLogAdr) {
  if (m_lNumberOfIecPouObjects == 0 && g_pTestIecPouCallContr == nullptr)
    new (std::nothrow) CL_TestIecPouCallContr();
  ++m_lNumberOfIecPouObjects;
  if (g_pTestIecPouCallContr != nullptr) g_pTestIecPouCallContr->Register(this);
  StoreName(m_LastIecPou.m_pLastIecPouName, kNoIecPou);
  m_LastIecPou.m_pLastIecPouReturnValue = NewValueBuffer();
}

CL_TestIecPouCall::~CL_TestIecPouCall() {
  if (m_lNumberOfIecPouObjects > 0) --m_lNumberOfIecPouObjects;
  if (g_pTestIecPouCallContr != nullptr) g_pTestIecPouCallContr->UnRegister(this);
  if (g_pTestIecPouCallDefaultObjectWithoutLogAddr == this) g_pTestIecPouCallDefaultObjectWithoutLogAddr = nullptr;
  delete[] m_LastIecPou.m_pLastIecPouReturnValue;
}

RWCollectable* CL_TestIecPouCall::newSpecies() const { return new (std::nothrow) CL_TestIecPouCall(); }

RWCollectable* CL_TestIecPouCall::copy() const {
  auto* p = new (std::nothrow) CL_TestIecPouCall();
  if (p == nullptr) return nullptr;
  p->m_lIecPouLogAdr = m_lIecPouLogAdr;
  StoreName(p->m_LastIecPou.m_pLastIecPouName, m_LastIecPou.m_pLastIecPouName);
  p->m_LastIecPou.m_lSizeOfReturnValueInBytes = m_LastIecPou.m_lSizeOfReturnValueInBytes;
  if (p->m_LastIecPou.m_pLastIecPouReturnValue != nullptr && m_LastIecPou.m_pLastIecPouReturnValue != nullptr)
    memcpy(p->m_LastIecPou.m_pLastIecPouReturnValue, m_LastIecPou.m_pLastIecPouReturnValue, kValueBytes);
  return p;
}

int CL_TestIecPouCall::compareTo(const RWCollectable* pOther) const {
  if (pOther == nullptr || pOther->isA() != kClassId || isEqual(pOther)) return 0;
  return CompareLogAdr(static_cast<const CL_TestIecPouCall*>(pOther)->m_lIecPouLogAdr);
}

bool CL_TestIecPouCall::isEqual(const RWCollectable* pOther) const {
  if (pOther == nullptr || pOther->isA() != kClassId) return false;
  return pOther == this || static_cast<const CL_TestIecPouCall*>(pOther)->m_lIecPouLogAdr == m_lIecPouLogAdr;
}

int32_t CL_TestIecPouCall::SetLastIecPou(const char* pcName, const void* pValue, int32_t lSize) {
  StoreName(m_LastIecPou.m_pLastIecPouName, pcName);
  m_LastIecPou.m_lSizeOfReturnValueInBytes = lSize;
  if (pValue != nullptr && lSize >= 0 && lSize <= kValueBytes && m_LastIecPou.m_pLastIecPouReturnValue != nullptr)
    memcpy(m_LastIecPou.m_pLastIecPouReturnValue, pValue, static_cast<size_t>(lSize));
  return 0;
}

int32_t CL_TestIecPouCall::ClearTestIecPou() {
  StoreName(m_LastIecPou.m_pLastIecPouName, kNoIecPou);
  if (m_LastIecPou.m_pLastIecPouReturnValue != nullptr) memset(m_LastIecPou.m_pLastIecPouReturnValue, 0, kValueBytes);
  m_LastIecPou.m_lSizeOfReturnValueInBytes = 0;
  return 0;
}

const char* CL_TestIecPouCall::GetLastIecPouName() const {
  return m_LastIecPou.m_pLastIecPouName[0] == '\0' ? nullptr : m_LastIecPou.m_pLastIecPouName;
}

bool CL_TestIecPouCall::CheckLastIecPouName(const char* pcName) const {
  return pcName != nullptr && strcmp(m_LastIecPou.m_pLastIecPouName, pcName) == 0;
}

int CL_TestIecPouCall::CompareLogAdr(int32_t lLogAdr) const {
  if (m_lIecPouLogAdr == lLogAdr) return 0;
  return m_lIecPouLogAdr > lLogAdr ? 1 : -1;
}

void CL_TestIecPouCall::ShowTestIecPouCall() {
  const char* pcObj = g_pObjVerwObjektContr != nullptr
                          ? g_pObjVerwObjektContr->LeseObjIdName(
                                CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(m_lIecPouLogAdr))
                          : nullptr;
  int32_t lValue = 0;
  if (m_LastIecPou.m_pLastIecPouReturnValue != nullptr)
    memcpy(&lValue, m_LastIecPou.m_pLastIecPouReturnValue, sizeof lValue);
  auto out = [](int lLine, const char* pcFormat, auto... args) {
    CL_GlobalDebug::InsertM(kDebugModule, kSubmoduleRecord, 8, 0x80000000, lLine, pcFormat, args...);
  };
  out(__LINE__, "ShowTestIecPouCall Object: %s with LogAdr: 0x%X\n", pcObj != nullptr ? pcObj : "",
      static_cast<unsigned>(m_lIecPouLogAdr));
  out(__LINE__, "Adresses \n");
  out(__LINE__, "m_LastIecPou.m_pLastIecPouReturnValue 0x%X\n",
      static_cast<unsigned>(reinterpret_cast<uintptr_t>(m_LastIecPou.m_pLastIecPouReturnValue)));
  out(__LINE__, "Last called IEC POU: %s\n", m_LastIecPou.m_pLastIecPouName);
  out(__LINE__, "Return of last called IEC POU: %d\n", lValue);
  out(__LINE__, "Size of the return of last called IEC POU in bytes: %d\n", m_LastIecPou.m_lSizeOfReturnValueInBytes);
  out(__LINE__, "---------------------------------------------------- \n\n");
}

bool TestIecPouCallRegisterCreator() {
  return RWFactoryAddCreator(CL_TestIecPouCall::kClassId,
                             [] { return static_cast<RWCollectable*>(new (std::nothrow) CL_TestIecPouCall()); });
}

void TestIecPouCallRemoveCreator() { RWFactoryRemoveCreator(CL_TestIecPouCall::kClassId); }

// An IEC call that belongs to no object, on the default record while
// recording is on.
void TestIecPouCallRecordWithoutObject(const char* pcName, const void* pValue, int lSize) {
  if (g_pTestIecPouCallContr == nullptr || !CL_TestIecPouCallContr::m_bTestIecPouCallEnable) return;
  CL_TestIecPouCall* p = g_pTestIecPouCallDefaultObjectWithoutLogAddr;
  if (p != nullptr) p->SetLastIecPou(pcName, pValue, lSize);
}

// The registry makes the default record in its creation of the singletons:
// its module cannot name this one. The callers that record on it are
// linked to it then. The factory learns the class at start.
namespace {
[[maybe_unused]] const bool s_bSeams = [] {
  TestIecPouCallRegisterCreator();
  GLOBAL_SEAM_LINK(CL_ObjVerwObjektContr, m_pfnErzeugeSercosObjekte, [] {
    if (g_pTestIecPouCallDefaultObjectWithoutLogAddr == nullptr)
      g_pTestIecPouCallDefaultObjectWithoutLogAddr = new (std::nothrow) CL_TestIecPouCall(-1);
    if (CL_NvramController::m_pfnRecordIecCall == nullptr)
      GLOBAL_SEAM_LINK(CL_NvramController, m_pfnRecordIecCall, TestIecPouCallRecordWithoutObject);
  });
  return true;
}();
}  // namespace
