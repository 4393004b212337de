/*
 * Registers parameters with their owning object and provides what the typed parameters share. A
 * typed constructor calls Registriere, which fills in default methods and passes on to
 * RegisterParameter; that enters methods, instances and value address into the owner's tables by
 * access code. ConstructLogAdr then merges the owner's instance into the address, and SaveParName
 * stores the name under the result. Nothing here returns an error to the constructor: failures go
 * as text through Report to one error controller shared by all parameters. The shell functions at
 * the end switch debug output and show the heap.
 */
#include "Kel7Par.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "GlobalDebug.h"
#include "GlobalSeams.h"
#include "Kel7Identifizierbar.h"
#include "Kel7ObjMitPar.h"
#include "memPartLib.h"

CL_ErrorController* CL_Kel7Par::m_spErrorController = nullptr;
GLOBAL_SEAM_DEFINE(CL_Kel7Par, m_spfnNewErrorController, "error controllers", 7, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_Kel7Par, m_spfnReport, "error controllers", 7, E_SeamNeed::AtBootEnd);

namespace {

constexpr int kDebugModuleRegister = 6;
constexpr int kDebugModuleParameters = 5;

// Both helpers go through uint32_t so that a set top bit is not sign-extended. For 0x07120005
// typeByte gives 0x07000000, left in place, and instanceByte gives 0x12, shifted down.
int32_t typeByte(int32_t l) { return static_cast<int32_t>(static_cast<uint32_t>(l) & 0xFF000000u); }
uint32_t instanceByte(int32_t l) { return (static_cast<uint32_t>(l) >> 16) & 0xFF; }

}  // namespace

CL_Kel7Par::CL_Kel7Par() {
  // Tried again by each later parameter as long as the pointer is null, so parameters built before
  // the hook is set do no harm to the ones after it.
  if (m_spErrorController == nullptr && m_spfnNewErrorController != nullptr)
    m_spErrorController = m_spfnNewErrorController();
}

CL_Kel7Par::~CL_Kel7Par() = default;

int32_t CL_Kel7Par::GibBitnummer() const { return 0; }
int32_t CL_Kel7Par::SetBitnummer(int) { return -106; }
const char* CL_Kel7Par::GetAccessType() const { return m_acAccessCode; }
// Before registration the code is empty, which also counts as traceable.
bool CL_Kel7Par::IsTraceable() const { return strcmp(m_acAccessCode, "AS") != 0; }

void CL_Kel7Par::Report(int32_t lSource, const char* pcFormat, ...) {
  if (m_spErrorController == nullptr || m_spfnReport == nullptr) return;
  // The controller takes at most 65 characters of a text.
  char acText[66];
  va_list args;
  va_start(args, pcFormat);
  // Longer texts are cut here, terminator included, so callers need not limit the names they pass
  // in.
  vsnprintf(acText, sizeof acText, pcFormat, args);
  va_end(args);
  m_spfnReport(m_spErrorController, lSource, acText);
}

