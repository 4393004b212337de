/*
 * Changes the diagnosis masks of a module's process image and gives the point and group objects
 * the helpers that tie their parameters to its words. The four mask calls go through ChangeMask,
 * which edits the word under the task lock and then calls a virtual write that a device subclass
 * replaces. The helpers find the lowest child address, from which bit numbers are counted, and aim
 * parameters straight at the words. A bound parameter therefore holds a pointer into the module
 * object, so the module must outlive its use.
 */
#include "IOModule.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "DiagProperties.h"
#include "GlobalDebug.h"
#include "Kel7Par.h"
#include "taskLib.h"

CL_IOModule::CL_IOModule(int32_t lLogAdr, int32_t lParAnzahl, CL_ObjVerwIdContr* pContr)
    : CL_Kel7ObjMitPar(lLogAdr, lParAnzahl, pContr) {}

CL_IOModule::CL_IOModule(S_LogicalAddress stLogAdr, int32_t lParAnzahl) : CL_Kel7ObjMitPar(stLogAdr, lParAnzahl) {}

CL_IOModule::~CL_IOModule() = default;

int32_t CL_IOModule::WriteOutGOpenloadDiagMask() { return 0; }
int32_t CL_IOModule::WriteOutGOverloadDiagMask() { return 0; }

// The device task changes other bits of the same word: the
// read-modify-write is not interrupted, the transfer may wait.
int32_t CL_IOModule::ChangeMask(uint16_t& ruwWord, uint16_t uwMask, bool bSet, int32_t (CL_IOModule::*pfnWrite)()) {
  taskLock();
  // The operands are promoted to int, so ~uwMask has its upper bits set too and the cast cuts the
  // result back to 16 bits. Clearing 0x0004 in 0x0007 leaves 0x0003.
  ruwWord = static_cast<uint16_t>(bSet ? (ruwWord | uwMask) : (ruwWord & ~uwMask));
  taskUnlock();
  // The call through the member pointer is still virtual, so a device subclass's override runs
  // although the callers name the base method. By now the word may also hold a change another task
  // made after the unlock.
  return (this->*pfnWrite)();
}

int32_t CL_IOModule::SetOutGOpenloadDiagBitMask(uint16_t uwMask) {
  return ChangeMask(m_uwOutGOpenloadDiagMask, uwMask, true, &CL_IOModule::WriteOutGOpenloadDiagMask);
}
int32_t CL_IOModule::ClearOutGOpenloadDiagBitMask(uint16_t uwMask) {
  return ChangeMask(m_uwOutGOpenloadDiagMask, uwMask, false, &CL_IOModule::WriteOutGOpenloadDiagMask);
}
int32_t CL_IOModule::SetOutGOverloadDiagBitMask(uint16_t uwMask) {
  return ChangeMask(m_uwOutGOverloadDiagMask, uwMask, true, &CL_IOModule::WriteOutGOverloadDiagMask);
}
int32_t CL_IOModule::ClearOutGOverloadDiagBitMask(uint16_t uwMask) {
  return ChangeMask(m_uwOutGOverloadDiagMask, uwMask, false, &CL_IOModule::WriteOutGOverloadDiagMask);
}

// A mask of several bits is answered as a whole: open load on bit 0 and overload on bit 3 give 3
// for the mask 0x0009, without telling which output has which fault.
int32_t CL_IOModule::GetOutGOpenloadOverloadStatus(uint16_t uwMask) const {
  const bool bOpen = (m_uwOutGOpenloadStatus & uwMask) != 0;
  if ((m_uwOutGOverloadStatus & uwMask) != 0) return bOpen ? 3 : 2;
  return bOpen ? 1 : 0;
}

