#include "Kel7ObjMitPar.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "Global.h"
#include "GlobalSeams.h"
#include "Kel7Par.h"
#include "ObjVerwParNameContr.h"

GLOBAL_SEAM_DEFINE(CL_Kel7ObjMitPar, m_pfnIoMgrConfigGetParameterValue, "main component", 8, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_Kel7ObjMitPar, m_pfnGetObjVerwParNameContrRef, "object registry", 7, E_SeamNeed::AtBootEnd);

namespace {

constexpr size_t kTypNameMax = 9;
const char kSterne[] = "***********************************************";
const char kStriche[] = "-----------------------------------------------";

// A table of n null entries; a failed allocation stops the task with
// the table's name.
template <class T>
T* newTable(int32_t n, const char* pcName) {
  T* p = new (std::nothrow) T[n > 0 ? n : 1]();
  if (p == nullptr) {
    char acText[96];
    snprintf(acText, sizeof acText, "CL_Kel7ObjMitPar: no memory for %s\n", pcName);
    _assert_suspend(acText);
  }
  return p;
}

// The object's own offset in a member-function pointer (its this
// adjustment), as the table dump shows it.
long methodOffset(Kel7ParMethode pfn) {
  struct Rep {
    uintptr_t ptr;
    ptrdiff_t adj;
  } rep;
  static_assert(sizeof(Rep) == sizeof(Kel7ParMethode), "two-word member pointers");
  memcpy(&rep, &pfn, sizeof rep);
  return rep.ptr != 0 ? static_cast<long>(rep.adj) : 0;
}

unsigned long hexOf(const void* p) { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)); }

}  // namespace

CL_Kel7ObjMitPar::CL_Kel7ObjMitPar(int32_t lLogAdr, int32_t lMaxParAnzahl, CL_ObjVerwIdContr* pObjVerwIdContr)
    : CL_Kel7ParZugriffe(lLogAdr), m_lMaxParAnzahl(lMaxParAnzahl > 0 ? lMaxParAnzahl : 0) {
  AllocTables(pObjVerwIdContr);
}

CL_Kel7ObjMitPar::CL_Kel7ObjMitPar(S_LogicalAddress stLogAdr, int32_t lMaxParAnzahl)
    : CL_Kel7ParZugriffe(stLogAdr), m_lMaxParAnzahl(lMaxParAnzahl > 0 ? lMaxParAnzahl : 0) {
  AllocTables(nullptr);
}

CL_Kel7ObjMitPar::CL_Kel7ObjMitPar(S_LogicalAddress stLogAdr, S_LogicalAddress stLogAdrBaseType,
                                   int32_t lMaxParAnzahl)
    : CL_Kel7ParZugriffe(stLogAdr, stLogAdrBaseType), m_lMaxParAnzahl(lMaxParAnzahl > 0 ? lMaxParAnzahl : 0) {
  AllocTables(nullptr);
}

void CL_Kel7ObjMitPar::AllocTables(CL_ObjVerwIdContr* pObjVerwIdContr) {
  m_pObjVerwIdContr = pObjVerwIdContr;
  m_pKel7TypName = new (std::nothrow) CL_Kel7Name();
  if (m_pKel7TypName == nullptr) _assert_suspend("CL_Kel7ObjMitPar: no memory for m_pKel7TypName\n");
  m_pParAdrTab = newTable<void*>(m_lMaxParAnzahl, "m_pParAdrTab");
  m_pLeseParMethAdrTab = newTable<Kel7ParMethode>(m_lMaxParAnzahl, "m_pLeseParMethAdrTab");
  m_pSchreibParMethAdrTab = newTable<Kel7ParMethode>(m_lMaxParAnzahl, "m_pSchreibParMethAdrTab");
  m_pInstanzTab = newTable<CL_Kel7Par*>(m_lMaxParAnzahl, "m_pInstanzTab");
  m_pLeseMethInstanzTab = newTable<CL_Kel7AnyObjekt*>(m_lMaxParAnzahl, "m_pLeseMethInstanzTab");
  m_pSchreibMethInstanzTab = newTable<CL_Kel7AnyObjekt*>(m_lMaxParAnzahl, "m_pSchreibMethInstanzTab");
  SetNameContr(pObjVerwIdContr);
}

