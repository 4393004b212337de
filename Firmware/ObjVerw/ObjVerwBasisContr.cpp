/*
 * Maps a packed address to an object through a table and hands the parameter access, name search
 * or shell output on to that object. The derived class's GibIndex turns the address into a table
 * index, and EintragVonLogAdr or ErmittleInstanzVonLogAdr checks it against m_lLetzteObjIndex
 * before reading the entry. AddObjekt raises that limit and DelObjekt leaves it alone, putting the
 * index on the stack of free ones instead. Containers can nest, so an entry may itself be a
 * controller that needs a second lookup with the same address. Several lookups first ask the
 * device hooks, whose objects need not be in the table.
 */
#include "ObjVerwBasisContr.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "Diag.h"
#include "Global.h"
#include "GlobalDebug.h"
#include "Kel7ObjMitPar.h"
#include "Kel7Par.h"
#include "taskLib.h"

namespace {

constexpr const char* kQuelle = "Firmware/ObjVerw/ObjVerwBasisContr";
// Console traces of the parameter access.
constexpr uint32_t kTraceSwitch = 0x10000000;
// Debug log: registry and type controllers.
constexpr int kDebugComponent = 44;
constexpr int kDebugModule = 1;

// Tested at run time, so setting the bit in g_ulKel7TestSwitch turns the traces on without a
// restart.
bool trace() { return (g_ulKel7TestSwitch & kTraceSwitch) != 0; }

// The %x conversion expects an unsigned argument; a negative address such as -1 prints as
// ffffffff.
unsigned hex(int32_t l) { return static_cast<unsigned>(l); }
unsigned long hexOf(const void* p) { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)); }

// The arguments are evaluated only while debugging is on, so they must not carry side effects the
// code relies on. The do/while wrapper makes a call one statement, and __LINE__ gives the line of
// the call.
#define OBJVERW_DEBUG(...)                                                                                  \
  do {                                                                                                      \
    if (CL_GlobalDebug::m_bGlobalDebug)                                                                     \
      CL_GlobalDebug::InsertM(kDebugComponent, kDebugModule, 5, 0x80000000, __LINE__, __VA_ARGS__);        \
  } while (0)

// Validity is tested by comparison with the one invalid constant; the name lookups below use it to
// decide whether to go on searching.
bool istGueltig(const S_LogicalAddress& st) {
  return !CL_Kel7Identifizierbar::CompareStLogicalAddress(st, cstLogicalAddressInvalid);
}

// A value of type T from the start of the buffer; 0 when the caller's
// size does not hold it.
template <class T>
T lies(const char* pc, int lSize) {
  // The value is zeroed first and copied with memcpy, so the buffer needs no alignment for T. With
  // lSize 2 and a 4-byte T nothing is copied and 0 comes back, rather than two bytes read past the
  // caller's data.
  T v{};
  if (lSize >= static_cast<int>(sizeof(T))) memcpy(&v, pc, sizeof(T));
  return v;
}

// Prints the value a sized read brought, by the parameter's type code.
void zeigeWert(int32_t lTypCode, const void* pBuffer, int lSize, const void* pInstanz) {
  auto* pc = static_cast<const char*>(pBuffer);
  switch (lTypCode) {
    // A logical address is printed as its packed 32-bit number, in decimal like a plain integer.
    case KEL7PAR_TYP_INT32:
    case KEL7PAR_TYP_LOGICAL_ADDRESS:
      printf(" Int32=%d", lies<int32_t>(pc, lSize));
      break;
    case KEL7PAR_TYP_INT16:
      printf(" Int16=%d", lies<int16_t>(pc, lSize));
      break;
    case KEL7PAR_TYP_INT8:
      printf(" Int8=%d", lies<int8_t>(pc, lSize));
      break;
    case KEL7PAR_TYP_UINT16:
      printf(" Uint16=%u", lies<uint16_t>(pc, lSize));
      break;
    case KEL7PAR_TYP_UINT8:
      printf(" Uint8=%u", lies<uint8_t>(pc, lSize));
      break;
    case KEL7PAR_TYP_FLOAT:
      printf(" Float= %f", static_cast<double>(lies<float>(pc, lSize)));
      break;
    case KEL7PAR_TYP_DFLOAT:
      printf(" DFloat=%f", lies<double>(pc, lSize));
      break;
    case KEL7PAR_TYP_BOOL:
      // Read as a byte and reduced to 0 or 1, because copying any other bit pattern into a C++
      // bool would be undefined.
      printf(" Bool=%d", lies<uint8_t>(pc, lSize) != 0 ? 1 : 0);
      break;
    case KEL7PAR_TYP_STRING:
      // Never past the caller's size: the text need not end inside it.
      printf(" String=%.*s Instanzzeiger %lx pPuffer=0x%lx", static_cast<int>(strnlen(pc, lSize > 0 ? lSize : 0)),
             pc, hexOf(pInstanz), hexOf(pBuffer));
      break;
    // An unknown type code, including a negative error code from ErmittleParTypCode, prints no
    // value.
    default:
      break;
  }
}

}  // namespace

