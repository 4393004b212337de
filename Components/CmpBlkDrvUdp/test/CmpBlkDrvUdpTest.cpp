// Address forming of the UDP block driver: network addresses from the
// host part and the port index, the broadcast address, and the IP address
// and port a network address stands for.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "CmpBlkDrvUdp.h"

namespace {

std::vector<RTS_UI8> Bytes(const NETWORKADDRESS& a) { return {a.address, a.address + a.nLength}; }

NETWORKADDRESS Addr(std::vector<RTS_UI8> b) {
  NETWORKADDRESS a;
  memset(&a, 0, sizeof(a));
  a.nLength = static_cast<RTS_UI32>(b.size());
  memcpy(a.address, b.data(), b.size());
  return a;
}

_UDPDDEVICEDESC Device(RTS_UI32 ip, RTS_UI32 mask) {
  _UDPDDEVICEDESC d;
  memset(&d, 0, sizeof(d));
  d.ulIpAddress = ip;
  d.ulHostMask = ~mask;
  d.usHostBits = static_cast<RTS_UI16>(UdpHostBits(mask));
  d.usAddressLength = static_cast<RTS_UI16>((d.usHostBits + 9) / 8);
  return d;
}

TEST(BlkDrvUdp, NetworkAddressIsPortIndexAboveTheHostPart) {
  struct Case {
    RTS_UI32 ip, mask;
    RTS_I32 port;
    std::vector<RTS_UI8> addr;
  } cases[] = {
      {0xC0A8010A, 0xFFFFFF00, 1, {0x01, 0x0A}},              // /24: 2 bytes, 10 bits
      {0xC0A8010A, 0xFFFFFF00, 3, {0x03, 0x0A}},
      {0xAC10020A, 0xFFFF0000, 2, {0x02, 0x02, 0x0A}},        // /16: 3 bytes, 18 bits
      {0x7F000001, 0xFF000000, 0, {0x00, 0x00, 0x00, 0x01}},  // loopback /8: 4 bytes, 26 bits
      {0x7F000001, 0xFF000000, 1, {0x01, 0x00, 0x00, 0x01}},
      {0x0A000005, 0xFFFFFFFC, 2, {0x09}},                    // /30: 1 byte
  };
  for (const Case& c : cases) {
    RTS_I32 bits = UdpHostBits(c.mask);
    ASSERT_GE(bits, 0);
    NETWORKADDRESS a;
    UdpNetworkAddress(c.ip, static_cast<RTS_UI32>(bits), c.port, &a);
    EXPECT_EQ(c.addr, Bytes(a)) << std::hex << c.ip << " port index " << c.port;
    // And back: the same node and port.
    _UDPDDEVICEDESC d = Device(c.ip ^ 0x2, c.mask);  // another node of the network
    RTS_UI32 ip = 0;
    RTS_UI16 port = 0;
    UdpDestination(&d, &a, &ip, &port);
    EXPECT_EQ(c.ip, ip);
    EXPECT_EQ(1740 + c.port, port);
  }
}

TEST(BlkDrvUdp, HostBitsOfMasks) {
  EXPECT_EQ(8, UdpHostBits(0xFFFFFF00));
  EXPECT_EQ(16, UdpHostBits(0xFFFF0000));
  EXPECT_EQ(24, UdpHostBits(0xFF000000));
  EXPECT_EQ(0, UdpHostBits(0xFFFFFFFF));
  EXPECT_EQ(-1, UdpHostBits(0xFFFF00FF));  // host bits not a run of low bits
  EXPECT_EQ(-1, UdpHostBits(0xFF00FF00));
}

TEST(BlkDrvUdp, ClassMaskByFirstOctet) {
  EXPECT_EQ(0xFF000000u, UdpClassMask(0x0A000001));
  EXPECT_EQ(0xFF000000u, UdpClassMask(0x7E000001));
  EXPECT_EQ(0xFFFFFF00u, UdpClassMask(0x7F000001));
  EXPECT_EQ(0xFFFF0000u, UdpClassMask(0x80000001));
  EXPECT_EQ(0xFFFF0000u, UdpClassMask(0xBF000001));
  EXPECT_EQ(0xFFFFFF00u, UdpClassMask(0xC0A80001));
}

TEST(BlkDrvUdp, BroadcastAddresses) {
  NETWORKADDRESS e = Addr({});
  EXPECT_TRUE(UdpIsBroadcast(&e, 8));
  NETWORKADDRESS b = Addr({0x03, 0xFF});
  EXPECT_TRUE(UdpIsBroadcast(&b, 8));
  NETWORKADDRESS n = Addr({0x01, 0xFF});  // host part all set, but only port index 1
  EXPECT_FALSE(UdpIsBroadcast(&n, 8));
  NETWORKADDRESS w = Addr({0x03, 0xFF, 0xFF});
  EXPECT_TRUE(UdpIsBroadcast(&w, 16));
}

TEST(BlkDrvUdp, SendRefusesBadDevicesAndAddressLengths) {
  NETWORKADDRESS a = Addr({0x01, 0x02, 0x03});
  RTS_UI8 data[4] = {};
  PROTOCOL_DATA_UNIT pdu = {data, sizeof(data)};
  memset(s_uddDevices, 0, sizeof(s_uddDevices));
  EXPECT_EQ(ERR_PARAMETER, BdSend(reinterpret_cast<RTS_HANDLE>(5), a, pdu));  // beyond the table
  EXPECT_EQ(ERR_PARAMETER, BdSend(reinterpret_cast<RTS_HANDLE>(0), a, pdu));  // free entry
  s_uddDevices[0] = Device(0xC0A8010A, 0xFFFFFF00);
  s_uddDevices[0].hSocket = reinterpret_cast<RTS_HANDLE>(1000000);
  EXPECT_EQ(ERR_PARAMETER, BdSend(reinterpret_cast<RTS_HANDLE>(0), a, pdu));  // 3 bytes on a 2-byte network
  memset(s_uddDevices, 0, sizeof(s_uddDevices));
}

}  // namespace