CL_Kel7ObjMitPar::~CL_Kel7ObjMitPar() {
  for (int32_t i = 0; i < m_lEigenePar; i++) delete m_apEigenePar[i];
  delete[] m_apEigenePar;
  delete[] m_pParAdrTab;
  delete[] m_pLeseParMethAdrTab;
  delete[] m_pSchreibParMethAdrTab;
  delete[] m_pInstanzTab;
  delete[] m_pLeseMethInstanzTab;
  delete[] m_pSchreibMethInstanzTab;
  delete m_pKel7TypName;
}

void CL_Kel7ObjMitPar::Neu(CL_Kel7Par* pPar) {
  if (pPar == nullptr) {
    char ac[64];
    snprintf(ac, sizeof ac, "object 0x%08x: no memory for a parameter\n", static_cast<unsigned>(GibLogAdr()));
    _assert_suspend(ac);
    return;
  }
  if (m_lEigenePar == m_lEigeneParMax) {
    const int32_t lMax = m_lEigeneParMax == 0 ? 16 : 2 * m_lEigeneParMax;
    auto** ap = new (std::nothrow) CL_Kel7Par*[lMax];
    if (ap == nullptr) {
      // The parameter works, but is not freed with the object.
      _assert_suspend("no memory for the list of an object's parameters\n");
      return;
    }
    for (int32_t i = 0; i < m_lEigenePar; i++) ap[i] = m_apEigenePar[i];
    delete[] m_apEigenePar;
    m_apEigenePar = ap;
    m_lEigeneParMax = lMax;
  }
  m_apEigenePar[m_lEigenePar++] = pPar;
}

int CL_Kel7ObjMitPar::Slot(uint32_t ulPar) const {
  return ulPar >= 1 && ulPar <= static_cast<uint32_t>(m_lMaxParAnzahl) ? static_cast<int>(ulPar - 1) : -1;
}

const char* CL_Kel7ObjMitPar::GibTypName() const { return m_pKel7TypName != nullptr ? m_pKel7TypName->GibName() : ""; }

// --- names -----------------------------------------------------------------

int32_t CL_Kel7ObjMitPar::SchreibName(int lLogAdr, const char* pcName) {
  if (Slot(Kel7ParNummer(lLogAdr)) >= 0) {
    if (m_pObjVerwParNameContr == nullptr) return -220;
    return m_pObjVerwParNameContr->SchreibName(lLogAdr, pcName);
  }
  if ((static_cast<uint32_t>(lLogAdr) & 0x00FF0000u) != 0) return CL_Kel7Name::SchreibName(lLogAdr, pcName);
  if (pcName != nullptr && strlen(pcName) > kTypNameMax) return -203;
  return m_pKel7TypName != nullptr ? m_pKel7TypName->SchreibName(lLogAdr, pcName) : -203;
}

int32_t CL_Kel7ObjMitPar::SchreibName(const char* pcName) { return SchreibName(m_lLogAdr, pcName); }

const char* CL_Kel7ObjMitPar::LeseName(S_LogicalAddress stLogAdr) const {
  uint32_t ulPar = stLogAdr.ulParameterId;
  if (Slot(ulPar) >= 0 && m_pObjVerwParNameContr != nullptr) return m_pObjVerwParNameContr->LeseName(stLogAdr);
  if (ulPar > static_cast<uint32_t>(m_lMaxParAnzahl) && ulPar != 0xFFFFFFFF) return nullptr;
  if (stLogAdr.ulInstance == MIDENT_LOG_ADDR_ALL_TYPE_OBJECTS) return GibTypName();
  return CL_Kel7Identifizierbar::LeseName(stLogAdr);
}