CL_ObjVerwBasisContr::CL_ObjVerwBasisContr(int32_t lLogAdr, int32_t lMaxAnzahl)
    : CL_Kel7ParZugriffe(lLogAdr), m_lMaxAnzahl(lMaxAnzahl > 0 ? lMaxAnzahl : 0) {
  // The trailing parentheses clear the table, so an unused index reads as null. At least one
  // element is allocated even for a capacity of 0, and nothrow turns a failed allocation into a
  // null pointer that the checks below can report.
  m_pZeigerTab = new (std::nothrow) CL_Kel7ParZugriffe* [m_lMaxAnzahl > 0 ? m_lMaxAnzahl : 1]();
  m_pGeloeschteIndexeTab = new (std::nothrow) int32_t[m_lMaxAnzahl > 0 ? m_lMaxAnzahl : 1]();
  if (m_pZeigerTab == nullptr) AssertionFailed("m_pZeigerTab", kQuelle, 86);
  if (m_pGeloeschteIndexeTab == nullptr) AssertionFailed("m_pGeloeschteIndexeTab", kQuelle, 87);
  // If the task is resumed after the assertion, a capacity of 0 keeps the object usable: AddObjekt
  // then returns -1 and ErmittleInstanzVonIndexOT returns null without touching either array.
  if (m_pZeigerTab == nullptr || m_pGeloeschteIndexeTab == nullptr) m_lMaxAnzahl = 0;
}

CL_ObjVerwBasisContr::~CL_ObjVerwBasisContr() {
  delete[] m_pZeigerTab;
  delete[] m_pGeloeschteIndexeTab;
}

void CL_ObjVerwBasisContr::AssertionFailed(const char* pcExpression, const char* pcFile, int lLine) {
  char acText[200];
  // snprintf cuts a long text to fit the 200 bytes, terminator included.
  snprintf(acText, sizeof acText, "Assertion failed: %s, file %s, line %d\n", pcExpression, pcFile, lLine);
  _assert_suspend(acText);
}

// --- table -----------------------------------------------------------------

void CL_ObjVerwBasisContr::PushGeloescht(int32_t lIndex) {
  // The top is the position of the last pushed index, -1 when the stack is empty. The test keeps
  // it below the capacity; with capacity 3 the positions are 0 to 2, enough for every index to be
  // free once.
  if (m_lGeloeschteIndexeTop + 1 < m_lMaxAnzahl) m_pGeloeschteIndexeTab[++m_lGeloeschteIndexeTop] = lIndex;
}

void CL_ObjVerwBasisContr::EntferneGeloescht(int32_t lIndex) {
  for (int32_t i = 0; i <= m_lGeloeschteIndexeTop; ++i) {
    if (m_pGeloeschteIndexeTab[i] != lIndex) continue;
    // Closes the hole and keeps the order of the rest, so later free-index adds still take the
    // latest freed first. With 4, 7, 9 on the stack and 7 removed, one element moves down and 4, 9
    // remain.
    memmove(&m_pGeloeschteIndexeTab[i], &m_pGeloeschteIndexeTab[i + 1],
            sizeof(int32_t) * static_cast<size_t>(m_lGeloeschteIndexeTop - i));
    --m_lGeloeschteIndexeTop;
    return;
  }
}

