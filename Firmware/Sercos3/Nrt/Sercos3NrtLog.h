#pragma once
// The IP channel driver's outcome records and its trace in the debug log
// (component 117, module 1; ENTRY and EXIT at level 5, the rest at 8 with
// a category mask).

#include <cstdint>

#include "GlobalDebug.h"
#include "vxBus.h"

constexpr int SERCOS3NRT_DEBUG_COMPONENT = 117;
constexpr int SERCOS3NRT_DEBUG_MODULE = 1;

// Sets the task's error number, the record's code and its name.
void Sercos3NrtRecord(int32_t* plCode, char* pcDesc, int32_t lCode);
// The same with a given text instead of the code's name.
void Sercos3NrtRecordText(int32_t* plCode, char* pcDesc, int32_t lCode, const char* pcText);
// The bus device's record, field by field, into the log; -4 for none.
int32_t Sercos3NrtLogVxbDev(VXB_DEVICE_ID pDev);

#define NRT_SET(fn, code) Sercos3NrtRecord(&g_lSercos3NrtErrno_##fn, g_szSercos3NrtErrnoDesc_##fn, (code))
#define NRT_LOGM(mask, ...)                                                                                      \
  do {                                                                                                           \
    if (CL_GlobalDebug::m_bGlobalDebug)                                                                          \
      CL_GlobalDebug::InsertM(SERCOS3NRT_DEBUG_COMPONENT, SERCOS3NRT_DEBUG_MODULE, 8, (mask), __LINE__, __VA_ARGS__); \
  } while (0)
#define NRT_LOG(mask, ...) NRT_LOGM(mask, __VA_ARGS__)
#define NRT_TRACE5(text)                                                                                    \
  do {                                                                                                      \
    if (CL_GlobalDebug::m_bGlobalDebug)                                                                     \
      CL_GlobalDebug::InsertM(SERCOS3NRT_DEBUG_COMPONENT, SERCOS3NRT_DEBUG_MODULE, 5, 0x1, __LINE__, text " %s\n", \
                              __func__);                                                                    \
  } while (0)
#define NRT_ENTRY() NRT_TRACE5("ENTRY")
#define NRT_EXIT() NRT_TRACE5("EXIT ")