S_LogicalAddress CL_Kel7ObjMitPar::GetParLogAdrByName(const char* pcName) {
  int32_t lId = m_pObjVerwParNameContr != nullptr ? m_pObjVerwParNameContr->GetParIdByName(pcName) : 0;
  if (lId == 0) return cstLogicalAddressInvalid;
  S_LogicalAddress st = GibStLogAdr();
  st.ulParameterId = static_cast<uint32_t>(lId);
  return st;
}

void CL_Kel7ObjMitPar::SetNameContr(CL_ObjVerwIdContr* pObjVerwIdContr) {
  if (m_pstLogicalAddress != nullptr) {
    if (m_pstLogicalAddress->ulInstance != 0) {
      // The table of the type's instance 0 among the I/O-configuration
      // objects.
      if (m_pfnInstanzFromLogAddr == nullptr) return;
      S_LogicalAddress stFirst = {m_pstLogicalAddress->ulModuleType, 0, 0};
      auto* pFirst = dynamic_cast<CL_Kel7ObjMitPar*>(m_pfnInstanzFromLogAddr(stFirst));
      if (pFirst != nullptr && pFirst != this) m_pObjVerwParNameContr = pFirst->m_pObjVerwParNameContr;
      return;
    }
  } else if (LogAdrToStLogicalAddress(m_lLogAdr).ulInstance != 0) {
    // Instance 1 or more: the type controller hands the table of the
    // type's instance 0.
    if (pObjVerwIdContr != nullptr && m_pfnGetObjVerwParNameContrRef != nullptr)
      m_pObjVerwParNameContr =
          m_pfnGetObjVerwParNameContrRef(pObjVerwIdContr, static_cast<int32_t>((m_lLogAdr & 0xFF000000u) | 0x00010000u));
    return;
  }
  if (m_pObjVerwParNameContr == nullptr)
    m_pObjVerwParNameContr = new (std::nothrow) CL_ObjVerwParNameContr(m_lMaxParAnzahl);
}

// --- tables ----------------------------------------------------------------

#define KEL7_SETZE(name, table, type)                                  \
  int32_t CL_Kel7ObjMitPar::name(int lPar, type value) {              \
    int i = Slot(Kel7ParNummer(lPar));                                \
    if (i < 0) return -102;                                           \
    table[i] = value;                                                 \
    return 0;                                                         \
  }
KEL7_SETZE(SetzeParAdr, m_pParAdrTab, void*)
KEL7_SETZE(SetzeLeseParMethAdr, m_pLeseParMethAdrTab, Kel7ParMethode)
KEL7_SETZE(SetzeSchreibParMethAdr, m_pSchreibParMethAdrTab, Kel7ParMethode)
KEL7_SETZE(SetzeInstanzPar, m_pInstanzTab, CL_Kel7Par*)
KEL7_SETZE(SetzeLeseMethInstanz, m_pLeseMethInstanzTab, CL_Kel7AnyObjekt*)
KEL7_SETZE(SetzeSchreibMethInstanz, m_pSchreibMethInstanzTab, CL_Kel7AnyObjekt*)
#undef KEL7_SETZE

int32_t CL_Kel7ObjMitPar::SetzeInstanz(int lPar, CL_Kel7Par* pPar) {
  int32_t r = SetzeInstanzPar(lPar, pPar);
  if (r != 0) return r;
  SetzeLeseMethInstanz(lPar, pPar);
  return SetzeSchreibMethInstanz(lPar, pPar);
}

#define KEL7_INIT(name, table, type)                                   \
  int32_t CL_Kel7ObjMitPar::name(type value) {                        \
    for (int32_t i = 0; i < m_lMaxParAnzahl; ++i) table[i] = value;   \
    return 0;                                                         \
  }
