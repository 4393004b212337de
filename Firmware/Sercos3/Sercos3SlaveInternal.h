#pragma once
// What the slave's sources share: the debug-log line of the master's slave
// module.

#include "GlobalDebug.h"

#define S3SLAVE_LOG(level, ...)                                                                          \
  do {                                                                                                   \
    if (CL_GlobalDebug::m_bGlobalDebug)                                                                  \
      CL_GlobalDebug::InsertM(90, 3, (level), static_cast<int>(0x80000000u), __LINE__, __VA_ARGS__); \
  } while (0)
