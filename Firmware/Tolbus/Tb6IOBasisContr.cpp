/*
 * Holds the I/O objects of one terminal type, sorts them into modules of 16 points and has each
 * bound to its module and bit. A derived constructor fills the object table first; Init then works
 * out the index range of each module and hands every object found there to the derived class. A
 * small table by type byte, kept by constructor and destructor, lets InitControllers reach the
 * controllers at start-up. Separately, SetParAddr can move the objects' first parameter onto bits
 * of other byte areas.
 */
#include "Tb6IOBasisContr.h"

#include <algorithm>
#include <cstdio>

#include "Global.h"
#include "Kel7ObjMitPar.h"
#include "Kel7Par.h"

namespace {

// The controllers by type byte 0x2D to 0x32; the first one made of a
// type is the one the start-up and the shell find.
constexpr uint8_t kTypFirst = 0x2D;
constexpr uint8_t kTypLast = 0x32;
CL_Tb6IOBasisContr* s_apContr[kTypLast - kTypFirst + 1] = {};

// Gives the table slot itself, so that callers can read, set or clear it; type 0x31 is slot 4. A
// type byte outside the range gives null, which has to be tested first.
CL_Tb6IOBasisContr** Eintrag(uint8_t ucTyp) {
  return ucTyp >= kTypFirst && ucTyp <= kTypLast ? &s_apContr[ucTyp - kTypFirst] : nullptr;
}

// The base class and m_lAnzahl both get the clamped count, so the two agree: -3 becomes 0 and 100
// becomes 64.
int32_t Objekte(int32_t lAnzahl) { return std::clamp(lAnzahl, int32_t{0}, CL_Tb6IOBasisContr::kMaxObjects); }

}  // namespace

CL_Tb6IOBasisContr::CL_Tb6IOBasisContr(int32_t lAnzahl, int32_t lTypLogAdr, const char* pcName, int32_t lParAnzahl)
    : CL_ObjVerwIdContr(static_cast<int32_t>(static_cast<uint32_t>(lTypLogAdr) & 0xFF000000u), Objekte(lAnzahl)),
      m_lAnzahl(Objekte(lAnzahl)),
      m_lParAnzahl(lParAnzahl) {
  // The empty range starts at a very high first index and a last index of 0, so that the min and
  // max in SetBusAddr2Obj work from the first object on.
  for (auto& a : m_lBusAddrArea) {
    a[0] = kNoStart;
    a[1] = 0;
  }
  SchreibName(GibLogAdr(), pcName);
  if (CL_Tb6IOBasisContr** pp = Eintrag(GetTypeByte()); pp != nullptr && *pp == nullptr) *pp = this;
}

CL_Tb6IOBasisContr::~CL_Tb6IOBasisContr() {
  // Only the registered controller clears the slot. A second one of the same type was never
  // entered and must not remove the first.
  if (CL_Tb6IOBasisContr** pp = Eintrag(GetTypeByte()); pp != nullptr && *pp == this) *pp = nullptr;
  for (int32_t i = 0; i <= m_lLetzteObjIndex; i++) DelObjekt(i);
}

// Takes over the object: if the table refuses it, it is deleted here. False ends the creation loop
// in Anlegen.
bool CL_Tb6IOBasisContr::Aufnehmen(CL_Kel7ObjMitPar* p) {
  if (p == nullptr) {
    _assert_suspend("CL_Tb6IOBasisContr: no memory for an object\n");
    return false;
  }
  const int32_t lLogAdr = AddObjekt(p);
  if (lLogAdr == -1) {
    delete p;
    return false;
  }
  p->m_lLogAdr = lLogAdr;
  return true;
}

CL_Kel7ObjMitPar* CL_Tb6IOBasisContr::Objekt(int32_t lIndex) const {
  if (lIndex < 0 || lIndex > m_lLetzteObjIndex) return nullptr;
  return static_cast<CL_Kel7ObjMitPar*>(ErmittleInstanzVonIndexOT(lIndex));
}

// With 20 objects module 0 gets 0 to 15, module 1 gets 16 to 19, and the others stay unused.
// Running it again with the same objects changes nothing.
void CL_Tb6IOBasisContr::SetBusAddr2Obj() {
  for (int32_t i = 0; i <= m_lLetzteObjIndex; ++i) {
    const int32_t m = i / kPointsPerModule;
    if (m >= kModules) break;
    m_lBusAddrArea[m][0] = std::min(m_lBusAddrArea[m][0], i);
    m_lBusAddrArea[m][1] = std::max(m_lBusAddrArea[m][1], i);
  }
}