KEL7_INIT(InitParAdr, m_pParAdrTab, void*)
KEL7_INIT(InitLeseParMethAdr, m_pLeseParMethAdrTab, Kel7ParMethode)
KEL7_INIT(InitSchreibParMethAdr, m_pSchreibParMethAdrTab, Kel7ParMethode)
KEL7_INIT(InitInstanz, m_pInstanzTab, CL_Kel7Par*)
KEL7_INIT(InitLeseMethInstanz, m_pLeseMethInstanzTab, CL_Kel7AnyObjekt*)
KEL7_INIT(InitSchreibMethInstanz, m_pSchreibMethInstanzTab, CL_Kel7AnyObjekt*)
#undef KEL7_INIT

#define KEL7_ERMITTLE(name, table, type)                               \
  type CL_Kel7ObjMitPar::name(int lPar) const {                       \
    int i = Slot(Kel7ParNummer(lPar));                                \
    return i < 0 ? static_cast<type>(nullptr) : table[i];             \
  }
KEL7_ERMITTLE(ErmittleParAdr, m_pParAdrTab, void*)
KEL7_ERMITTLE(ErmittleLeseParMethAdr, m_pLeseParMethAdrTab, Kel7ParMethode)
KEL7_ERMITTLE(ErmittleSchreibParMethAdr, m_pSchreibParMethAdrTab, Kel7ParMethode)
KEL7_ERMITTLE(ErmittleParInstanz, m_pInstanzTab, CL_Kel7Par*)
KEL7_ERMITTLE(ErmittleLeseMethInstanz, m_pLeseMethInstanzTab, CL_Kel7AnyObjekt*)
KEL7_ERMITTLE(ErmittleSchreibMethInstanz, m_pSchreibMethInstanzTab, CL_Kel7AnyObjekt*)
#undef KEL7_ERMITTLE

CL_Kel7Par* CL_Kel7ObjMitPar::ErmittleParInstanz(S_LogicalAddress stLogAdr) const {
  int i = Slot(stLogAdr.ulParameterId);
  return i < 0 ? nullptr : m_pInstanzTab[i];
}

int32_t CL_Kel7ObjMitPar::ErmittleParTypCode(int lPar) const {
  CL_Kel7Par* pPar = ErmittleParInstanz(lPar);
  return pPar != nullptr ? pPar->GibTypCode() : -105;
}

int32_t CL_Kel7ObjMitPar::ErmittleBitnummer(int lPar) const {
  CL_Kel7Par* pPar = ErmittleParInstanz(lPar);
  return pPar != nullptr ? pPar->GibBitnummer() : -105;
}

// --- access ----------------------------------------------------------------

int32_t CL_Kel7ObjMitPar::Aufruf(int iSlot, void* pBuffer, Kel7ParMethode* pMethTab, CL_Kel7AnyObjekt** pInstTab) {
  if (iSlot < 0 || pMethTab[iSlot] == nullptr || pInstTab[iSlot] == nullptr) return -101;
  return (pInstTab[iSlot]->*pMethTab[iSlot])(pBuffer);
}

int32_t CL_Kel7ObjMitPar::MethodenAufruf(int lPar, void* pBuffer, Kel7ParMethode* pMethTab,
                                         CL_Kel7AnyObjekt** pInstTab) {
  return Aufruf(Slot(Kel7ParNummer(lPar)), pBuffer, pMethTab, pInstTab);
}

int32_t CL_Kel7ObjMitPar::MethodenAufruf(S_LogicalAddress stLogAdr, void* pBuffer, Kel7ParMethode* pMethTab,
                                         CL_Kel7AnyObjekt** pInstTab) {
  return Aufruf(Slot(stLogAdr.ulParameterId), pBuffer, pMethTab, pInstTab);
}

