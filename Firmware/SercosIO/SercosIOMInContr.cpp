/*
 * Makes the touch-probe inputs of type byte 0x43 and passes life-cycle steps, run-up phases and
 * the cycle on to them. The constructor creates the inputs and then publishes the controller in
 * g_pSercosIOMInContrM_IN3; the phase callback and the shell function work through that pointer
 * and its M_IN_VRQ sibling, and both cope with null. Capture commands arrive with a packed address
 * instead: Input checks the type byte and turns the instance byte into an index, and the same
 * index goes on to the input's operation.
 */
#include "SercosIOMInContr.h"

#include <cstdio>
#include <new>

#include "GlobalDebug.h"
#include "GlobalSeams.h"
#include "ObjVerwTyp.h"
#include "Sercos.h"

OBJVERW_TYPE(CL_SercosIOMInContr, CL_SercosIOMInContr::kLogAdr);

// Debug log: Sercos drive I/O, the touch-probe controller.
#define MIN_CONTR_DEBUG(level, ...)                                \
  do {                                                             \
    if (CL_GlobalDebug::m_bGlobalDebug)                            \
      CL_GlobalDebug::Insert(83, 2, level, __LINE__, __VA_ARGS__); \
  } while (0)

namespace {

// Only the top byte decides; the other bits are masked away, so 0x43020000 passes and 0x7B020000
// does not.
bool OwnType(int32_t lLogAdr) {
  return (static_cast<uint32_t>(lLogAdr) & 0xFF000000u) == static_cast<uint32_t>(CL_SercosIOMInContr::kLogAdr);
}

// The index an input's operations take: its instance - 1.
int32_t InstanceIndex(int32_t lLogAdr) { return static_cast<int32_t>((static_cast<uint32_t>(lLogAdr) >> 16) & 0xFF) - 1; }

}  // namespace

// A foreign type byte turns the count into 0 for the base, and the body then returns before it
// names or publishes anything.
CL_SercosIOMInContr::CL_SercosIOMInContr(int32_t lAnzahl, int32_t lTypLogAdr, int32_t lParIdMax)
    : TC_ObjVerwNContr(lTypLogAdr, OwnType(lTypLogAdr) ? lAnzahl : 0, kAnzahlMax) {
  MIN_CONTR_DEBUG(8, "controller 0x%x: %d objects, parameters up to %d\n", static_cast<unsigned>(lTypLogAdr),
                  static_cast<int>(lAnzahl), static_cast<int>(lParIdMax));
  if (!OwnType(lTypLogAdr)) return;
  SchreibName(kLogAdr, "M_IN3");
  Anlegen("CL_SercosIOMInContr: no memory for an object\n", [this](int32_t lLogAdr, int32_t) {
    return new (std::nothrow) CL_SercosIOMIn(lLogAdr, this, true);
  });
  // Set after Anlegen, so nobody reaches the controller through this pointer while its inputs are
  // still being made.
  g_pSercosIOMInContrM_IN3 = this;
}

CL_SercosIOMInContr::~CL_SercosIOMInContr() {
  // Each pointer is cleared only if it still names this object, so destroying one controller
  // leaves another's entry in place.
  if (g_pSercosIOMInContrM_IN3 == this) g_pSercosIOMInContrM_IN3 = nullptr;
  if (g_pSercosIOMInContrM_IN_VRQ == this) g_pSercosIOMInContrM_IN_VRQ = nullptr;
}

int32_t CL_SercosIOMInContr::InitAfterNewObject() { return ForAll(&CL_Kel7ParZugriffe::InitAfterNewObject); }

int32_t CL_SercosIOMInContr::InitAfterSetFatherObject() {
  return ForAll(&CL_Kel7ParZugriffe::InitAfterSetFatherObject);
}

void CL_SercosIOMInContr::Cycle() {
  ForEach([](CL_SercosIOMIn* p) { p->Cycle(); });
}

void CL_SercosIOMInContr::ChangeToPhase0Callback() {
  ForEach([](CL_SercosIOMIn* p) { p->ChangeToPhase0Callback(); });
}

void CL_SercosIOMInContr::ChangeToPhase1Callback() {
  ForEach([](CL_SercosIOMIn* p) { p->ChangeToPhase1Callback(); });
}

void CL_SercosIOMInContr::ChangeToPhase4Callback() {
  ForEach([](CL_SercosIOMIn* p) { p->ChangeToPhase4Callback(); });
}

CL_SercosIOMIn* CL_SercosIOMInContr::Input(int32_t lLogAdr) const {
  if (!OwnType(lLogAdr)) return nullptr;
  // For 0x43020000 the instance byte is 2, so the index is 1.
  return Objekt(InstanceIndex(lLogAdr));
}

int32_t CL_SercosIOMInContr::TPEdge(int32_t lLogAdr, int32_t lSource, int32_t lParType, bool bPositive, double dLow,
                                    double dHigh) {
  CL_SercosIOMIn* p = Input(lLogAdr);
  if (p == nullptr) return -1;
  return p->TPEdge(InstanceIndex(lLogAdr), lSource, lParType, bPositive, dLow, dHigh);
}

int32_t CL_SercosIOMInContr::TPReset(int32_t lLogAdr) {
  CL_SercosIOMIn* p = Input(lLogAdr);
  return p != nullptr ? p->TPReset(InstanceIndex(lLogAdr)) : -1;
}

int32_t CL_SercosIOMInContr::TPOff(int32_t lLogAdr) {
  CL_SercosIOMIn* p = Input(lLogAdr);
  return p != nullptr ? p->TPOff(InstanceIndex(lLogAdr)) : -1;
}

void CL_SercosIOMInContr::Show() {
  ForEach([](CL_SercosIOMIn* p) { p->Show(); });
}

void SercosIOMInPhaseCallback(int32_t lPhase) {
  // A phase other than 0, 1 or 4 has no effect, and a controller that does not exist is skipped.
  for (CL_SercosIOMInContr* p : {g_pSercosIOMInContrM_IN_VRQ, g_pSercosIOMInContrM_IN3}) {
    if (p == nullptr) continue;
    if (lPhase == 0)
      p->ChangeToPhase0Callback();
    else if (lPhase == 1)
      p->ChangeToPhase1Callback();
    else if (lPhase == 4)
      p->ChangeToPhase4Callback();
  }
}
GLOBAL_SEAM_LINK(CL_SercosNeighbours, m_pfnIOMInPhaseCallback, &SercosIOMInPhaseCallback);

int ShowSercosIOMIn(void) {
  const bool bDebug = CL_GlobalDebug::m_bGlobalDebug;
  // Debug inserts such as MIN_CONTR_DEBUG drop their text while this flag is off, so it is forced
  // on for the listing and put back to its earlier value afterwards.
  CL_GlobalDebug::m_bGlobalDebug = true;
  const struct {
    CL_SercosIOMInContr* p;
    const char* pcNone;
  } aContrs[] = {{g_pSercosIOMInContrM_IN_VRQ, "No g_pSercosIOMInContrM_IN_VRQ!\n"},
                 {g_pSercosIOMInContrM_IN3, "No g_pSercosIOMInContrM_IN3!\n"}};
  for (const auto& c : aContrs) {
    if (c.p == nullptr)
      printf("%s", c.pcNone);
    else
      c.p->Show();
  }
  CL_GlobalDebug::m_bGlobalDebug = bDebug;
  return 0;
}
