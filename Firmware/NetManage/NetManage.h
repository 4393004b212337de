#pragma once
// The controller's network management, as far as the Sercos III IP channel
// needs it: the bus network must not overlap the Ethernet port's network.

#include <cstdint>

class CL_NetManage {
 public:
  static constexpr int32_t kDiagIpComDeactivated = 328;
  static constexpr int32_t kErrNoSercos3 = -468;

  // Reads address and mask of the Ethernet port and of serc0 and checks
  // whether their networks overlap; writes the master's NRTChannelEnable
  // with the answer (false on overlap; an interface that cannot be read
  // counts as no overlap) and, when it switched the channel off, reports
  // diagnosis 328 "ip com.deact." for the master. -468 without master,
  // else 0.
  static int32_t CheckNetworksOverlapping();
};
