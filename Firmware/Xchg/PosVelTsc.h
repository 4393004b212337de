#pragma once
// The position record a drive publishes once per real-time cycle for
// readers in other tasks (and encoders that follow the drive): reference
// and actual positions, velocities and the cycle's counter stamp. Its
// layout is the 13 words the readers copy: no padding after the stamp.

#include <cstddef>
#include <cstdint>

#pragma pack(push, 4)
struct tPOS_VEL_TSC {
  double dMechRefPos;       // reference position with the Y offset, units
  double dShaftMechRefPos;  // the same at the shaft, units
  double dMechPos;          // actual position with the Y offset, units
  double dShaftMechPos;     // the same at the shaft, units
  double dRefVelocity;      // reference velocity, units/s
  double dMechVelocity;     // actual velocity with the direction's sign, units/s
  uint32_t ulTsc;           // low word of the counter at the cycle's start
};
#pragma pack(pop)

static_assert(sizeof(tPOS_VEL_TSC) == 52, "13 words");
static_assert(offsetof(tPOS_VEL_TSC, dMechRefPos) == 0 && offsetof(tPOS_VEL_TSC, dShaftMechRefPos) == 8 &&
                  offsetof(tPOS_VEL_TSC, dMechPos) == 16 && offsetof(tPOS_VEL_TSC, dShaftMechPos) == 24 &&
                  offsetof(tPOS_VEL_TSC, dRefVelocity) == 32 && offsetof(tPOS_VEL_TSC, dMechVelocity) == 40 &&
                  offsetof(tPOS_VEL_TSC, ulTsc) == 48,
              "fields at the readers' word offsets");
