#include "TestIecPouCallContr.h"

#include <algorithm>
#include <cstring>

#include "GlobalDebug.h"
#include "TestIecPouCall.h"

CL_TestIecPouCallContr* g_pTestIecPouCallContr = nullptr;
bool CL_TestIecPouCallContr::m_bTestIecPouCallEnable = false;

namespace {

constexpr const char* kNoIecPou = "No IEC POU";
constexpr int kDebugModule = 60;
constexpr int kSubmoduleRegistry = 4;

template <class... A>
void Out(int lLine, const char* pcFormat, A... args) {
  CL_GlobalDebug::InsertM(kDebugModule, kSubmoduleRegistry, 8, 0x80000000, lLine, pcFormat, args...);
}

}  // namespace

CL_TestIecPouCallContr::CL_TestIecPouCallContr() { g_pTestIecPouCallContr = this; }

CL_TestIecPouCallContr::~CL_TestIecPouCallContr() {
  if (g_pTestIecPouCallContr == this) g_pTestIecPouCallContr = nullptr;
}

RWCollectable* CL_TestIecPouCallContr::insert(RWCollectable* p) {
  if (p == nullptr || p->isA() != CL_TestIecPouCall::kClassId) return nullptr;
  auto* pRecord = static_cast<CL_TestIecPouCall*>(p);
  auto it = std::lower_bound(m_vRecords.begin(), m_vRecords.end(), pRecord,
                             [](const CL_TestIecPouCall* a, const CL_TestIecPouCall* b) {
                               return a->m_lIecPouLogAdr < b->m_lIecPouLogAdr;
                             });
  if (it != m_vRecords.end() && (*it)->m_lIecPouLogAdr == pRecord->m_lIecPouLogAdr) return nullptr;
  m_vRecords.insert(it, pRecord);
  return p;
}

void CL_TestIecPouCallContr::Register(CL_TestIecPouCall* p) {
  if (p != nullptr) insert(p);
}

void CL_TestIecPouCallContr::UnRegister(CL_TestIecPouCall* p) {
  if (p == nullptr) return;
  // The entry that is this record: a second record of the same address was
  // never entered.
  auto it = std::find(m_vRecords.begin(), m_vRecords.end(), p);
  if (it != m_vRecords.end()) m_vRecords.erase(it);
}

CL_TestIecPouCall* CL_TestIecPouCallContr::FindTestIecPouCall(int32_t lLogAdr) const {
  if (lLogAdr == 0) return nullptr;
  for (size_t i = m_vRecords.size(); i-- > 0;)
    if (m_vRecords[i]->m_lIecPouLogAdr == lLogAdr) return m_vRecords[i];
  return nullptr;
}

int32_t CL_TestIecPouCallContr::SetTestIecPouCallEnable(bool bEnable) {
  m_bTestIecPouCallEnable = bEnable;
  return 0;
}

bool CL_TestIecPouCallContr::Recording() { return g_pTestIecPouCallContr != nullptr && m_bTestIecPouCallEnable; }

int32_t CL_TestIecPouCallContr::ClearIecPouList(int32_t lLogAdr) {
  CL_TestIecPouCallContr* pContr = g_pTestIecPouCallContr;
  if (pContr == nullptr) return -1;
  if (lLogAdr == 0) {
    for (CL_TestIecPouCall* p : pContr->m_vRecords) p->ClearTestIecPou();
    return 0;
  }
  CL_TestIecPouCall* p = pContr->FindTestIecPouCall(lLogAdr);
  if (p == nullptr) return -2;
  return p->ClearTestIecPou();
}