int32_t CL_Kel7ObjMitPar::TeilLesen(int iSlot, void* pBuffer, unsigned long ulBitLen, unsigned long ulBitOffset,
                                    Kel7ParMethode* pMethTab, CL_Kel7AnyObjekt** pInstTab) {
  if (iSlot < 0 || pMethTab[iSlot] == nullptr || pInstTab[iSlot] == nullptr || m_pInstanzTab[iSlot] == nullptr)
    return -101;
  int32_t lGroesse = m_pInstanzTab[iSlot]->GibGroesse();
  unsigned long ulGroesse = lGroesse > 0 ? static_cast<unsigned long>(lGroesse) : 0;
  if (ulBitLen == 8 * ulGroesse) return (pInstTab[iSlot]->*pMethTab[iSlot])(pBuffer);
  unsigned long ulBytes = ulBitLen / 8 + (ulBitLen % 8 != 0 ? 1 : 0);
  unsigned long ulStart = ulBitOffset / 8;
  // Clients ask by id with any length and offset: bytes beyond the value
  // are refused, never copied.
  if (ulStart > ulGroesse || ulBytes > ulGroesse - ulStart) return -104;
  std::unique_ptr<unsigned char[]> tmp(new (std::nothrow) unsigned char[ulGroesse ? ulGroesse : 1]());
  if (!tmp) return -101;
  int32_t r = (pInstTab[iSlot]->*pMethTab[iSlot])(tmp.get());
  if (r != 0) return r;
  if (ulBytes != 0) memcpy(pBuffer, tmp.get() + ulStart, ulBytes);
  return 0;
}

int32_t CL_Kel7ObjMitPar::MethodenAufruf(int lPar, void* pBuffer, unsigned long ulBitLen, unsigned long ulBitOffset,
                                         Kel7ParMethode* pMethTab, CL_Kel7AnyObjekt** pInstTab) {
  return TeilLesen(Slot(Kel7ParNummer(lPar)), pBuffer, ulBitLen, ulBitOffset, pMethTab, pInstTab);
}

int32_t CL_Kel7ObjMitPar::MethodenAufruf(S_LogicalAddress stLogAdr, void* pBuffer, unsigned long ulBitLen,
                                         unsigned long ulBitOffset, Kel7ParMethode* pMethTab,
                                         CL_Kel7AnyObjekt** pInstTab) {
  return TeilLesen(Slot(stLogAdr.ulParameterId), pBuffer, ulBitLen, ulBitOffset, pMethTab, pInstTab);
}

int32_t CL_Kel7ObjMitPar::LesePar(int lPar, void* pBuffer) {
  return MethodenAufruf(lPar, pBuffer, m_pLeseParMethAdrTab, m_pLeseMethInstanzTab);
}

int32_t CL_Kel7ObjMitPar::LesePar(S_LogicalAddress stLogAdr, void* pBuffer) {
  return MethodenAufruf(stLogAdr, pBuffer, m_pLeseParMethAdrTab, m_pLeseMethInstanzTab);
}

int32_t CL_Kel7ObjMitPar::SchreibPar(int lPar, void* pBuffer) {
  return MethodenAufruf(lPar, pBuffer, m_pSchreibParMethAdrTab, m_pSchreibMethInstanzTab);
}

int32_t CL_Kel7ObjMitPar::SchreibPar(S_LogicalAddress stLogAdr, void* pBuffer) {
  return MethodenAufruf(stLogAdr, pBuffer, m_pSchreibParMethAdrTab, m_pSchreibMethInstanzTab);
}

int32_t CL_Kel7ObjMitPar::LesePar(int lPar, void* pBuffer, unsigned long ulBitLen, unsigned long ulBitOffset) {
  return MethodenAufruf(lPar, pBuffer, ulBitLen, ulBitOffset, m_pLeseParMethAdrTab, m_pLeseMethInstanzTab);
}

int32_t CL_Kel7ObjMitPar::LesePar(S_LogicalAddress stLogAdr, void* pBuffer, unsigned long ulBitLen,
                                  unsigned long ulBitOffset) {
  return MethodenAufruf(stLogAdr, pBuffer, ulBitLen, ulBitOffset, m_pLeseParMethAdrTab, m_pLeseMethInstanzTab);
}

