// The UDP block driver with the router on loopback: what it receives from
// other nodes and what it sends them.
#include <gtest/gtest.h>

#include <cstring>

#include "CmpBlkDrvUdp.h"
#include "UdpTestEnv.h"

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

}  // namespace
