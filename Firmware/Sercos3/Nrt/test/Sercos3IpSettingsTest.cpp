// The master's IP channel settings over a configured channel: NetID and
// the mask, the overlap with the Ethernet port, the address ranges, the
// enable flag, the MTU and the show.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include <arpa/inet.h>

#include "NetManage.h"
#include "NrtChannelFixture.h"
#include "SysSocket.h"
#include "ipcomNet.h"
#include "muxLib.h"

namespace {

using Strings = std::vector<std::string>;

class IpSettings : public NrtChannel {
 protected:
  static void SetFei(uint32_t addr, uint32_t mask) { host::netIfSetTable("fei0", &addr, &mask); }
  std::string Text(const char* pcFrom) { return pcFrom; }
};

TEST_F(IpSettings, InvalidNetIDsAreReportedAndNotStored) {
  InTask([&] {
    const struct {
      const char* pcNetID;
      const char* pcMask;
      const char* pcDiag;
    } aCases[] = {{"0.0.0.0", "255.255.252.0", "152:NetID"},
                  {"172.20.0.5", "255.255.252.0", "152:NetID"},
                  {"172.20.0", "255.255.252.0", "152:NetID"},
                  // The diagnosis keeps 14 characters of an extended text.
                  {"172.30.0.0", "255.255.x", "152:MasterSubnetma"}};
    for (const auto& c : aCases) {
      std::snprintf(m_pMaster->m_szMasterSubnetmask, 16, "%s", c.pcMask);
      EXPECT_EQ(m_pMaster->WriteNetIDPar(const_cast<char*>(c.pcNetID)), 0);
      EXPECT_EQ(Text(m_pMaster->m_szNetID), "172.20.0.0") << c.pcNetID;
      EXPECT_EQ(Messages(), Strings{c.pcDiag}) << c.pcNetID;
    }
    std::snprintf(m_pMaster->m_szMasterSubnetmask, 16, "255.255.252.0");
    EXPECT_EQ(m_pMaster->WriteNetIDPar(nullptr), 0);
    // Through the parameter, as a client writes it.
    const int lPar = static_cast<int>((static_cast<uint32_t>(m_pMaster->GibLogAdr()) & 0xFF000000u) | 0xD8);
    char ac[16] = "172.30.4.0";
    m_pMaster->SchreibPar(lPar, ac);
    EXPECT_EQ(Text(m_pMaster->m_szNetID), "172.30.4.0");
    std::snprintf(ac, sizeof ac, "0.0.0.0");
    m_pMaster->SchreibPar(lPar, ac);
    EXPECT_EQ(Text(m_pMaster->m_szNetID), "172.30.4.0");
    EXPECT_EQ(Messages(), Strings{"152:NetID"});
    char acOut[16];
    EXPECT_EQ(m_pMaster->GetNetID(acOut), 0);
    EXPECT_STREQ(acOut, "172.30.4.0");
    EXPECT_EQ(m_pMaster->GetMasterSubnetmask(nullptr), -1);
  });
}

TEST_F(IpSettings, ABusNetworkOverlappingTheEthernetPortMovesOrSwitchesOff) {
  InTask([&] {
    SetFei(0xAC14010A, 0xFFFFFC00);  // 172.20.1.10/22
    EXPECT_EQ(m_pMaster->CalcIdentificationParams(), 0);
    EXPECT_EQ(Text(m_pMaster->m_szNetID), "172.21.0.0");
    EXPECT_EQ(Text(m_pMaster->m_szMasterIPAddress), "172.21.0.1");
    EXPECT_EQ(Messages(), Strings{"328:corrected"});
    EXPECT_EQ(Serc0().addr, 0xAC150001u);
    EXPECT_TRUE(Serc0().up);
    EXPECT_EQ(Text(m_pMaster->m_szIPAddressRangeDynamic), "172.21.0.2-172.21.3.240");

    SetFei(0xAC140105, 0xFFFE0000);  // 172.20.1.5/15: both candidates overlap
    EXPECT_EQ(m_pMaster->CalcIdentificationParams(), 0);
    EXPECT_EQ(Messages(), Strings{"328:ip com.deact."});
    EXPECT_EQ(m_pMaster->m_bNRTChannelEnable, 0);
    EXPECT_FALSE(Serc0().up);
  });
}

// A new Ethernet address (the network settings' check after each change)
// over the bus's network switches the channel off with the diagnosis; one
// clear of it switches it on again without one.
TEST_F(IpSettings, TheEthernetSettingsSwitchTheChannelOffWhileTheNetworksOverlap) {
  InTask([&] {
    SetFei(0xAC140105, 0xFFFF0000);  // 172.20.1.5/16 over 172.20.0.0/22
    EXPECT_EQ(CL_NetManage::CheckNetworksOverlapping(), 0);
    EXPECT_EQ(m_pMaster->m_bNRTChannelEnable, 0);
    EXPECT_FALSE(Serc0().up);
    EXPECT_EQ(Messages(), Strings{"328:ip com.deact."});
    SetFei(0x0A00000A, 0xFFFFFF00);  // 10.0.0.10/24
    EXPECT_EQ(CL_NetManage::CheckNetworksOverlapping(), 0);
    EXPECT_EQ(m_pMaster->m_bNRTChannelEnable, 1);
    EXPECT_TRUE(Serc0().up);
    EXPECT_TRUE(Messages().empty());
  });
}

TEST_F(IpSettings, StaticAndDynamicRangesSplitTheHostIndexes) {
  InTask([&] {
    const struct {
      uint16_t uwStatic;
      const char* pcStatic;
      const char* pcDynamic;
    } aCases[] = {{0, "no static adresses", "172.20.0.2-172.20.3.240"},
                  {5, "172.20.0.2-172.20.0.6", "172.20.0.7-172.20.3.240"},
                  {1006, "172.20.0.2-172.20.3.239", "172.20.3.240-172.20.3.240"},
                  {1007, "172.20.0.2-172.20.3.240", "no dynamic addresses"}};
    for (const auto& c : aCases) {
      m_pMaster->m_uwStaticAddressCount = c.uwStatic;
      EXPECT_EQ(m_pMaster->CalcIdentificationParams(), 0);
      EXPECT_EQ(Text(m_pMaster->m_szIPAddressRangeStatic), c.pcStatic) << c.uwStatic;
      EXPECT_EQ(Text(m_pMaster->m_szIPAddressRangeDynamic), c.pcDynamic) << c.uwStatic;
    }
    EXPECT_TRUE(Messages().empty());
    std::snprintf(m_pMaster->m_szNetID, 16, "x");
    EXPECT_EQ(m_pMaster->CalcIdentificationParams(), -103);
    EXPECT_EQ(Messages(), Strings{"152:NetID"});
  });
}

TEST_F(IpSettings, TheEnableFlagBringsSerc0UpAndDown) {
  InTask([&] {
    uint8_t uc = 0;
    g_bSercos3NrtStarted = false;
    EXPECT_EQ(m_pMaster->WriteNRTChannelEnablePar(&uc), 0);
    EXPECT_EQ(m_pMaster->m_bNRTChannelEnable, 1);  // nothing stored before the driver started
    g_bSercos3NrtStarted = true;
    EXPECT_EQ(s3WriteNRTChannelEnablePar(false), 0);
    EXPECT_EQ(m_pMaster->m_bNRTChannelEnable, 0);
    EXPECT_FALSE(Serc0().up);
    EXPECT_EQ(s3WriteNRTChannelEnablePar(true), 0);
    EXPECT_TRUE(Serc0().up);
    // The interface refuses: nothing stored.
    host::ipIfDetachEnd(End());
    EXPECT_EQ(s3WriteNRTChannelEnablePar(false), -488);
    EXPECT_EQ(m_pMaster->m_bNRTChannelEnable, 1);
  });
}

TEST_F(IpSettings, TheChannelMtuIsSetOnSerc0) {
  InTask([&] {
    EXPECT_EQ(s3SetNRTChannelMTUPar(1500), 0);
    EXPECT_EQ(m_pMaster->m_uwNRTChannelMTU, 1500);
    uint16_t uw = 0;
    EXPECT_EQ(Sercos3NrtEndGetMTU(&uw), 0);
    EXPECT_EQ(uw, 1500);
    EXPECT_EQ(Serc0().mtu, 1500);
    EXPECT_EQ(m_pMaster->SetNRTChannelMTU(1501), -6211);
    EXPECT_EQ(m_pMaster->m_uwNRTChannelMTU, 1500);
    // Below what the run-up's timing takes: refused, the interface keeps its MTU.
    EXPECT_EQ(s3SetNRTChannelMTUPar(45), -103);
    EXPECT_EQ(m_pMaster->m_uwNRTChannelMTU, 1500);
    EXPECT_EQ(Serc0().mtu, 1500);
    EXPECT_EQ(s3SetNRTChannelMTUPar(46), 0);
    EXPECT_EQ(m_pMaster->m_uwNRTChannelMTU, 46);
    EXPECT_EQ(m_pMaster->SetSlavesMTU(1500), 0);
  });
}

TEST_F(IpSettings, TheShowPrintsOneLinePerSetting) {
  InTask([&] {
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(s3ShowIPParams(), 0);
    const std::string s = ::testing::internal::GetCapturedStdout();
    const std::string rule(50, '=');
    EXPECT_EQ(s, rule + "\nStaticAddressCount=0;\nNetID=\"172.20.0.0\";\nMasterIPAddress=\"172.20.0.1\";\n"
                        "MasterSubnetmask=\"255.255.252.0\";\nIPAddressRangeStatic=\"no static adresses\";\n"
                        "IPAddressRangeDynamic=\"172.20.0.2-172.20.3.240\";\n" +
                     rule + "\n");
    CL_Sercos3* p = g_pSercos3;
    g_pSercos3 = nullptr;
    EXPECT_EQ(s3ShowIPParams(), -1);
    EXPECT_EQ(s3WriteNRTChannelEnablePar(true), -2);
    EXPECT_EQ(s3SetNRTChannelMTUPar(576), -2);
    g_pSercos3 = p;
  });
}

TEST_F(IpSettings, FirmwareSocketsStayOutOfTheBusNetwork) {
  EXPECT_EQ(host::ipSocketRefusal(0xAC140405, false), 0);
  EXPECT_EQ(host::ipSocketRefusal(0x7F000001, true), 0);
  InTask([] {
    RTS_RESULT r = ERR_FAILED;
    RTS_HANDLE h = SysSockCreate(SOCKET_AF_INET, SOCKET_DGRAM, 0, &r);
    ASSERT_EQ(r, ERR_OK);
    auto addr = [](uint32_t ul) {
      SOCKADDRESS sa{};
      sa.sin_family = SOCKET_AF_INET;
      sa.sin_port = htons(5000);
      sa.sin_addr.ulAddr = htonl(ul);
      return sa;
    };
    // The layer refuses before any host call: the task's error number is
    // the layer's own.
    errnoSet(0);
    SOCKADDRESS sa = addr(0xAC140001);  // serc0's address
    EXPECT_EQ(SysSockBind(h, &sa, sizeof sa), ERR_FAILED);
    EXPECT_EQ(errnoGet(), EADDRNOTAVAIL);
    errnoSet(0);
    sa = addr(0xAC140305);  // a host of the bus network
    char ac[4] = {1, 2, 3, 4};
    EXPECT_EQ(SysSockSendTo(h, ac, sizeof ac, 0, &sa, sizeof sa, &r), 0);
    EXPECT_EQ(r, ERR_FAILED);
    EXPECT_EQ(errnoGet(), ENETUNREACH);
    errnoSet(0);
    EXPECT_EQ(SysSockConnect(h, &sa, sizeof sa), ERR_FAILED);
    EXPECT_EQ(errnoGet(), ENETUNREACH);
    SysSockClose(h);
  });
}

}  // namespace