void CL_IOModule::Show() {
  static const char* const kLine = "==================================";
  // The table keeps pointers instead of values because it is walked twice, first for the contents
  // and then for the addresses, which can be compared with those the parameters are bound to.
  const struct {
    const char* pcLabel;
    const uint16_t* puw;
  } aWords[] = {
      {"InG-Active:  ", &m_uwInGActive},
      {"InG-Value:  ", &m_uwInGValue},
      {"InG-Filter:  ", &m_uwInGFilter},
      {"MInG-Active:  ", &m_uwMInGActive},
      {"MInG-Value:  ", &m_uwMInGValue},
      {"OutG-Active:  ", &m_uwOutGActive},
      {"OutG-Value:  ", &m_uwOutGValue},
      {"OutG-OpenloadDiagMask:  ", &m_uwOutGOpenloadDiagMask},
      {"OutG-OverloadDiagMask:  ", &m_uwOutGOverloadDiagMask},
      {"OutG-OpenloadStatus:   ", &m_uwOutGOpenloadStatus},
      {"OutG-OverloadStatus:   ", &m_uwOutGOverloadStatus},
  };
  printf("CL_IOModule::Show\n%s\n", kLine);
  for (const auto& w : aWords) printf("%s0x%04x\n", w.pcLabel, static_cast<unsigned>(*w.puw));
  printf("Adressen: ========================\n");
  for (const auto& w : aWords)
    printf("%s0x%lx\n", w.pcLabel, static_cast<unsigned long>(reinterpret_cast<uintptr_t>(w.puw)));
  printf("%s\n", kLine);
}

namespace io_module {

int32_t ChildMinLogAdr(const CL_Kel7ParZugriffe* pGroup, int32_t lTyp) {
  if (pGroup == nullptr) return 0;
  int alLogAdr[CL_Kel7ParZugriffe::kMaxChildrenLogAddr] = {};
  // The limit keeps the loop inside the array whatever count is reported; a count of zero or less
  // skips the loop and gives 0.
  const int32_t n = std::min<int32_t>(pGroup->GetObjChildrenLogAddr(alLogAdr), CL_Kel7ParZugriffe::kMaxChildrenLogAddr);
  int32_t lMin = 0;
  for (int32_t i = 0; i < n; i++) {
    if (TypeByte(alLogAdr[i]) != TypeByte(lTyp)) continue;
    // Here 0 stands for "nothing found yet". Children 0x41030000, 0x41010000 and 0x41020000 give
    // 0x41010000, whatever their order.
    if (lMin == 0 || static_cast<uint32_t>(alLogAdr[i]) < static_cast<uint32_t>(lMin)) lMin = alLogAdr[i];
  }
  return lMin;
}

void Bind(CL_Kel7ObjMitPar* pObj, CL_Kel7Par* pPar, int32_t lNummer, uint16_t* puwWord, int32_t lBit) {
  // The table entry is set even when the parameter object is missing. Byte parameters leave lBit
  // at -1 and so keep their bit number untouched.
  pObj->SetzeParAdr(lNummer, puwWord);
  if (pPar == nullptr) return;
  pPar->SetParAdr(puwWord);
  if (lBit >= 0) pPar->SetBitnummer(lBit);
}

void Log(int lLine, const char* pcFormat, ...) {
  if (!CL_GlobalDebug::m_bGlobalDebug) return;
  char ac[200];
  va_list args;
  va_start(args, pcFormat);
  // Text beyond 199 characters is cut, which leaves room for the terminating zero.
  vsnprintf(ac, sizeof ac, pcFormat, args);
  va_end(args);
  CL_GlobalDebug::InsertM(CL_IOModule::kDebugModule, 1, 5, static_cast<int>(0x80000000u), lLine, "%s\n", ac);
}

void ShowObject(const char* pcClass, CL_Kel7ObjMitPar* pObj, const CL_DiagProperties& diag) {
  printf("%s::Show\n==================================\n", pcClass);
  pObj->ShowParTab(0, 0);
  pObj->ShowProperties(pObj->GibLogAdr());
  diag.ShowProperties();
}

// Unbound for good: the configuration is wrong, which the user must see
// whether or not the debug log is on.
int32_t Unbound(const CL_Kel7ObjMitPar* pObj, const char* pcWhy) {
  const unsigned ulLogAdr = static_cast<unsigned>(pObj->GibLogAdr());
  // Passing null to %s is undefined, so an object without a name is printed with an empty one.
  const char* pcName = pObj->GibName() != nullptr ? pObj->GibName() : "";
  printf("I/O module object 0x%08x \"%s\" not bound: %s\n", ulLogAdr, pcName, pcWhy);
  Log(__LINE__, "0x%x %s: unbound, %s", ulLogAdr, pcName, pcWhy);
  return -1;
}

}  // namespace io_module