int32_t CL_TestIecPouCallContr::GetLastIecPouName(int32_t lLogAdr, char* pcBuffer, int32_t lBufferSize) {
  CL_TestIecPouCallContr* pContr = g_pTestIecPouCallContr;
  if (pContr == nullptr || pcBuffer == nullptr || lBufferSize <= 0) return -1;
  pcBuffer[0] = '\0';
  CL_TestIecPouCall* p = pContr->FindTestIecPouCall(lLogAdr);
  const char* pcRecorded = p != nullptr ? p->GetLastIecPouName() : nullptr;
  if (pcRecorded == nullptr) return -1;
  // A copy first: a task may write the name while it is measured.
  char acName[CL_TestIecPouCall::kNameBytes];
  const size_t nRecorded = strnlen(pcRecorded, sizeof acName - 1);
  memcpy(acName, pcRecorded, nRecorded);
  acName[nRecorded] = '\0';
  const char* pcName = acName;
  // The size is the buffer's: the name and its terminator must fit.
  const size_t n = strlen(pcName);
  if (n + 1 > static_cast<size_t>(lBufferSize)) return -3;
  memcpy(pcBuffer, pcName, n + 1);
  return strcmp(pcName, kNoIecPou) == 0 ? -2 : 0;
}

int32_t CL_TestIecPouCallContr::CheckLastIecPou(int32_t lLogAdr, const char* pcName, int32_t lNameSize, void* pValue,
                                                int32_t* plSize) {
  CL_TestIecPouCallContr* pContr = g_pTestIecPouCallContr;
  if (pContr == nullptr) return -1;
  CL_TestIecPouCall* p = pContr->FindTestIecPouCall(lLogAdr);
  if (p == nullptr || pcName == nullptr) return -1;
  if (strlen(pcName) > static_cast<size_t>(lNameSize < 0 ? 0 : lNameSize)) return -3;
  if (p->CheckLastIecPouName(pcName)) {
    const int32_t lRecorded = p->GetSizeOfLastIecPouReturn();
    if (pValue != nullptr && plSize != nullptr && p->GetLastIecPouReturn() != nullptr) {
      int32_t n = std::min({*plSize, lRecorded, CL_TestIecPouCall::kValueBytes});
      if (n > 0) memcpy(pValue, p->GetLastIecPouReturn(), static_cast<size_t>(n));
    }
    if (plSize != nullptr) *plSize = lRecorded;
    Out(__LINE__, "The searched IEC-Pou was called from that object.\n");
    return 0;
  }
  Out(__LINE__, "The searched IEC-Pou was not called from that object.\n");
  const char* pcRecorded = p->GetLastIecPouName();
  if (pcRecorded != nullptr && strcmp(pcRecorded, kNoIecPou) == 0) return -2;
  Out(__LINE__, "OOPS Another IEC-Pou was called from that object.\n");
  return -4;
}

int32_t CL_TestIecPouCallContr::ShowTestIecPouContr(int32_t lLogAdr) {
  CL_TestIecPouCallContr* pContr = g_pTestIecPouCallContr;
  if (pContr == nullptr) return -1;
  Out(__LINE__, "ShowTestIecPouContr with LogAdr 0x%X\n", static_cast<unsigned>(lLogAdr));
  Out(__LINE__, "TestIecPouContr enabled : %s \n", m_bTestIecPouCallEnable ? "true" : "false");
  if (lLogAdr != 0) {
    CL_TestIecPouCall* p = pContr->FindTestIecPouCall(lLogAdr);
    if (p != nullptr) p->ShowTestIecPouCall();
    return 0;
  }
  Out(__LINE__, "Show for all TestIecPous\n");
  for (size_t i = 0; i < pContr->m_vRecords.size(); i++) {
    CL_TestIecPouCall* p = pContr->m_vRecords[i];
    Out(__LINE__, "pTestIecPouCallTemp 0x%X Number: %d\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)),
        static_cast<int>(i));
    p->ShowTestIecPouCall();
  }
  return 0;
}

int ShowAllTestIecPouCalls(int lLogAdr) {
  if (g_pTestIecPouCallContr == nullptr) return -1;
  return CL_TestIecPouCallContr::ShowTestIecPouContr(lLogAdr);
}