// The size check of both sized writes; 0 when the write may go on.
static int32_t sizedWriteCheck(const CL_Kel7Par* pPar, const int* plSize) {
  if (pPar == nullptr || plSize == nullptr) return -105;
  return *plSize != pPar->GibGroesse() ? -104 : 0;
}

int32_t CL_Kel7ObjMitPar::SchreibParCom(int lPar, void* pBuffer, int* plSize) {
  int32_t r = sizedWriteCheck(ErmittleParInstanz(lPar), plSize);
  return r != 0 ? r : SchreibPar(lPar, pBuffer);
}

int32_t CL_Kel7ObjMitPar::SchreibParCom(S_LogicalAddress stLogAdr, void* pBuffer, int* plSize) {
  int32_t r = sizedWriteCheck(ErmittleParInstanz(stLogAdr), plSize);
  return r != 0 ? r : SchreibPar(stLogAdr, pBuffer);
}

int32_t CL_Kel7ObjMitPar::LeseParCom(int lPar, void* pBuffer, int* plSize) {
  CL_Kel7Par* pPar = ErmittleParInstanz(lPar);
  if (pPar == nullptr || plSize == nullptr) return -105;
  int32_t lGroesse = pPar->GibGroesse();
  if (*plSize >= lGroesse) {
    *plSize = lGroesse;
    return LesePar(lPar, pBuffer);
  }
  // Never past the caller's size: the whole value goes to a buffer of
  // its own first.
  std::unique_ptr<unsigned char[]> tmp(new (std::nothrow) unsigned char[lGroesse > 0 ? lGroesse : 1]());
  if (!tmp) return -1300;
  LesePar(lPar, tmp.get());
  if (*plSize > 0) memcpy(pBuffer, tmp.get(), static_cast<size_t>(*plSize));
  return -1300;
}

// --- registration ----------------------------------------------------------

void CL_Kel7ObjMitPar::Show() {}
void CL_Kel7ObjMitPar::RegisterBaseParameter() {}

int32_t CL_Kel7ObjMitPar::RegisterParameter(int lLogAdr) {
  if (lLogAdr == 0) {
    RegisterBaseParameter();
    return 0;
  }
  int32_t lOwn = m_lLogAdr;
  m_lLogAdr = static_cast<int32_t>((static_cast<uint32_t>(lOwn) & 0x00FFFFFFu) |
                                   (static_cast<uint32_t>(lLogAdr) & 0xFF000000u));
  RegisterBaseParameter();
  m_lLogAdr = lOwn;
  return 0;
}

void CL_Kel7ObjMitPar::SetConnectorWithParRef(tagIoConfigConnector* pConnector) {
  m_pConnector = pConnector;
  if (pConnector == nullptr || m_pfnIoMgrConfigGetParameterValue == nullptr) return;
  void* pValue = m_pfnIoMgrConfigGetParameterValue(pConnector, kParIdLogicalAddress);
  if (pValue != nullptr) m_pstLogicalAddress = static_cast<S_LogicalAddress*>(pValue);
}

// --- shell -----------------------------------------------------------------

void CL_Kel7ObjMitPar::ShowParameter(int32_t lLogAdr) {
  CL_Kel7Par* pPar = ErmittleParInstanz(lLogAdr);
  if (pPar == nullptr) return;
  printf("LogAdr() 0x%x\n", static_cast<unsigned>(lLogAdr));
  pPar->ShowProperties();
  printf("%s\n", kStriche);
}

