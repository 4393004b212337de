#pragma once
// The terminals' I/O objects on channel 0 of the simulated board FPGA,
// on the virtual clock: the bus master, digital terminals at given bus
// addresses, the type controllers the test makes, and the field bus's
// start-up as the registry's task runs it.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "QuorvanePCFpga.h"
#include "QuorvaneTestBoard.h"
#include "SimBoardFpga.h"
#include "Tb6IOBasisContr.h"
#include "TolbusPC.h"
#include "TolbusVq5Dio.h"
#include "VirtualTicker.h"

namespace tb6test {

using namespace quorvanetest;
using K = SimTolbusTerminal::Kind;

class Tb6Fixture : public QuorvaneFixture {
 protected:
  void SetUp() override {
    QuorvaneFixture::SetUp();
    ASSERT_NE(SimBoard(), nullptr);
    m_pChip = m_pSimBoard->chip<SimBoardFpga>("board FPGA");
    ASSERT_NE(m_pChip, nullptr);
    RunWithClock([&] {
      QuorvanePCFpgaCreate();
      m_pMaster = new CL_TolbusPC(S_LogicalAddress{CL_TolbusPC::kModuleType, 0, 0});
    });
    s_vTerminals.clear();
    CL_TolbusVQ5ContrStatic::m_pfnCollect = [](uint32_t ulType, CL_TolbusVQ5** pp, int lMax) {
      int n = 0;
      for (CL_TolbusVQ5* p : s_vTerminals)
        if (p->GibStLogAdr().ulModuleType == ulType && n < lMax) pp[n++] = p;
      return n;
    };
  }
  void TearDown() override {
    InTask([this] {
      m_vContr.clear();
      for (CL_TolbusVQ5* p : s_vTerminals) delete p;
      delete m_pMaster;
      delete g_pQuorvanePCFpga;
    });
    s_vTerminals.clear();
    CL_TolbusVQ5ContrStatic::m_pfnCollect = nullptr;
    g_ulSimTolbusInAddress = g_ulSimTolbusIn = 0;
    g_ulSimTolbusOutAddress = g_ulSimTolbusOverload = g_ulSimTolbusOpenload = 0;
    QuorvaneFixture::TearDown();
  }
  // The simulated terminals of channel 0 (each a digital one, with
  // touch-probe inputs for K::DioTP), and the firmware's terminal at each
  // bus address.
  std::vector<CL_TolbusVq5Dio*> Terminals(const std::vector<int32_t>& vAddr, K eKind = K::Dio) {
    std::vector<SimTolbusTerminal::Settings> vSim;
    for (int32_t a : vAddr)
      if (a < 100) vSim.push_back({0, static_cast<unsigned>(a), eKind, 0x0105});
    m_pChip->tolbus([&](SimTolbus& t) { t.configure(vSim); });
    std::vector<CL_TolbusVq5Dio*> v;
    InTask([&] {
      for (int32_t a : vAddr) {
        auto* p = new CL_TolbusVq5Dio(S_LogicalAddress{static_cast<uint32_t>(eKind), static_cast<uint32_t>(v.size()), 0});
        p->SetObjParent(m_pMaster);
        p->InitAfterSetFatherObject();
        EXPECT_EQ(p->SchreibPar(CL_TolbusVQ5::par(CL_TolbusVQ5::kParBusAddr), &a), 0);
        s_vTerminals.push_back(p);
        v.push_back(p);
      }
    });
    return v;
  }
  template <class C>
  C* Contr(int32_t lAnzahl, int32_t lTyp, int32_t lParIdMax) {
    C* p = nullptr;
    InTask([&] { p = new C(lAnzahl, lTyp, lParIdMax); });
    m_vContr.emplace_back(p);
    return p;
  }
  static void Parent(CL_Kel7ParZugriffe* pChild, CL_Kel7ParZugriffe* pParent) {
    pChild->SetObjParent(pParent);
    pParent->SetObjChildren(pChild);
  }
  // The field bus's start-up, as the registry's task runs it.
  void StartUp() {
    InTask(
        [] {
          VirtualTicker ticker(1);
          CL_TolbusPCContr::InitAfterSetParFirst();
        },
        220);
  }
  void Cycles() {
    RunWithClock([] { taskDelay(8); });
  }
  // A parameter read through its controller, as a client reads it by
  // logical address.
  template <class V>
  V Read(CL_Tb6IOBasisContr* p, int32_t lLogAdr) {
    V v{};
    InTask([&] { EXPECT_EQ(p->LesePar(lLogAdr, &v), 0) << std::hex << lLogAdr; });
    return v;
  }
  template <class V>
  int32_t Write(CL_Tb6IOBasisContr* p, int32_t lLogAdr, V v) {
    int32_t r = 0;
    InTask([&] { r = p->SchreibPar(lLogAdr, &v); });
    return r;
  }
  std::vector<std::string> Messages() {
    std::vector<std::string> v;
    InTask([&] {
      for (const S_DiagMessage& m : TakeMessages())
        v.push_back(std::to_string(m.lCode) + ":" + std::to_string(CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(m.stSource)) + ":" + m.acText);
    });
    return v;
  }

  static inline std::vector<CL_TolbusVQ5*> s_vTerminals;
  SimBoardFpga* m_pChip = nullptr;
  CL_TolbusPC* m_pMaster = nullptr;
  std::vector<std::unique_ptr<CL_Tb6IOBasisContr>> m_vContr;
};

}  // namespace tb6test