int32_t CL_ObjVerwBasisContr::GibGeloeschterIndex(int32_t lPos) const {
  // Position 0 is the oldest entry, the one handed out last. -1 cannot be mistaken for a table
  // index.
  return lPos >= 0 && lPos <= m_lGeloeschteIndexeTop ? m_pGeloeschteIndexeTab[lPos] : -1;
}

int CL_ObjVerwBasisContr::AddObjekt(CL_Kel7ParZugriffe* pObj, unsigned int ulLogAdr) {
  if (ulLogAdr == kFreierIndex) {
    // Choosing the index and storing the pointer form one locked step; otherwise two tasks could
    // take the same index.
    taskCpuLock();
    int32_t lIndex;
    // Gaps are used up before the table grows, so m_lLetzteObjIndex rises only when no freed index
    // is left.
    if (m_lGeloeschteIndexeTop >= 0) {
      lIndex = m_pGeloeschteIndexeTab[m_lGeloeschteIndexeTop--];
    } else if (m_lLetzteObjIndex < m_lMaxAnzahl - 1) {
      lIndex = ++m_lLetzteObjIndex;
    } else {
      // The lock has to be released before the assertion, which suspends the calling task and
      // would otherwise leave it holding the lock.
      taskCpuUnlock();
      AssertionFailed("m_lLetzteObjIndex < (m_lMaxAnzahl - 1)", kQuelle, 173);
      return -1;
    }
    m_pZeigerTab[lIndex] = pObj;
    taskCpuUnlock();
    return lIndex;
  }
  // Only while the registry builds its table at start-up: no lock.
  int lIndex = GibIndex(static_cast<int>(ulLogAdr));
  // GibIndex is supplied by the derived class, so its result is checked here before it is used to
  // write.
  if (lIndex < 0 || lIndex >= m_lMaxAnzahl) return -1;
  m_pZeigerTab[lIndex] = pObj;
  if (lIndex > m_lLetzteObjIndex) {
    // The gap is filled by later free-index adds, highest index first.
    for (int32_t i = m_lLetzteObjIndex + 1; i < lIndex; ++i) PushGeloescht(i);
    m_lLetzteObjIndex = lIndex;
  } else {
    // A freed index taken this way is no longer free: a free-index add
    // would overwrite the object.
    EntferneGeloescht(lIndex);
  }
  return lIndex;
}

int32_t CL_ObjVerwBasisContr::DelObjekt(int lIndex) {
  if (lIndex < 0 || lIndex > m_lLetzteObjIndex) return ERR_OBJVERW_BAD_INDEX;
  taskCpuLock();
  // The pointer is fetched under the lock, so when two tasks delete the same index the second
  // finds null and gets the error instead of deleting twice.
  CL_Kel7ParZugriffe* pObj = m_pZeigerTab[lIndex];
  if (pObj == nullptr) {
    taskCpuUnlock();
    return ERR_OBJVERW_BAD_INDEX;
  }
  // m_lLetzteObjIndex stays as it is even when the last entry goes; the index can be used again
  // only through the stack or by an add with its address.
  PushGeloescht(lIndex);
  m_pZeigerTab[lIndex] = nullptr;
  taskCpuUnlock();
  // The destructor runs after the unlock and after the entry is cleared, so its code does not run
  // with task switching locked out and a new lookup no longer finds the object.
  delete pObj;
  return 0;
}

void CL_ObjVerwBasisContr::ResetTab() {
  // With the last index at -1 every lookup by address fails its range check, and the next
  // free-index add starts again at 0. The capacity and both arrays are kept.
  m_lLetzteObjIndex = -1;
  m_lGeloeschteIndexeTop = -1;
}