int32_t CL_Tb6IOBasisContr::Init() {
  SetBusAddr2Obj();
  for (int32_t m = 0; m < kModules; ++m) {
    if (m_lBusAddrArea[m][0] == kNoStart) continue;
    // Modules are passed on counted from 1 and bits from 0: index 18 becomes module 2, bit 2. The
    // result for a single object is not looked at, so one that fails to bind does not stop the
    // rest.
    for (int32_t i = m_lBusAddrArea[m][0]; i <= m_lBusAddrArea[m][1]; ++i)
      if (CL_Kel7ObjMitPar* p = Objekt(i)) Init(p, m + 1, i - m_lBusAddrArea[m][0]);
  }
  return 0;
}

int32_t CL_Tb6IOBasisContr::GetOutputStartValue(int32_t lModule) const {
  return lModule >= 0 && lModule < kModules ? m_lBusAddrArea[lModule][0] : -1;
}

int32_t CL_Tb6IOBasisContr::GetOutputStopValue(int32_t lModule) const {
  return lModule >= 0 && lModule < kModules ? m_lBusAddrArea[lModule][1] : -1;
}

int32_t CL_Tb6IOBasisContr::GetBusAddr(int32_t lObjNr) {
  CL_Kel7ObjMitPar* p = Objekt(lObjNr - 1);
  if (p == nullptr) return 0;
  return ObjBusAddr(p);
}

int32_t CL_Tb6IOBasisContr::CalcLogAdr(int32_t lObjNr) const {
  switch (GetTypeByte()) {
    case 0x30:
    case 0x31:
    case 0x32:
      // The low bits carry parameter number 1; object 3 of type 0x32 gives 0x32030001.
      return Tb6ObjLogAdr(GetTypeByte(), lObjNr) | 1;
    default:
      return 0;
  }
}

int32_t CL_Tb6IOBasisContr::SetParAddr(const S_Tb6ParAddr* pRows, int32_t lRows) {
  if (pRows == nullptr) return 0;
  for (int32_t r = 0; r < lRows; ++r) {
    const S_Tb6ParAddr& st = pRows[r];
    if (st.pucArea == nullptr || st.lFirstBit < 0) continue;
    for (int32_t j = 0; j < st.lCount; ++j) {
      const int32_t lLogAdr = CalcLogAdr(st.lFirstObject + j);
      // The 0 depends on the type alone, so no later object of the row could succeed either.
      if (lLogAdr == 0) break;
      CL_Kel7ObjMitPar* p = Objekt(st.lFirstObject + j - 1);
      // A skipped object still uses up its bit, because the position follows from j: the objects
      // after it keep their places.
      if (p == nullptr || p->GibParAnzahl() == 0) continue;
      CL_Kel7Par* pPar = p->ErmittleParInstanz(lLogAdr);
      if (pPar == nullptr) continue;
      // The bits run on through the bytes: bit 7 of one byte is followed
      // by bit 0 of the next.
      const int32_t lBit = st.lFirstBit + j;
      // With first bit 6 and four objects, the first two get bits 6 and 7 of byte 0 and the others
      // bits 0 and 1 of byte 1.
      uint8_t* puc = st.pucArea + lBit / 8;
      p->SetzeParAdr(lLogAdr, puc);
      pPar->SetParAdr(puc);
      pPar->SetBitnummer(lBit % 8);
    }
  }
  return 0;
}

int32_t CL_Tb6IOBasisContr::SetAbsIOAddr(void*, int32_t) { return kErrNotSupported; }

void CL_Tb6IOBasisContr::Show() {
  printf("CL_Tb6IOBasisContr::Show\n");
  printf("------------------------\n");
  for (int32_t m = 0; m < kModules; ++m)
    printf("GetOutputStartValue(%d) = 0x%x\n", static_cast<int>(m), static_cast<unsigned>(GetOutputStartValue(m)));
  for (int32_t m = 0; m < kModules; ++m)
    printf("GetOutputStopValue(%d) = 0x%x\n", static_cast<int>(m), static_cast<unsigned>(GetOutputStopValue(m)));
  fflush(stdout);
}

namespace tb6_io {

CL_Tb6IOBasisContr* Controller(uint8_t ucTyp) {
  CL_Tb6IOBasisContr** pp = Eintrag(ucTyp);
  return pp != nullptr ? *pp : nullptr;
}

void InitControllers() {
  // Inputs, outputs, input groups, touch-probe input groups, touch-probe
  // inputs, output groups.
  for (uint8_t ucTyp : {0x32, 0x31, 0x2D, 0x2F, 0x30, 0x2E})
    if (CL_Tb6IOBasisContr* p = Controller(ucTyp)) p->Init();
}

}  // namespace tb6_io
