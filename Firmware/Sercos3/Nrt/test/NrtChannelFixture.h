#pragma once
// A type-0 board with the master object, its core brought up and the IP
// channel's driver registered first, so that the bring-up configures the
// channel and attaches serc0 as the controller does. The Ethernet port
// fei0 has the hardware address 00:11:22:33:44:FF; both bus links are up.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Diag.h"
#include "DiagMessage.h"
#include "QSMDFixture.h"
#include "Sercos3.h"
#include "Sercos3App.h"
#include "Sercos3BringUp.h"
#include "Sercos3Nrt.h"
#include "SimSercos3Core.h"
#include "ipcomNet.h"
#include "msgQLib.h"
#include "muxLib.h"
#include "sysOrim.h"
#include "taskLib.h"

// The board, the master object and the registered driver, before any
// bring-up.
class NrtBoard : public QsmdBoard {
 protected:
  static constexpr uint8_t kFeiMac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0xFF};
  static constexpr uint8_t kChannelMac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x00};

  void SetUp() override {
    QsmdBoard::SetUp();
    m_lSavedBase = g_iOrimDevBaseAddr1;
    m_lSavedFind = g_iOrimPciFindDeviceMx03;
    g_iOrimDevBaseAddr1 = static_cast<int32_t>(m_bar1);
    g_iOrimPciFindDeviceMx03 = 0;
    host::vxbReset();
    host::muxReset();
    host::netIfSetMac("fei0", kFeiMac);
    InTask([&] {
      CL_Diag::Create();
      m_pMaster = std::make_unique<CL_Sercos3>(S_LogicalAddress{0x8086, 0, 0});
      Sercos3NrtRegister();
    });
    ASSERT_NE(g_pSercos3NrtDrvCtrl, nullptr);
  }
  void TearDown() override {
    InTask([&] {
      core().write32(SimSercos3Core::kTimerControl, 0);
      if (g_pSercos3NrtDev != nullptr && g_pSercos3NrtDrvCtrl != nullptr)
        Sercos3NrtInstUnlink(g_pSercos3NrtDev, nullptr);
      m_pMaster.reset();
      delete g_pDiag;
    });
    host::vxbReset();
    host::muxReset();
    g_iOrimDevBaseAddr1 = m_lSavedBase;
    g_iOrimPciFindDeviceMx03 = m_lSavedFind;
    QsmdBoard::TearDown();
  }

  static END_OBJ* End() { return &g_pSercos3NrtDrvCtrl->Sercos3NrtEndObj; }

  // The diagnosis messages queued since the last call, as "code:text".
  static std::vector<std::string> Messages() {
    std::vector<std::string> v;
    S_DiagMessage st;
    if (g_pDiag == nullptr) return v;
    while (msgQReceive(g_pDiag->GetMsgQueue(), reinterpret_cast<char*>(&st), sizeof st, NO_WAIT) ==
           static_cast<ssize_t>(sizeof st))
      v.push_back(std::to_string(st.lCode) + ":" + st.acText);
    return v;
  }

  static host::IpIf Serc0() {
    for (const host::IpIf& i : host::ipIfList())
      if (i.name == "serc0") return i;
    ADD_FAILURE() << "serc0 is not attached";
    return {};
  }

  // Frames.
  static std::vector<uint8_t> Eth(const uint8_t* dst, const uint8_t* src, uint16_t type,
                                  const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> f(dst, dst + 6);
    f.insert(f.end(), src, src + 6);
    f.push_back(static_cast<uint8_t>(type >> 8));
    f.push_back(static_cast<uint8_t>(type));
    f.insert(f.end(), payload.begin(), payload.end());
    return f;
  }
  static std::vector<uint8_t> WithFcs(std::vector<uint8_t> f) {
    SimSercos3Core::appendFcs(f);
    return f;
  }
  static std::vector<uint8_t> ArpRequest(const uint8_t* srcMac, uint32_t srcIp, uint32_t targetIp) {
    static const uint8_t kBroadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    std::vector<uint8_t> p = {0, 1, 8, 0, 6, 4, 0, 1};
    p.insert(p.end(), srcMac, srcMac + 6);
    Put32(p, srcIp);
    p.insert(p.end(), 6, 0);
    Put32(p, targetIp);
    return Eth(kBroadcast, srcMac, 0x0806, p);
  }
  static std::vector<uint8_t> EchoRequest(const uint8_t* dstMac, const uint8_t* srcMac, uint32_t srcIp,
                                          uint32_t dstIp, uint16_t seq) {
    std::vector<uint8_t> ip = {0x45, 0, 0, 0, 0, 1, 0, 0, 64, 1, 0, 0};
    Put32(ip, srcIp);
    Put32(ip, dstIp);
    std::vector<uint8_t> icmp = {8, 0, 0, 0, 0x12, 0x34, static_cast<uint8_t>(seq >> 8), static_cast<uint8_t>(seq)};
    for (int i = 0; i < 32; ++i) icmp.push_back(static_cast<uint8_t>(i));
    const uint16_t s = Checksum(icmp);
    icmp[2] = static_cast<uint8_t>(s >> 8), icmp[3] = static_cast<uint8_t>(s);
    const size_t total = ip.size() + icmp.size();
    ip[2] = static_cast<uint8_t>(total >> 8), ip[3] = static_cast<uint8_t>(total);
    const uint16_t h = Checksum(ip);
    ip[10] = static_cast<uint8_t>(h >> 8), ip[11] = static_cast<uint8_t>(h);
    ip.insert(ip.end(), icmp.begin(), icmp.end());
    return Eth(dstMac, srcMac, 0x0800, ip);
  }
  static void Put32(std::vector<uint8_t>& v, uint32_t x) {
    for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<uint8_t>(x >> s));
  }
  static uint16_t Checksum(const std::vector<uint8_t>& v) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < v.size(); i += 2) sum += static_cast<uint32_t>(v[i] << 8 | v[i + 1]);
    if (v.size() & 1) sum += static_cast<uint32_t>(v.back() << 8);
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
  }
  // An interrupt of the channel; its jobs have run when it returns (the
  // network task has the higher priority).
  void Interrupt() {
    InTask([] { Sercos3NrtEndInt(g_pSercos3NrtDrvCtrl); });
  }

  // A cycle of 1 ms whose IP window opens port 1 at 0.5 ms; port 2 has
  // none and sends at once. Without time passing port 1 stays busy.
  void Port1Busy() {
    const RegWindow r = core();
    InTask([&] {
      for (uint32_t i = 0; i < 32; ++i) r.write32(SimSercos3Core::kEvents + 4 * i, 0);
      r.write32(SimSercos3Core::kEvents + 0, 0u | 63u << 26);
      r.write32(SimSercos3Core::kEvents + 4, 999900u | 62u << 26);
      r.write32(SimSercos3Core::kEvents + 8, 500000u | 16u << 26);
      r.write32(SimSercos3Core::kEvents + 12, 900000u | 17u << 26);
      r.write32(SimSercos3Core::kPortControl,
                (r.read32(SimSercos3Core::kPortControl) & 0xFFFF) | SimSercos3Core::kPcDescriptorUnit);
      r.write32(SimSercos3Core::kTimerControl, SimSercos3Core::kTcRun);
      host::vclockAdvance(1);
    });
  }

  std::unique_ptr<CL_Sercos3> m_pMaster;
  int32_t m_lSavedBase = 0;
  int32_t m_lSavedFind = 0;
};

// ... with both bus links up and the core brought up by the master,
// which configures the channel and attaches serc0 as the controller does.
class NrtChannel : public NrtBoard {
 protected:
  void SetUp() override {
    NrtBoard::SetUp();
    m_core->setLink(1, true);
    m_core->setLink(2, true);
    ASSERT_EQ(BringUp(), 0);
    ASSERT_TRUE(g_bSercos3NrtStarted);
    Messages();
  }
  int32_t BringUp() { return Sercos3BringUpOnVirtualClock(m_pMaster.get()); }
};