int32_t CL_ObjVerwBasisContr::ReSizeTab(int32_t lAnzahl) {
  int32_t n = lAnzahl > 0 ? lAnzahl : 0;
  // Cleared: the walkers over all entries take every non-null one for an
  // object.
  auto* pZeigerTab = new (std::nothrow) CL_Kel7ParZugriffe* [n > 0 ? n : 1]();
  // Both arrays are allocated before the lock is taken, so the locked part consists of plain
  // assignments.
  auto* pGeloeschteIndexeTab = new (std::nothrow) int32_t[n > 0 ? n : 1]();
  if (pZeigerTab == nullptr) AssertionFailed("m_pZeigerTab", kQuelle, 283);
  if (pGeloeschteIndexeTab == nullptr) AssertionFailed("m_pGeloeschteIndexeTab", kQuelle, 284);
  // If either allocation failed, the other is released and the present table stays in use with its
  // entries and capacity.
  if (pZeigerTab == nullptr || pGeloeschteIndexeTab == nullptr) {
    delete[] pZeigerTab;
    delete[] pGeloeschteIndexeTab;
    return 0;
  }
  taskCpuLock();
  m_lLetzteObjIndex = -1;
  m_lGeloeschteIndexeTop = -1;
  // The old arrays are remembered here and freed after the unlock. The objects the old table
  // pointed to are not deleted, so the caller must have dealt with them.
  CL_Kel7ParZugriffe** pAltTab = m_pZeigerTab;
  int32_t* pAltStack = m_pGeloeschteIndexeTab;
  m_pZeigerTab = pZeigerTab;
  m_pGeloeschteIndexeTab = pGeloeschteIndexeTab;
  m_lMaxAnzahl = n;
  taskCpuUnlock();
  delete[] pAltTab;
  delete[] pAltStack;
  return 0;
}

CL_Kel7ParZugriffe* CL_ObjVerwBasisContr::ErmittleInstanzVonIndexOT(int lIndex) const {
  // Checked against the capacity, not the last used index, so an index above the last used one is
  // accepted and normally gives null.
  return lIndex >= 0 && lIndex < m_lMaxAnzahl ? m_pZeigerTab[lIndex] : nullptr;
}

CL_Kel7ParZugriffe* CL_ObjVerwBasisContr::ErmittleInstanzVonLogAdr(int lLogAdr) {
  // The top byte of an address is the type. A controller for type 0x3A refuses 0x3B010000, while a
  // container whose own address is 0 accepts any type because its entries differ by type.
  if (m_lLogAdr != 0 && (static_cast<uint32_t>(m_lLogAdr) >> 24) != (static_cast<uint32_t>(lLogAdr) >> 24))
    return nullptr;
  int lIndex = GibIndex(lLogAdr);
  return lIndex >= 0 && lIndex <= m_lLetzteObjIndex ? m_pZeigerTab[lIndex] : nullptr;
}

// --- forwarding --------------------------------------------------------------

CL_Kel7ParZugriffe* CL_ObjVerwBasisContr::EintragVonLogAdr(int lLogAdr, int32_t* plResult) const {
  // The type byte is not compared here, unlike in ErmittleInstanzVonLogAdr; only the index
  // decides. plResult must not be null, as it is written on every path.
  int lIndex = GibIndex(lLogAdr);
  if (lIndex < 0 || lIndex > m_lLetzteObjIndex) {
    *plResult = ERR_OBJVERW_BAD_INDEX;
    return nullptr;
  }
  CL_Kel7ParZugriffe* p = m_pZeigerTab[lIndex];
  *plResult = p != nullptr ? 0 : ERR_OBJVERW_INST_IST_NULL;
  return p;
}

CL_Kel7ParZugriffe* CL_ObjVerwBasisContr::GeraeteObjekt(int lLogAdr) {
  // Without a registered hook there are no device objects to ask, and callers fall back to the
  // table.
  if (m_pfnInstanzFromLogAddr == nullptr) return nullptr;
  return m_pfnInstanzFromLogAddr(LogAdrToStLogicalAddress(lLogAdr));
}

int32_t CL_ObjVerwBasisContr::SchreibPar(int lLogAdr, void* pBuffer) {
  int32_t lResult;
  CL_Kel7ParZugriffe* p = EintragVonLogAdr(lLogAdr, &lResult);
  // The full address is passed on, so an entry that is itself a controller can pick its own entry
  // from it. lResult is returned only when no entry was found.
  return p != nullptr ? p->SchreibPar(lLogAdr, pBuffer) : lResult;
}

