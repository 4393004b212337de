/*
 * Names the encoder connectors, prints them for the shell and runs the type controllers that hold
 * them. A controller enters itself in its global pointer when built, and the shell functions at
 * the end reach it only through that pointer. Its passes run up to and including the last index
 * and skip slots where Object() gives null, which are empty or hold another class.
 */
#include "TolbusVQ5Enc1X.h"

#include <cstdio>
#include <new>

#include "Kel7Identifizierbar.h"
#include "Kel7StringPar.h"

CL_TolbusVQ5Enc1X2Contr* g_pTolbusVQ5Enc1X2Contr = nullptr;
CL_TolbusVQ5Enc1X3Contr* g_pTolbusVQ5Enc1X3Contr = nullptr;
CL_TolbusVQ5Enc1X4Contr* g_pTolbusVQ5Enc1X4Contr = nullptr;

CL_TolbusVQ5Enc1X::CL_TolbusVQ5Enc1X(S_LogicalAddress stLogAdr, int32_t lConNumber)
    : CL_Kel7ObjMitPar(stLogAdr, kParAnzahl), m_lEnc1ConNumber(lConNumber) {}

void CL_TolbusVQ5Enc1X::RegisterName(uint32_t ulTypeByte) {
  // The type byte goes on top and the parameter number at the bottom: 0x73 with 0xAD gives
  // 0x730000AD.
  const auto lLogAdr = static_cast<int32_t>(ulTypeByte << 24 | static_cast<uint32_t>(kParName));
  Neu(new (std::nothrow) CL_Kel7StringPar(kNameSize, lLogAdr, "ED", "Name", this, const_cast<char*>(GibName()),
                                          nullptr, nullptr, nullptr, nullptr));
}

void CL_TolbusVQ5Enc1X::Show() {
  printf("CL_TolbusVQ5Enc1X::Show\n");
  printf("----------------------\n");
  printf("LogAdr           =%x %s\n", static_cast<unsigned>(GibLogAdr()), GibName());
  CL_Kel7ParZugriffe* p = GetParent();
  printf("GetParent()      =%x\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)));
  if (p != nullptr) printf("Parent LogAdr    =%x %s\n", static_cast<unsigned>(p->GibLogAdr()), p->GibName());
  printf("m_lEnc1ConNumber =%d\n", static_cast<int>(m_lEnc1ConNumber));
  fflush(stdout);
}

template <uint32_t ModuleType>
void TC_TolbusVQ5Enc1Xn<ModuleType>::Show() {
  CL_TolbusVQ5Enc1X::Show();
  // Type 0x8073 has connector number 0x73 - 0x72 = 1 and prints as X2.
  printf("CL_TolbusVQ5Enc1X%u::Show\n", static_cast<unsigned>(kConNumber + 1));
  ShowParTab(1, kParAnzahl);
  ShowProperties(GibLogAdr());
  fflush(stdout);
}

// Show() is defined only in this source, so a further module type needs its own instantiation here
// to link.
template class TC_TolbusVQ5Enc1Xn<0x8073>;
template class TC_TolbusVQ5Enc1Xn<0x8074>;
template class TC_TolbusVQ5Enc1Xn<0x8075>;

template <class X>
TC_TolbusVQ5Enc1XContr<X>::TC_TolbusVQ5Enc1XContr(int32_t lMaxAnzahl, TC_TolbusVQ5Enc1XContr** ppGlobal)
    : CL_ObjVerwIdContr(X::kTyp, lMaxAnzahl), m_ppGlobal(ppGlobal) {
  if (m_ppGlobal != nullptr) *m_ppGlobal = this;
}

template <class X>
TC_TolbusVQ5Enc1XContr<X>::~TC_TolbusVQ5Enc1XContr() {
  // The controller owns its objects; for a skipped slot the delete of null does nothing.
  for (int i = 0; i <= GibLetzteObjIndex(); ++i) delete Object(i);
  // A controller built later may have taken over the global, and its entry must survive this
  // destructor.
  if (m_ppGlobal != nullptr && *m_ppGlobal == this) *m_ppGlobal = nullptr;
}

template <class X>
int32_t TC_TolbusVQ5Enc1XContr<X>::InitAfterNewObject() {
  int32_t lFirst = 0;
  for (int i = 0; i <= GibLetzteObjIndex(); ++i) {
    X* p = Object(i);
    const int32_t l = p != nullptr ? p->InitAfterNewObject() : 0;
    // A failure does not end the pass: answers 0, -3 and 5 still initialise three objects and
    // return -3.
    if (lFirst == 0) lFirst = l;
  }
  return lFirst;
}

template <class X>
void TC_TolbusVQ5Enc1XContr<X>::Cycle() {
  for (int i = 0; i <= GibLetzteObjIndex(); ++i)
    if (X* p = Object(i)) p->Cycle();
}

template <class X>
void TC_TolbusVQ5Enc1XContr<X>::ResetDiag() {
  for (int i = 0; i <= GibLetzteObjIndex(); ++i)
    if (X* p = Object(i)) p->ResetDiag();
}

template <class X>
void TC_TolbusVQ5Enc1XContr<X>::Show() {
  for (int i = 0; i <= GibLetzteObjIndex(); ++i)
    if (X* p = Object(i)) p->Show();
}

template class TC_TolbusVQ5Enc1XContr<CL_TolbusVQ5Enc1X2>;
template class TC_TolbusVQ5Enc1XContr<CL_TolbusVQ5Enc1X3>;
template class TC_TolbusVQ5Enc1XContr<CL_TolbusVQ5Enc1X4>;

namespace {

template <class C>
int ShowContr(C* p, const char* pcName) {
  // The global is null before a controller is built and after its destructor has cleared it.
  if (p == nullptr) {
    printf("No %s!\n", pcName);
    fflush(stdout);
    return -1;
  }
  p->Show();
  return 0;
}

}  // namespace

extern "C" {
int ShowTolbusVQ5Enc1X2(void) { return ShowContr(g_pTolbusVQ5Enc1X2Contr, "g_pTolbusVQ5Enc1X2Contr"); }
int ShowTolbusVQ5Enc1X3(void) { return ShowContr(g_pTolbusVQ5Enc1X3Contr, "g_pTolbusVQ5Enc1X3Contr"); }
int ShowTolbusVQ5Enc1X4(void) { return ShowContr(g_pTolbusVQ5Enc1X4Contr, "g_pTolbusVQ5Enc1X4Contr"); }
}
