// The communication control task drains the UDP block driver's sockets,
// one datagram per socket and pass, only while the driver's task is held,
// and never waits on an empty socket.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

#include "CMMain.h"
#include "CMPriv.h"
#include "SysSocket.h"
#include "TestCM.h"
#include "taskLib.h"

// The driver's device table as this binary offers it, found by name.
_UDPDDEVICEDESC s_uddDevices[UDD_MAX_DEVICES];

namespace {

RTS_UI16 PortOf(RTS_HANDLE h) {
  sockaddr_in sa;
  socklen_t len = sizeof(sa);
  getsockname(static_cast<int>(reinterpret_cast<intptr_t>(h)), reinterpret_cast<sockaddr*>(&sa), &len);
  return ntohs(sa.sin_port);
}

RTS_HANDLE UdpOnLoopback() {
  RTS_RESULT r;
  RTS_HANDLE h = SysSockCreateUdp(0, 0, &r);
  SOCKADDRESS a;
  memset(&a, 0, sizeof(a));
  a.sin_family = SOCKET_AF_INET;
  a.sin_addr.ulAddr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(ERR_OK, SysSockBind(h, &a, sizeof(a)));
  return h;
}

void Send(RTS_HANDLE hFrom, RTS_HANDLE hTo, int bytes) {
  static const RTS_UI8 data[64] = {};
  RTS_RESULT r;
  ASSERT_EQ(bytes, SysSockSendToUdp(hFrom, PortOf(hTo), "127.0.0.1", data, bytes, &r));
}

// Size of the next datagram waiting, 0 when none.
RTS_I32 Next(RTS_HANDLE h) {
  RTS_RESULT r;
  return SysSockGetRecvSizeUdp(h, 0, &r);
}

int DriverTask(_Vx_usr_arg_t) {
  for (;;) taskDelay(100000);
  return 0;
}

int CommCtrlTask(_Vx_usr_arg_t) { return CommControlLoop(); }

TEST(CommCtrl, DrainsTheDriversSocketsOnlyWhileItsTaskIsHeld) {
  testcm::InTask([] {
    RTS_HANDLE hSender = UdpOnLoopback();
    RTS_HANDLE hUnicast = UdpOnLoopback(), hBroadcast = UdpOnLoopback(), hFree = UdpOnLoopback();
    memset(s_uddDevices, 0, sizeof(s_uddDevices));
    for (auto& d : s_uddDevices) d.hSocket = d.hBroadcastSocket = RTS_INVALID_HANDLE;
    s_uddDevices[0].hSocket = hFree;  // a free entry: never touched
    s_uddDevices[2].ulIpAddress = INADDR_LOOPBACK;
    s_uddDevices[2].hSocket = hUnicast;
    s_uddDevices[2].hBroadcastSocket = hBroadcast;
    Send(hSender, hUnicast, 3);
    Send(hSender, hUnicast, 5);
    Send(hSender, hBroadcast, 7);
    Send(hSender, hFree, 9);

    // No driver task: nothing is drained.
    s_bExitLoop = 0;
    TASK_ID tCtl = taskSpawn("CommCtrl", 161, VX_FP_TASK, 0x10000, reinterpret_cast<FUNCPTR>(CommCtrlTask));
    host::vclockAdvance(20);
    EXPECT_EQ(3, Next(hUnicast));

    // The driver's task runs: nothing is drained.
    TASK_ID tDrv = taskSpawn("BlkDrvUdp", 95, 0, 0x10000, reinterpret_cast<FUNCPTR>(DriverTask));
    host::vclockAdvance(20);
    EXPECT_EQ(3, Next(hUnicast));
    EXPECT_EQ(7, Next(hBroadcast));

    // Held: one datagram of each of its sockets per pass.
    ASSERT_EQ(OK, taskSuspend(tDrv));
    host::vclockAdvance(19);
    EXPECT_EQ(3, Next(hUnicast));  // not before the pass is due
    host::vclockAdvance(1);
    EXPECT_EQ(5, Next(hUnicast));
    EXPECT_EQ(0, Next(hBroadcast));
    // The next pass finds the broadcast socket empty and goes on.
    host::vclockAdvance(20);
    EXPECT_EQ(0, Next(hUnicast));
    EXPECT_EQ(9, Next(hFree));

    // Running again: new datagrams stay.
    ASSERT_EQ(OK, taskResume(tDrv));
    Send(hSender, hUnicast, 4);
    host::vclockAdvance(40);
    EXPECT_EQ(4, Next(hUnicast));

    // The task ends within one pass of the exit flag.
    PlcExit();
    host::vclockAdvance(20);
    EXPECT_EQ(ERROR, taskIdVerify(tCtl));
    taskDelete(tDrv);
    for (RTS_HANDLE h : {hSender, hUnicast, hBroadcast, hFree}) SysSockClose(h);
  });
}

}  // namespace