int32_t CL_ObjVerwBasisContr::LesePar(int lLogAdr, void* pBuffer) {
  int32_t lResult;
  CL_Kel7ParZugriffe* p = EintragVonLogAdr(lLogAdr, &lResult);
  return p != nullptr ? p->LesePar(lLogAdr, pBuffer) : lResult;
}

int32_t CL_ObjVerwBasisContr::LeseParGefunden(int lLogAdr, void* pBuffer) {
  CL_Kel7ParZugriffe* p = GeraeteObjekt(lLogAdr);
  // The fallback goes through the virtual LesePar, so a derived class's override applies to it.
  return p != nullptr ? p->LesePar(lLogAdr, pBuffer) : LesePar(lLogAdr, pBuffer);
}

int32_t CL_ObjVerwBasisContr::SchreibParGefunden(int lLogAdr, void* pBuffer) {
  CL_Kel7ParZugriffe* p = GeraeteObjekt(lLogAdr);
  return p != nullptr ? p->SchreibPar(lLogAdr, pBuffer) : SchreibPar(lLogAdr, pBuffer);
}

int32_t CL_ObjVerwBasisContr::SchreibParCom(int lLogAdr, void* pBuffer, int* plSize) {
  int32_t lResult;
  CL_Kel7ParZugriffe* p = EintragVonLogAdr(lLogAdr, &lResult);
  if (p != nullptr) lResult = p->SchreibParCom(lLogAdr, pBuffer, plSize);
  // The trace comes after the call, so it shows the size as the entry left it, and it is also
  // printed for a failed lookup.
  if (trace())
    printf("in SchreibParCom logAdr=%x lGroesse=%d Result=%d eigene logAdr=%x\n", hex(lLogAdr),
           plSize != nullptr ? *plSize : 0, lResult, hex(m_lLogAdr));
  return lResult;
}

int32_t CL_ObjVerwBasisContr::LeseParCom(int lLogAdr, void* pBuffer, int* plSize) {
  int32_t lResult;
  CL_Kel7ParZugriffe* p = EintragVonLogAdr(lLogAdr, &lResult);
  if (p != nullptr) lResult = p->LeseParCom(lLogAdr, pBuffer, plSize);
  if (!trace()) return lResult;
  int lSize = plSize != nullptr ? *plSize : 0;
  if (p == nullptr) {
    printf("in LeseParCom %s logAdr=%x lGroesse=%d eigene logAdr=%x\n",
           lResult == ERR_OBJVERW_BAD_INDEX ? "ERR_OBJVERW_BAD_INDEX" : "ERR_OBJVERW_INST_IST_NULL", hex(lLogAdr),
           lSize, hex(m_lLogAdr));
    return lResult;
  }
  // The type code is asked for only when tracing, to choose how the value is printed; it does not
  // affect the result.
  int32_t lTypCode = p->ErmittleParTypCode(lLogAdr);
  printf("in LeseParCom logAdr=%x lGroesse=%d eigene logAdr=%x ParTyp=%d", hex(lLogAdr), lSize, hex(m_lLogAdr),
         lTypCode);
  if (pBuffer != nullptr) zeigeWert(lTypCode, pBuffer, lSize, p);
  printf("\n");
  return lResult;
}

int32_t CL_ObjVerwBasisContr::ErmittleParTypCode(int lLogAdr) const {
  int32_t lResult;
  CL_Kel7ParZugriffe* p = EintragVonLogAdr(lLogAdr, &lResult);
  // Type codes and the lookup errors share one return value, so a caller must test for -200 and
  // -204 before using it as a type.
  return p != nullptr ? p->ErmittleParTypCode(lLogAdr) : lResult;
}

int32_t CL_ObjVerwBasisContr::ErmittleBitnummer(int lLogAdr) const {
  int32_t lResult;
  CL_Kel7ParZugriffe* p = EintragVonLogAdr(lLogAdr, &lResult);
  return p != nullptr ? p->ErmittleBitnummer(lLogAdr) : lResult;
}

