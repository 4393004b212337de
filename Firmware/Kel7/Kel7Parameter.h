#pragma once
// Read methods of the controller's figures: timers, free memory, free
// disk space and retain room. Each takes the destination buffer and
// returns 0; the controller object registers them with an instance of
// this holder.

#include <cstdint>

#include "Kel7AnyObjekt.h"

// The Ethernet interface the controller's IP parameters change (set at
// boot by hardware type).
extern char g_pcEthernetContrName[8];
// The kernel's version text.
extern const char g_szKernalVersion[];

class CL_Kel7Parameter : public CL_Kel7AnyObjekt {
 public:
  // The real-time cycle's ms (low 32 bits); unchanged without it.
  int32_t LeseTimer1(void* pBuffer);
  // The same divided by 10.
  int32_t LeseTimer10(void* pBuffer);
  // As LeseTimer10 reads it, 0 without the cycle.
  static int32_t Timer10();
  // The time-stamp counter in microseconds (low 32 bits).
  int32_t LeseFastTimer(void* pBuffer);
  // Free bytes of the system memory partition.
  int32_t LeseMemoryfree(void* pBuffer);
  // Free bytes of the dynamic IEC data partition; its configured size
  // while it has not been created.
  int32_t LeseDynIECDataFree(void* pBuffer);
  // Allocated blocks in that partition; 0 while it does not exist.
  int32_t LeseDynIECDataCounter(void* pBuffer);
  // Free bytes of the card.
  int32_t LeseDiskFree(void* pBuffer);
  // Free kilobytes of the RAM disk.
  int32_t LeseRamDiskFree(void* pBuffer);
  // Free bytes of the IEC retain area.
  int32_t LeseIECRetainFree(void* pBuffer);

  // Free bytes of a volume ("ide0:"); 0 when they cannot be determined,
  // 0xFFFFFFFF when there are more than 32 bits can tell.
  static uint32_t GibDiskSpace(const char* pcDevice);
};
