/*
 * Takes the current time from a temporary CL_TimeMs object.
 */
#include "NvramTime.h"

#include "TimeMs.h"

CL_NvramTime::CL_NvramTime() : m_udlTimeMs(CL_TimeMs().m_udlTimeMs) {}