// The six lookups: a device object with the address first, then the entry.
#define OBJVERW_LOOKUP(type, name)                                    \
  type CL_ObjVerwBasisContr::name(int lLogAdr) const {                \
    CL_Kel7ParZugriffe* p = GeraeteObjekt(lLogAdr);                   \
    if (p == nullptr) {                                               \
      int32_t lResult;                                                \
      p = EintragVonLogAdr(lLogAdr, &lResult);                        \
    }                                                                 \
    return p != nullptr ? p->name(lLogAdr) : nullptr;                 \
  }
// Each line expands to one const override. The lookup's error code is dropped, so a bad index and
// an empty entry both give null.
OBJVERW_LOOKUP(Kel7ParMethode, ErmittleSchreibParMethAdr)
OBJVERW_LOOKUP(Kel7ParMethode, ErmittleLeseParMethAdr)
OBJVERW_LOOKUP(CL_Kel7Par*, ErmittleParInstanz)
OBJVERW_LOOKUP(CL_Kel7AnyObjekt*, ErmittleLeseMethInstanz)
OBJVERW_LOOKUP(CL_Kel7AnyObjekt*, ErmittleSchreibMethInstanz)
#undef OBJVERW_LOOKUP

void* CL_ObjVerwBasisContr::ErmittleParAdr(int lLogAdr) const {
  // Same search order as the macro's functions, with a trace of the address found.
  CL_Kel7ParZugriffe* p = GeraeteObjekt(lLogAdr);
  if (p == nullptr) {
    int32_t lResult;
    p = EintragVonLogAdr(lLogAdr, &lResult);
  }
  void* pParAdr = p != nullptr ? p->ErmittleParAdr(lLogAdr) : nullptr;
  if (trace())
    printf("in ErmittleParAdr logAdr=%x eigene logAdr=%x ParAdr=%lx\n", hex(lLogAdr), hex(m_lLogAdr),
           hexOf(pParAdr));
  return pParAdr;
}

CL_Kel7Par* CL_ObjVerwBasisContr::ErmittleParInstanz(S_LogicalAddress stLogAdr) {
  int32_t lLogAdr = StLogicalAddressToLogAdr(stLogAdr);
  if (CL_Kel7ParZugriffe* pGeraet = GeraeteObjekt(lLogAdr)) {
    // A device object settles the answer: if it is not a CL_Kel7ObjMitPar the result is null, and
    // the table is not searched.
    auto* pMitPar = dynamic_cast<CL_Kel7ObjMitPar*>(pGeraet);
    return pMitPar != nullptr ? pMitPar->ErmittleParInstanz(stLogAdr) : nullptr;
  }
  CL_Kel7ParZugriffe* p = ErmittleInstanzVonLogAdr(lLogAdr);
  if (p == nullptr) return nullptr;
  if (!IstContr(p)) {
    // A single object held directly: it has instance 0 only.
    if ((static_cast<uint32_t>(lLogAdr) & 0x00FF0000) != 0x00010000) return nullptr;
  } else {
    // The entry is a type controller, so the same address is looked up once more inside it to
    // reach the object.
    p = p->ErmittleInstanzVonLogAdr(lLogAdr);
    if (p == nullptr) return nullptr;
  }
  return p->ErmittleParInstanz(lLogAdr);
}

int32_t CL_ObjVerwBasisContr::ErmittleParSize(S_LogicalAddress stLogAdr) {
  // The function is static and works on the registry shared by all containers. The cast gives null
  // both for an unset registry and for one of another class.
  auto* pRegistry = dynamic_cast<CL_ObjVerwBasisContr*>(m_pObjVerwRegistry);
  if (pRegistry == nullptr) return -1;
  CL_Kel7Par* pPar = pRegistry->ErmittleParInstanz(stLogAdr);
  return pPar != nullptr ? pPar->GibGroesse() : -1;
}

// --- names -----------------------------------------------------------------