void CL_Kel7Par::ShowProperties() {
  S_LogicalAddress st = CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(m_lLogAdr);
  // Without a registry, or without a name in it, the name line is left out and the rest still
  // prints.
  const char* pcName = CL_Kel7Identifizierbar::m_pObjVerwRegistry != nullptr
                           ? CL_Kel7Identifizierbar::m_pObjVerwRegistry->LeseName(st)
                           : nullptr;
  if (pcName != nullptr) printf("Name: %s\n", pcName);
  printf("Log Adr: 0x%x\n", static_cast<unsigned>(m_lLogAdr));
  printf("Par Adr: %lx\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(GibParAdr())));
  printf("Size %d\n", GibGroesse());
  printf("BitNumber %d\n", GibBitnummer());
  printf("GetAccessType %s\n", GetAccessType());
}

void CL_Kel7Par::ShowKopf(const char* pcKlasse) {
  printf("\n%s\n", pcKlasse);
  // The qualified call prints the base block even if a derived class overrides ShowProperties; a
  // virtual call would land in that override.
  CL_Kel7Par::ShowProperties();
}

bool CL_Kel7Par::ValidateAccess(const char* pcAccess, CL_Kel7ObjMitPar*, int32_t) {
  // The length of two is what lets RegisterParameter copy three bytes, terminator included, into
  // m_acAccessCode.
  return pcAccess != nullptr && strlen(pcAccess) == 2;
}

void CL_Kel7Par::Registriere(int32_t lLogAdr, const char* pcAccess, const char* pcName, CL_Kel7ObjMitPar* pOwner,
                             Kel7ParMethode pfnLese, Kel7ParMethode pfnSchreib, CL_Kel7AnyObjekt* pLeseInst,
                             CL_Kel7AnyObjekt* pSchreibInst) {
  // The flags must be taken before the defaults are filled in. Afterwards both pointers are set,
  // and RegisterParameter could no longer tell a special method from the parameter's own.
  bool bNoLese = pfnLese == nullptr;
  bool bNoSchreib = pfnSchreib == nullptr;
  if (bNoLese) pfnLese = Kel7Methode(&CL_Kel7Par::LesePar);
  if (bNoSchreib) pfnSchreib = Kel7Methode(&CL_Kel7Par::SchreibPar);
  RegisterParameter(lLogAdr, pcAccess, pcName, pOwner, pfnLese, pfnSchreib, bNoLese, bNoSchreib, pLeseInst,
                    pSchreibInst);
}

// Works in two stages: table entries by access code, then address and name. How far a failure gets
// depends on its place: a code of the wrong length makes no table entries but still gets address
// and name, an unknown letter ends the registration at once, and an A code with a write method
// gets its read entries but neither address nor name.
void CL_Kel7Par::RegisterParameter(int32_t lLogAdr, const char* pcAccess, const char* pcName,
                                   CL_Kel7ObjMitPar* pOwner, Kel7ParMethode pfnLese, Kel7ParMethode pfnSchreib,
                                   bool bNoLeseMeth, bool bNoSchreibMeth, CL_Kel7AnyObjekt* pLeseInst,
                                   CL_Kel7AnyObjekt* pSchreibInst) {
  if (pLeseInst == nullptr) pLeseInst = this;
  if (pSchreibInst == nullptr) pSchreibInst = this;
  if (pOwner == nullptr) {
    Report(0, "pKel7ObjMitParTemp is NULL LgAdr 0x%lX", static_cast<unsigned long>(static_cast<uint32_t>(lLogAdr)));
    return;
  }
  int32_t lSource = pOwner->GibLogAdr();
  unsigned long ulLogAdr = static_cast<uint32_t>(lLogAdr);
  if (pcAccess == nullptr || pcAccess[0] == '\0') {
    Report(lSource, "Access is empty LgAdr 0x%lX", ulLogAdr);
    return;
  }
  bool bAddress = true;
  if (!ValidateAccess(pcAccess, pOwner, lLogAdr)) {
    Report(lSource, "Accesslen is not %d LgAdr 0x%lX", 2, ulLogAdr);
  } else {
    // Stored before the letters are checked, so GetAccessType also shows a two-character code that
    // is refused below.
    memcpy(m_acAccessCode, pcAccess, 3);
    // The low 16 bits are the parameter's number and index the owner's tables: 0x07000005 gives 5.
    int n = lLogAdr & 0xFFFF;
    char cSide = pcAccess[1];
    if (pcAccess[0] == 'A') {
      if (!bNoSchreibMeth) {
        Report(lSource, "Output with SchreibMeth 0x%lX", ulLogAdr);
        bAddress = false;
      }
      if (cSide == 'D' || cSide == 'K') {
        pOwner->SetzeInstanzPar(n, this);
        pOwner->SetzeLeseMethInstanz(n, pLeseInst);
        pOwner->SetzeLeseParMethAdr(n, pfnLese);
        // GibParAdr is pure virtual in this class, so registration has to run from a derived
        // constructor and not from CL_Kel7Par().
        pOwner->SetzeParAdr(n, GibParAdr());
      } else if (cSide == 'F' || cSide == 'S') {
        // The flag is tested, not the pointer, because Registriere has already put LesePar in
        // place of a missing method. F and S codes enter no value address; their value is reached
        // through the read method alone.
        if (bNoLeseMeth) {
          Report(lSource, "No special LeseMeth 0x%lX", ulLogAdr);
          return;
        }
        pOwner->SetzeInstanzPar(n, this);
        pOwner->SetzeLeseMethInstanz(n, pLeseInst);
        pOwner->SetzeLeseParMethAdr(n, pfnLese);
      } else {
        Report(lSource, "wr AccessCode %s LgAdr 0x%lX", pcAccess, ulLogAdr);
        return;
      }
    } else if (pcAccess[0] == 'E') {
      // Both checks of the E branch come before its first table entry, so a refused E code leaves
      // the owner's tables untouched.
      if (cSide == 'S' && bNoSchreibMeth) {
        Report(lSource, "No spec SchreibMeth 0x%lX", ulLogAdr);
        return;
      }
      if (cSide != 'D' && cSide != 'F' && cSide != 'R' && cSide != 'S') {
        Report(lSource, "wr AccessCode %s LgAdr 0x%lX", pcAccess, ulLogAdr);
        return;
      }
      pOwner->SetzeInstanzPar(n, this);
      pOwner->SetzeLeseMethInstanz(n, pLeseInst);
      pOwner->SetzeSchreibMethInstanz(n, pSchreibInst);
      pOwner->SetzeSchreibParMethAdr(n, pfnSchreib);
      pOwner->SetzeLeseParMethAdr(n, pfnLese);
      pOwner->SetzeParAdr(n, GibParAdr());
    } else {
      Report(lSource, "Access %s no E or no A LgAdr 0x%lX", pcAccess, ulLogAdr);
      return;
    }
  }
  if (!bAddress) return;
  int32_t lFull = ConstructLogAdr(lLogAdr, pOwner);
  // On 0 the parameter keeps the address it had, which is 0 after construction, and no name is
  // saved.
  if (lFull == 0) return;
  m_lLogAdr = lFull;
  SaveParName(lFull, pcName, pOwner);
}

// Puts the owner's instance byte into the parameter's address. With the owner at 0x07120000 and
// the parameter at 0x07000005 the result is 0x00120000 | 0x07000005 = 0x07120005. Since 0 means
// failure, callers must test for it before using the result.
int32_t CL_Kel7Par::ConstructLogAdr(int32_t lLogAdr, CL_Kel7ObjMitPar* pOwner) {
  if (CL_GlobalDebug::m_bGlobalDebug) {
    CL_GlobalDebug::InsertM(kKel7ParDebugComponent, kDebugModuleRegister, 5, 0x80000000, __LINE__, "ENTRY %s\n",
                            __PRETTY_FUNCTION__);
    CL_GlobalDebug::InsertM(kKel7ParDebugComponent, kDebugModuleRegister, 5, 0x80000000, __LINE__,
                            "lLogAdrPar 0x%X\n", static_cast<unsigned>(lLogAdr));
    CL_GlobalDebug::InsertM(kKel7ParDebugComponent, kDebugModuleRegister, 5, 0x80000000, __LINE__,
                            "pKel7ObjMitParTemp 0x%X\n",
                            static_cast<unsigned>(reinterpret_cast<uintptr_t>(pOwner)));
  }
  unsigned long ulP = static_cast<uint32_t>(lLogAdr);
  if (pOwner == nullptr) {
    Report(m_lLogAdr, "Obj 0x%lX not inherited Kel7ObjMitPar", ulP);
    return 0;
  }
  int32_t lO = pOwner->GibLogAdr();
  // The instance byte must arrive empty: the merge is an OR, and a value already there would mix
  // with the owner's.
  if (instanceByte(lLogAdr) != 0) {
    Report(lO, "WrgAdr %lX OBJID is not 0", ulP);
    return 0;
  }
  if (instanceByte(lO) == 0) {
    Report(lO, "ParClassLogAdr %lX OBJID is 0 par 0x%x", static_cast<unsigned long>(static_cast<uint32_t>(lO)),
           static_cast<unsigned>(lLogAdr));
    return 0;
  }
  // The type must be the owner's own or that of its base type, so a derived object can carry
  // parameters addressed under its base. The result keeps the parameter's type byte, not the
  // owner's.
  if (typeByte(lLogAdr) == typeByte(lO) ||
      CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(lLogAdr).ulModuleType ==
          pOwner->m_stLogicalAddressBaseType.ulModuleType)
    return static_cast<int32_t>((static_cast<uint32_t>(lO) & 0x00FF0000u) | static_cast<uint32_t>(lLogAdr));
  Report(lO, "WrgAdr %lX OBJ n.equ 0x%lX dfOBJ 0x%lX", ulP, static_cast<unsigned long>(typeByte(lLogAdr) & 0xFF000000u),
         static_cast<unsigned long>(static_cast<uint32_t>(typeByte(lO))));
  return 0;
}

void CL_Kel7Par::SaveParName(int32_t lLogAdr, const char* pcName, CL_Kel7ObjMitPar* pOwner) {
  if (CL_GlobalDebug::m_bGlobalDebug) {
    CL_GlobalDebug::InsertM(kKel7ParDebugComponent, kDebugModuleRegister, 5, 0x80000000, __LINE__, "ENTRY %s\n",
                            __PRETTY_FUNCTION__);
    CL_GlobalDebug::InsertM(kKel7ParDebugComponent, kDebugModuleRegister, 5, 0x80000000, __LINE__,
                            "pszParName %s\n", pcName != nullptr ? pcName : "NULL");
    CL_GlobalDebug::InsertM(kKel7ParDebugComponent, kDebugModuleRegister, 5, 0x80000000, __LINE__,
                            "lLogAdrObjVerw 0x%X\n", static_cast<unsigned>(lLogAdr));
  }
  if (pOwner == nullptr) return;
  // A refused name is only reported. RegisterParameter has set m_lLogAdr by then, so the parameter
  // stays usable by address.
  if (pOwner->SchreibName(lLogAdr, pcName) != 0)
    Report(pOwner->GibLogAdr(), "Not save ParName %s LgAdr 0x%lX", pcName != nullptr ? pcName : "NULL",
           static_cast<unsigned long>(static_cast<uint32_t>(lLogAdr)));
}

int Kel7ParameterDebugOff(void) {
  // This is the switch for all debug output, not just that of the parameters.
  CL_GlobalDebug::SetGlobalDebug(false);
  CL_GlobalDebug::SetModuleLevel(kKel7ParDebugComponent, kDebugModuleParameters, 0);
  return 0;
}

int Kel7ParameterDebugLowOn(void) {
  // Also opens the traces in ConstructLogAdr and SaveParName, which log under module 6, whereas
  // the level set next belongs to module 5.
  CL_GlobalDebug::SetGlobalDebug(true);
  CL_GlobalDebug::SetModuleLevel(kKel7ParDebugComponent, kDebugModuleParameters, 255);
  return 0;
}

// The first, third and fifth display are taken with no block held. Comparing them shows whether
// each delete gave its memory back.
int testnewdelete(void) {
  memShow(0);
  char* p = new char[100];
  memShow(0);
  delete[] p;
  memShow(0);
  p = new char[100];
  memShow(0);
  delete[] p;
  memShow(0);
  return 0;
}