void CL_Kel7ObjMitPar::ShowProperties(int lLogAdr) {
  if (m_bShowPropertiesOff) return;
  if (lLogAdr != 0) {
    ShowParameter(lLogAdr);
    return;
  }
  printf(" logadr des Obj 0x%x\n", static_cast<unsigned>(m_lLogAdr));
  const char* pcName = LeseName(GibStLogAdr());
  if (pcName != nullptr && pcName[0] != '\0') printf(" Name des Obj %s\n", pcName);
  printf("%s\n", kSterne);
  for (int32_t n = 1; n <= m_lMaxParAnzahl; ++n) ShowParameter(m_lLogAdr + n);
  printf("ParNameContr() 0x%lx\n", hexOf(m_pObjVerwParNameContr));
  if (m_pObjVerwParNameContr != nullptr) m_pObjVerwParNameContr->ShowProperties();
  printf("%s\n", kSterne);
}

void CL_Kel7ObjMitPar::ShowParTab(int lId1, int lId2) {
  if (m_bShowParTabOff) return;
  printf("CL_Kel7ObjMitPar::ShowParTab lId1:%d lId2: %d\n", lId1, lId2);
  printf(" logadr des Obj 0x%x\n", static_cast<unsigned>(m_lLogAdr));
  const char* pcName = LeseName(GibStLogAdr());
  printf(" Name des Obj %s\n", pcName != nullptr ? pcName : "");
  printf("%s\n", kSterne);
  printf("m_lMaxParAnzahl=%d\n", m_lMaxParAnzahl);
  printf("\n*****Tabellen der Parameter werden ausgegeben*****\n\n");
  printf("%4s%12s%12s%12s%12s%12s%12s%12s%12s\n", "Id", "ParAdr", "SchrMAdr", "LeseMAdr", "ParInstanz", "SchrMInst",
         "LeseMInst", "S-Offset", "L-Offset");
  // A packed address passes as its parameter number (0: the whole table).
  lId1 = static_cast<int>(Kel7ParNummer(lId1));
  if (lId2 != -1) lId2 = static_cast<int>(Kel7ParNummer(lId2));
  int lFrom = lId1, lTo = lId2 == 0 ? lId1 : lId2;
  if (lId1 == 0) {
    lFrom = 1;
    lTo = m_lMaxParAnzahl;
  }
  // Numbers beyond the tables are not shown: nothing is read past them.
  if (lFrom < 1) lFrom = 1;
  if (lTo > m_lMaxParAnzahl) lTo = m_lMaxParAnzahl;
  for (int n = lFrom; n <= lTo; ++n) {
    int i = n - 1;
    if (m_pParAdrTab[i] == nullptr) continue;
    long lSOff = methodOffset(m_pSchreibParMethAdrTab[i]);
    long lLOff = methodOffset(m_pLeseParMethAdrTab[i]);
    if (lId2 == -1 && lSOff + lLOff == 0) continue;
    int32_t lParLogAdr = m_pInstanzTab[i] != nullptr
                             ? static_cast<int32_t>((static_cast<uint32_t>(m_pInstanzTab[i]->GibLogAdr()) & 0x00FFFFFFu) |
                                                    (static_cast<uint32_t>(m_lLogAdr) & 0xFF000000u))
                             : 0;
    const char* pcParName =
        m_pObjVerwRegistry != nullptr ? m_pObjVerwRegistry->LeseName(LogAdrToStLogicalAddress(lParLogAdr)) : nullptr;
    printf("Name: %s LogAdr: 0x%x\n", pcParName != nullptr ? pcParName : "", static_cast<unsigned>(lParLogAdr));
    Kel7ParMethode pfnS = m_pSchreibParMethAdrTab[i], pfnL = m_pLeseParMethAdrTab[i];
    uintptr_t aS[2], aL[2];
    memcpy(aS, &pfnS, sizeof aS);
    memcpy(aL, &pfnL, sizeof aL);
    printf("%4d%12lx%12lx%12lx%12lx%12lx%12lx%12ld%12ld\n", n, hexOf(m_pParAdrTab[i]), static_cast<unsigned long>(aS[0]),
           static_cast<unsigned long>(aL[0]), hexOf(m_pInstanzTab[i]), hexOf(m_pSchreibMethInstanzTab[i]),
           hexOf(m_pLeseMethInstanzTab[i]), lSOff, lLOff);
  }
}