S_LogicalAddress CL_ObjVerwBasisContr::GetObjInstanceLogAdrByName(const char* pcName) {
  if (pcName == nullptr) return cstLogicalAddressInvalid;
  // The hook is asked first, so a device object wins over a table object of the same name.
  if (m_pfnLogicalAddressFromName != nullptr) {
    S_LogicalAddress st = m_pfnLogicalAddressFromName(pcName);
    if (istGueltig(st)) return st;
  }
  S_LogicalAddress st = CL_Kel7Identifizierbar::GetObjLogAdrByName(pcName);
  // The container's own name counts only if its address has a nonzero instance byte; a
  // controller's name stands for a type, not an instance.
  if (istGueltig(st) && (StLogicalAddressToLogAdr(st) & 0x00FF0000) != 0) return st;
  for (int32_t i = 0; i <= m_lLetzteObjIndex; ++i) {
    CL_Kel7ParZugriffe* p = m_pZeigerTab[i];
    if (p == nullptr) continue;
    auto* pContr = IstContr(p) ? dynamic_cast<CL_ObjVerwBasisContr*>(p) : nullptr;
    // A nested container is searched by instance name again, so its type name cannot match; a
    // plain object is asked for its own name.
    st = pContr != nullptr ? pContr->GetObjInstanceLogAdrByName(pcName) : p->GetObjLogAdrByName(pcName);
    if (istGueltig(st)) return st;
  }
  return cstLogicalAddressInvalid;
}

S_LogicalAddress CL_ObjVerwBasisContr::GetObjLogAdrByName(const char* pcName) {
  if (pcName == nullptr) return cstLogicalAddressInvalid;
  S_LogicalAddress st = m_pfnLogicalAddressFromTypeName != nullptr ? m_pfnLogicalAddressFromTypeName(pcName)
                                                                  : cstLogicalAddressInvalid;
  // Instance names come before this container's own name and the entries' type names, so an
  // instance with the same name as a type is the one found.
  if (!istGueltig(st)) st = GetObjInstanceLogAdrByName(pcName);
  if (istGueltig(st)) return st;
  st = CL_Kel7Identifizierbar::GetObjLogAdrByName(pcName);
  if (istGueltig(st)) return st;
  for (int32_t i = 0; i <= m_lLetzteObjIndex; ++i) {
    if (m_pZeigerTab[i] == nullptr) continue;
    st = m_pZeigerTab[i]->GetObjLogAdrByName(pcName);
    if (istGueltig(st)) return st;
  }
  return cstLogicalAddressInvalid;
}

S_LogicalAddress CL_ObjVerwBasisContr::GetParLogAdrByName(const char* pcName) {
  OBJVERW_DEBUG("ENTRY %s\n", __PRETTY_FUNCTION__);
  // A null name becomes an empty string, so one test covers both.
  std::string stName = pcName != nullptr ? pcName : "";
  if (stName.empty()) {
    OBJVERW_DEBUG("!rwcStringCompleteName.isNull()\n");
    return cstLogicalAddressInvalid;
  }
  size_t nPunkt = stName.find('.');
  if (nPunkt == std::string::npos) {
    // A bare name only on the registry: the instance of that name.
    if ((static_cast<uint32_t>(m_lLogAdr) >> 24) != 0) return cstLogicalAddressInvalid;
    return GetObjInstanceLogAdrByName(stName.c_str());
  }
  // Only the first dot separates: "Motor.Speed.Max" gives object "Motor" and parameter
  // "Speed.Max".
  std::string stObjekt = stName.substr(0, nPunkt);
  std::string stPar = stName.substr(nPunkt + 1);
  OBJVERW_DEBUG("pszParName %s\n", stPar.c_str());
  S_LogicalAddress stObj = GetObjInstanceLogAdrByName(stObjekt.c_str());
  int32_t lLogAdrObject = StLogicalAddressToLogAdr(stObj);
  OBJVERW_DEBUG("lLogAdrObject 0x%x\n", hex(lLogAdrObject));
  if (m_pfnInstanzFromLogAddr != nullptr && istGueltig(stObj)) {
    // A device object resolves the parameter name itself and its answer is final, even when it is
    // invalid.
    if (CL_Kel7ParZugriffe* pGeraet = m_pfnInstanzFromLogAddr(stObj)) return pGeraet->GetParLogAdrByName(stPar.c_str());
  }
  CL_Kel7ParZugriffe* p = ErmittleInstanzVonLogAdr(lLogAdrObject);
  if (p != nullptr && IstContr(p)) {
    OBJVERW_DEBUG("MultipleObject 0x%X\n", hex(p->GibLogAdr()));
    // The first lookup only reached the type controller; the second, with the same address,
    // reaches the instance that knows the parameter names.
    p = p->ErmittleInstanzVonLogAdr(lLogAdrObject);
    OBJVERW_DEBUG("lLogAdrObjectTemp 0x%x\n", hex(p != nullptr ? p->GibLogAdr() : cstLogAdrInvalid));
  } else if (p != nullptr) {
    OBJVERW_DEBUG("Single Object\n");
  }
  // Covers both an address without an entry here and a controller without that instance.
  if (p == nullptr) return cstLogicalAddressInvalid;
  return p->GetParLogAdrByName(stPar.c_str());
}

