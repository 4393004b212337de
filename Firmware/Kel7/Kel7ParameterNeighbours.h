#pragma once
// What the controller-level parameters call outside the framework. Each
// pointer is set by its owner once that exists and cleared when it goes;
// a null pointer means the owner does not exist, and the parameters do
// without it as each comment says.

#include <cstdint>

#include "GlobalSeams.h"
#include "memPartLib.h"

class CL_Kel7ParameterNeighbours {
 public:
  // Runtime adapter. Null: the runtime has not started, no configured
  // texts (empty), no retain figure.
  static bool (*m_pfnVezIsStarted)();
  static const char* (*m_pfnVezIPAddrConf)();
  static const char* (*m_pfnVezIPAddrMaskConf)();
  static const char* (*m_pfnVezGatwayIPAddrConf)();
  static uint32_t (*m_pfnVezGetIECRetainSizeFree)();

  // Legacy layer: the dynamic IEC data partition (null while not created),
  // its configured size, the free retain bytes. Null: 0.
  static PART_ID (*m_pfnGetDynIECDataPartId)();
  static uint32_t (*m_pfnGetDynIECDataSize)();
  static uint32_t (*m_pfnVezUserGetIECRetainSizeFree)();

  // Controller object: its version text (at most lSize characters and a
  // terminator), its clock rate and the setter (0, or -1 refused), its
  // idle-time measuring period in ms. Null: no version text, the
  // operating system's rate, the clock is not set, 100 ms.
  static void (*m_pfnGetStringFWVersion)(char* pcBuffer, int lSize);
  static int (*m_pfnGetSysClkRate)();
  static int (*m_pfnSetSysClockRate)(int lRate);
  static int (*m_pfnGetAvailableLoadPeriod)();

  // Real-time cycle: its time in ms. Null: no real-time cycle object.
  static int64_t (*m_pfnRtpGibZeitInMs)();

  // Network management's address check: 0 with *pbValid set, or a
  // negative code. Null: only the four octets are checked.
  static int (*m_pfnIsIPAddressValid)(const char* pcAddress, int* pbValid);

  // Tells the main component's I/O driver the node name after an address
  // change (it knows the runtime's connectors).
  static void (*m_pfnUpdateNodeName)();

  // Front display: refresh a predefined message.
  static void (*m_pfnLcdSetPredefinedDisplayMessages)(int lMessage, int lValue, const char* pcText);

  // Clears every pointer (tests).
  static void ClearAll();
};
