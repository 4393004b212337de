/*
 * Answers -1 to arming, re-arming and switching off unless a subclass overrides the call.
 */
#include "IOMInContrBase.h"

CL_IOMInContrBase::CL_IOMInContrBase() = default;

int32_t CL_IOMInContrBase::TPEdge(int32_t, int32_t, int32_t, bool, double, double) { return -1; }
int32_t CL_IOMInContrBase::TPReset(int32_t) { return -1; }
int32_t CL_IOMInContrBase::TPOff(int32_t) { return -1; }
