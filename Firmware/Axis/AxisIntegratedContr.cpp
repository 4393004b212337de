// The type containers of the integrated drives' axes: each collects the
// axes its device component's driver instances made, by their instance
// numbers, and walks them in its cycle.
#include <algorithm>
#include <cstdio>

#include "Axis.h"
#include "AxisDx9Contr.h"
#include "AxisKMR48Contr.h"
#include "GlobalDebug.h"
// Last: the runtime's names.
#include "Vez2.h"

CL_AxisKMR48Contr* g_pAxisKMR48Contr = nullptr;
CL_AxisDx9Contr* g_pAxisDx9Contr = nullptr;

namespace {

// Construction after the base: the global reference, the type's name and
// the axes of driver instances 0 to count - 1.
template <class C>
void Collect(C* pContr, C*& rpGlobal, const char* pcTypeName) {
  rpGlobal = pContr;
  pContr->SchreibName(pContr->GibLogAdr(), pcTypeName);
  ICM* pCM = CL_Vez2::GetIComponentManagerRef();
  if (pCM == nullptr) return;
  for (int i = 0; i < pContr->GibMaxAnzahl(); i++) {
    auto* pAxis = dynamic_cast<CL_Axis*>(CL_Vez2::GetDriverInstanceObject(pCM, C::kComponentClass, i));
    if (pAxis == nullptr) continue;
    pAxis->SetNameContr(pContr);
    pContr->AddObjekt(pAxis, static_cast<unsigned int>(pAxis->GibLogAdr()));
  }
}

int32_t CountOf(int lCount, int32_t lMax) { return std::clamp<int32_t>(lCount, 0, lMax); }

// fn(axis) for every axis in slots 0 to count - 1.
template <class F>
void ForEachAxis(const CL_AxisContr* pContr, F fn) {
  for (int32_t i = 0; i < pContr->GibMaxAnzahl(); i++)
    if (auto* pAxis = dynamic_cast<CL_Axis*>(pContr->ErmittleInstanzVonIndexOT(i))) fn(pAxis);
}

int32_t InitEveryAxis(const CL_AxisContr* pContr) {
  int32_t lResult = 0;
  ForEachAxis(pContr, [&](CL_Axis* pAxis) {
    const int32_t l = pAxis->InitAfterNewObject();
    if (lResult == 0) lResult = l;
  });
  return lResult;
}

void CycleEveryAxis(const CL_AxisContr* pContr) {
  ForEachAxis(pContr, [](CL_Axis* pAxis) { pAxis->Cycle(); });
}

// The axes of slots 0 to the last one used go with the container.
template <class C>
void Release(C* pContr, C*& rpGlobal) {
  for (int32_t i = 0; i <= pContr->GibLetzteObjIndex(); i++)
    if (pContr->ErmittleInstanzVonIndexOT(i) != nullptr) pContr->DelObjekt(i);
  if (rpGlobal == pContr) rpGlobal = nullptr;
}

void ShowCount(int lSubmodule, const char* pcFormat, int32_t lCount) {
  CL_GlobalDebug::InsertM(CL_Axis::kDebugComponent, lSubmodule, 8, static_cast<int>(0x80000000u), __LINE__, pcFormat,
                          static_cast<int>(lCount));
}

template <class C>
int ShowContainer(C* pContr, const char* pcMissing) {
  if (pContr == nullptr)
    std::printf("%s\n", pcMissing);
  else
    pContr->Show();
  return 0;
}

}  // namespace

CL_AxisKMR48Contr::CL_AxisKMR48Contr(int lCount)
    : CL_AxisContr(kTypeLogAdrKMR, CountOf(lCount, kMaxCount), kSelectionMaskKMR) {
  Collect(this, g_pAxisKMR48Contr, "KMR48");
}

CL_AxisKMR48Contr::~CL_AxisKMR48Contr() { Release(this, g_pAxisKMR48Contr); }

int32_t CL_AxisKMR48Contr::InitAfterNewObject() { return InitEveryAxis(this); }

void CL_AxisKMR48Contr::Cycle() { CycleEveryAxis(this); }

void CL_AxisKMR48Contr::Show() { ShowCount(23, "Number of KMR48: %d\n", m_lMaxAnzahl); }

CL_AxisDx9Contr::CL_AxisDx9Contr(int lCount)
    : CL_AxisContr(kTypeLogAdrDxS, CountOf(lCount, kMaxCount), kSelectionMaskDxS) {
  Collect(this, g_pAxisDx9Contr, "TVR48DxS");
}

CL_AxisDx9Contr::~CL_AxisDx9Contr() { Release(this, g_pAxisDx9Contr); }

int32_t CL_AxisDx9Contr::InitAfterNewObject() { return InitEveryAxis(this); }

void CL_AxisDx9Contr::Cycle() { CycleEveryAxis(this); }

void CL_AxisDx9Contr::Show() { ShowCount(20, "Number of DX9: %d\n", m_lMaxAnzahl); }

int ShowAxisKMR48(void) { return ShowContainer(g_pAxisKMR48Contr, "No g_pAxisKMR48Contr!"); }

int ShowAxisDx9(void) { return ShowContainer(g_pAxisDx9Contr, "No g_pAxisDx9Contr!"); }
