/*
 * Gives the class its constructor, which has nothing to set up.
 */
#include "Time.h"

CL_Time::CL_Time() {}
