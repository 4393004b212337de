// The UDP block driver with the router on loopback: what it receives from
// other nodes and what it sends them.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "CmpBlkDrvUdp.h"
#include "UdpTestEnv.h"
#include "muxLib.h"

using namespace udptest;

namespace {

// The driver's broadcast reaches another node on the network, but not the
// driver itself; what another node sends reaches the router with that
// node's network address.
TEST(BlkDrvUdpBench, OwnBroadcastsDroppedOtherNodesTaken) {
  InTask([] {
    Bench b;
    const int own = b.PortIndex();
    ASSERT_GE(own, 0);
    EXPECT_EQ(LoopbackNode(kLoopback, own), b.NodeAddress());
    EXPECT_TRUE(Logged("Network interface: <ipaddress>127.0.0.1</ipaddress> <subnetmask>255.0.0.0</subnetmask>"));
    const int other = FreePeerIndex(own);
    ASSERT_GE(other, 0);
    Peer peer(kLoopback, other);
    ASSERT_TRUE(peer.Bound());

    Bytes pkg = Package({}, b.NodeAddress(), kTestProtocol, {1, 2, 3});
    NETWORKADDRESS all;
    memset(&all, 0, sizeof(all));
    PROTOCOL_DATA_UNIT pdu = {pkg.data(), static_cast<RTS_UI32>(pkg.size())};
    EXPECT_EQ(ERR_OK, BdSend(reinterpret_cast<RTS_HANDLE>(0), all, pdu));
    Bytes got;
    int port = 0;
    ASSERT_TRUE(peer.Recv(&got, 2000, &port));
    EXPECT_EQ(pkg, got);
    EXPECT_EQ(1740 + own, port);
    UdpReceiveBlocks();
    EXPECT_TRUE(world().received.empty());  // its own broadcast came back and was dropped

    peer.SendTo(own, Package(b.NodeAddress(), peer.Node(), kTestProtocol, {4, 5}));
    UdpReceiveBlocks();
    ASSERT_EQ(1u, world().received.size());
    EXPECT_EQ((Bytes{4, 5}), world().received[0].payload);
    EXPECT_EQ(peer.Node(), world().received[0].sender);
    EXPECT_EQ(static_cast<RTS_UI8>(other), peer.Node()[0]);  // the port index above the host part
  });
}

// A unicast goes to the node's IP address and port; an address of the
// wrong length is refused.
TEST(BlkDrvUdpBench, UnicastToTheNodesPort) {
  InTask([] {
    Bench b;
    const int own = b.PortIndex();
    ASSERT_GE(own, 0);
    Peer peer(0x7F000005, 2);
    ASSERT_TRUE(peer.Bound());
    Bytes pkg = {9, 8, 7};
    NETWORKADDRESS to;
    UdpNetworkAddress(0x7F000005, 24, 2, &to);
    PROTOCOL_DATA_UNIT pdu = {pkg.data(), 3};
    EXPECT_EQ(ERR_OK, BdSend(reinterpret_cast<RTS_HANDLE>(0), to, pdu));
    Bytes got;
    ASSERT_TRUE(peer.Recv(&got, 2000));
    EXPECT_EQ(pkg, got);
    to.nLength = 3;
    EXPECT_EQ(ERR_PARAMETER, BdSend(reinterpret_cast<RTS_HANDLE>(0), to, pdu));
  });
}

// Without its task the driver is served by the communication cycle, which
// also rescans the board's interfaces every 5 s: an address that goes is
// unregistered, a new one registered.
TEST(BlkDrvUdpBench, CommunicationCycleServesAndRescans) {
  struct Fei0 {
    ~Fei0() { host::netIfSetAddress("fei0", "127.0.0.1", "255.0.0.0"); }
  } restore;
  InTask([] {
    Bench b;
    b.StartComm();  // no task can be made here
    EXPECT_TRUE(Logged("Blockdriver UDP: Could not create the communication thread. Running in singletasking mode"));
    b.CommCycle();
    const int own = b.PortIndex();
    ASSERT_GE(own, 0);
    Peer peer(0x7F000009, 1);
    ASSERT_TRUE(peer.Bound());
    peer.SendTo(own, Package(b.NodeAddress(), peer.Node(), kTestProtocol, {1}));
    b.CommCycle();
    EXPECT_EQ(1u, world().received.size());

    ASSERT_TRUE(host::netIfSetAddress("fei0", "127.0.0.5", "255.0.0.0"));
    b.AdvanceMs(4000);
    b.CommCycle();
    EXPECT_EQ(own, b.PortIndex());  // not rescanned yet
    b.AdvanceMs(1100);
    b.CommCycle();
    EXPECT_EQ(-1, b.PortIndex());
    EXPECT_TRUE(Logged("Network interface: <ipaddress>127.0.0.5</ipaddress> <subnetmask>255.0.0.0</subnetmask>"));
    int n = 0;
    for (const auto& d : s_uddDevices) {
      if (d.ulIpAddress == 0) continue;
      n++;
      EXPECT_EQ(0x7F000005u, d.ulIpAddress);
      EXPECT_NE(RTS_INVALID_HANDLE, d.hInterface);
      EXPECT_NE(RTS_INVALID_HANDLE, d.hBroadcastSocket);  // no longer the loopback device
    }
    EXPECT_EQ(1, n);
  });
}

// A point-to-point link as the only interface brings the loopback device
// in beside it; the link's broadcasts go to its peer. When the link goes,
// the loopback device goes with it and the board's address comes back.
TEST(BlkDrvUdpBench, PointToPointLinkWithTheLoopbackDevice) {
  struct Fei0 {
    ~Fei0() { host::netIfSetAddress("fei0", "127.0.0.1", "255.0.0.0"); }
  } restore;
  ASSERT_TRUE(host::netIfSetAddress("fei0", "127.0.0.5", "255.0.0.0"));
  InTask([] {
    Bench b({{"CmpBlkDrvUdp/itf.0.ipaddress", "127.0.0.5"}, {"CmpBlkDrvUdp/itf.0.PPPRemoteAddress", "127.0.0.6"},
             {"CmpBlkDrvUdp/itf.0.name", "ppp link"}});
    b.StartComm();
    EXPECT_TRUE(Logged("PPP remote address set to: <ipaddress>127.0.0.6</ipaddress>"));
    const _UDPDDEVICEDESC* ppp = nullptr;
    for (const auto& d : s_uddDevices)
      if (d.ulIpAddress == 0x7F000005) ppp = &d;
    ASSERT_NE(nullptr, ppp);
    EXPECT_EQ(0x7F000006u, ppp->ulPPPRemoteAddress);
    EXPECT_EQ(RTS_INVALID_HANDLE, ppp->hBroadcastSocket);
    EXPECT_STREQ("ppp link", ppp->szName);
    EXPECT_GE(b.PortIndex(), 0);  // the loopback device beside it
    Peer remote(0x7F000006, 3);
    ASSERT_TRUE(remote.Bound());
    Bytes pkg = {1, 2};
    NETWORKADDRESS all;
    memset(&all, 0, sizeof(all));
    PROTOCOL_DATA_UNIT pdu = {pkg.data(), 2};
    EXPECT_EQ(ERR_OK, BdSend(reinterpret_cast<RTS_HANDLE>(static_cast<RTS_UINTPTR>(ppp->ulDeviceIndex)), all, pdu));
    Bytes got;
    ASSERT_TRUE(remote.Recv(&got, 2000));
    EXPECT_EQ(pkg, got);

    ASSERT_TRUE(host::netIfSetAddress("fei0", "127.0.0.1", "255.0.0.0"));
    b.AdvanceMs(5100);
    b.CommCycle();
    int n = 0;
    for (const auto& d : s_uddDevices) {
      if (d.ulIpAddress == 0) continue;
      n++;
      EXPECT_EQ(kLoopback, d.ulIpAddress);
      EXPECT_EQ(0u, d.ulPPPRemoteAddress);
    }
    EXPECT_EQ(1, n);
  });
}


// An interface whose mask leaves fewer than two host bits cannot carry
// node addresses: a host interface is left out with one line of
// information, a mask the card configures is an error, said once; the
// scans every 5 s repeat neither.
TEST(BlkDrvUdpBench, AnUnusableMaskIsSaidOnceAndTheInterfaceLeftOut) {
  struct Fei0 {
    ~Fei0() { host::netIfSetAddress("fei0", "127.0.0.1", "255.0.0.0"); }
  } restore;
  const struct {
    const char* pcOsMask;
    const char* pcConfigMask;  // null: none configured
    const char* pcLine;
  } cases[] = {
      {"0.0.0.0", nullptr,
       "Network interface <ipaddress>127.0.0.5</ipaddress> not used: its network mask <subnetmask>0.0.0.0</subnetmask>"},
      {"128.0.0.0", nullptr,
       "Network interface <ipaddress>127.0.0.5</ipaddress> not used: its network mask "
       "<subnetmask>128.0.0.0</subnetmask>"},
      {"255.0.0.0", "128.0.0.0", "Invalid network mask in interface <configId>0</configId>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pcOsMask);
    ASSERT_TRUE(host::netIfSetAddress("fei0", "127.0.0.5", c.pcOsMask));
    InTask([&c] {
      world().log.clear();
      std::map<std::string, std::string> settings;
      if (c.pcConfigMask != nullptr)
        settings = {{"CmpBlkDrvUdp/itf.0.ipaddress", "127.0.0.5"}, {"CmpBlkDrvUdp/itf.0.networkmask", c.pcConfigMask}};
      Bench b(settings);
      b.StartComm();
      for (int i = 0; i < 3; i++) {
        b.AdvanceMs(5100);
        b.CommCycle();
      }
      int n = 0, nError = 0;
      for (const auto& l : world().log) {
        if (l.find(c.pcLine) != std::string::npos) n++;
        if (l.find("Invalid network mask") != std::string::npos) nError++;
      }
      EXPECT_EQ(1, n);
      EXPECT_EQ(c.pcConfigMask != nullptr ? 1 : 0, nError);
      for (const auto& d : s_uddDevices) EXPECT_NE(0x7F000005u, d.ulIpAddress);
    });
  }
}

}  // namespace
