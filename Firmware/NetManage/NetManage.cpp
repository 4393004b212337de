#include "NetManage.h"

#include "Diag.h"
#include "GlobalDebug.h"
#include "NetCalculator.h"
#include "Sercos3.h"

namespace {
constexpr int kDebugComponent = 41;
constexpr int kDebugModule = 1;
}  // namespace

int32_t CL_NetManage::CheckNetworksOverlapping() {
  if (g_pSercos3 == nullptr) return kErrNoSercos3;
  S_NetCalculatorIPAddr feiAddr, feiMask, sercAddr, sercMask, feiNet, sercNet;
  bool bOverlap = false;
  if (CL_NetCalculator::ReadIPAddrFei(&feiAddr) == 0 && CL_NetCalculator::ReadSubnetmaskFei(&feiMask) == 0 &&
      CL_NetCalculator::ReadIPAddrSerc(&sercAddr) == 0 && CL_NetCalculator::ReadSubnetmaskSerc(&sercMask) == 0 &&
      CL_NetCalculator::GetNetID(&feiAddr, &feiMask, &feiNet) == 0 &&
      CL_NetCalculator::GetNetID(&sercAddr, &sercMask, &sercNet) == 0 &&
      CL_NetCalculator::IsNetOverlapping(&feiNet, &feiMask, &sercNet, &sercMask, &bOverlap) != 0)
    bOverlap = false;
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::InsertM(kDebugComponent, kDebugModule, 8, 0x1, __LINE__,
                            "CL_NetManage::CheckNetworksOverlapping(): overlapping=%d;\n", bOverlap ? 1 : 0);
  bool bEnable = !bOverlap;
  const int32_t lWrite = g_pSercos3->WriteNRTChannelEnablePar(&bEnable);
  if (bOverlap && lWrite == 0 && g_pDiag != nullptr)
    g_pDiag->InsertMsg(kDiagIpComDeactivated, g_pSercos3->GibLogAdr(), "ip com.deact.");
  return 0;
}