// --- shell -------------------------------------------------------------------

void CL_ObjVerwBasisContr::ShowTab() {
  printf("CL_ObjVerwBasisContr::ShowTab LogAdr = 0x%x MAxAnzahl = %d LetzeObjIndex = %d\n", hex(m_lLogAdr),
         m_lMaxAnzahl, m_lLetzteObjIndex);
  // Runs over the whole capacity, so free and never used indexes are listed too, with a null
  // instance.
  for (int32_t i = 0; i < m_lMaxAnzahl; ++i) {
    CL_Kel7ParZugriffe* p = m_pZeigerTab[i];
    printf("Index = 0x%x Instanz =0x%lx", static_cast<unsigned>(i), hexOf(p));
    if (p != nullptr) {
      const char* pcName = p->LeseName(p->GibLogAdr());
      printf(" LogAdr = 0x%x Name = %s", hex(p->GibLogAdr()), pcName != nullptr ? pcName : "");
    }
    printf("\n");
  }
}

void CL_ObjVerwBasisContr::ShowParTab(int lLogAdr, int lMode) {
  printf("CL_ObjVerwBasisContr::ShowParTab\n");
  // Address 0 means everything: each entry gets 0 as well, so a nested container lists all of its
  // own entries in turn.
  if (lLogAdr == 0) {
    for (int32_t i = 0; i <= m_lLetzteObjIndex; ++i)
      if (m_pZeigerTab[i] != nullptr) m_pZeigerTab[i]->ShowParTab(0, lMode);
    return;
  }
  int32_t lResult;
  CL_Kel7ParZugriffe* p = EintragVonLogAdr(lLogAdr, &lResult);
  if (p == nullptr) return;
  bool bParameter = (lLogAdr & 0xFFFF) != 0;
  // A single object gets only the parameter number, a controller the full address it needs to find
  // the instance. For 0x3A01002E that is 0x2E or 0x3A01002E; with no parameter part the address
  // goes on unchanged.
  p->ShowParTab(!IstContr(p) && bParameter ? (lLogAdr & 0xFFFF) : lLogAdr, lMode);
}

void CL_ObjVerwBasisContr::ShowProperties(int lLogAdr) {
  if (lLogAdr == 0) {
    for (int32_t i = 0; i <= m_lLetzteObjIndex; ++i)
      if (m_pZeigerTab[i] != nullptr) m_pZeigerTab[i]->ShowProperties(0);
    return;
  }
  int32_t lResult;
  CL_Kel7ParZugriffe* p = EintragVonLogAdr(lLogAdr, &lResult);
  bool bParameter = (lLogAdr & 0xFFFF) != 0;
  if (p == nullptr) {
    // A device component's object is not in the table; it shows itself.
    if (CL_Kel7ParZugriffe* pGeraet = GeraeteObjekt(lLogAdr)) pGeraet->ShowProperties(bParameter ? lLogAdr : 0);
    return;
  }
  // A single object addressed without a parameter gets 0, its request to show everything. For
  // 0x3A010000 an object receives 0, but a controller receives 0x3A010000 so that it can select
  // the instance.
  p->ShowProperties(!IstContr(p) && !bParameter ? 0 : lLogAdr);
}
