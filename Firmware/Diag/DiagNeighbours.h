#pragma once
// What the diagnosis manager calls in other managers. Each pointer is set
// by its manager once that exists and cleared when it goes; a null
// pointer means the manager does not exist and the call is skipped.

#include <cstdint>

#include "GlobalSeams.h"
#include "Kel7LogicalAddress.h"

class CL_DiagNeighbours {
 public:
  // Sercos device registry: withdraw or restore the diagnosis source's
  // controller-enable request on the axes the address selects
  // ({0, 0xFFFFFFFF, 0}: all), withdraw its controller stop (0: all).
  static void (*m_pfnDiagResetControllerEnable)(S_LogicalAddress stLogAdr);
  static void (*m_pfnDiagSetControllerEnable)(S_LogicalAddress stLogAdr);
  static void (*m_pfnDiagResetControllerStop)(int lLogAdr);
  // Status word of the Sercos slave of the device at the address; -1 when
  // there is no such device or it has no slave.
  static int32_t (*m_pfnGetSercosStatusWord)(S_LogicalAddress stLogAdr);
  // Per-object sub-class of a display number on the devices the address
  // selects; 0 on success.
  static int (*m_pfnDiagConfigSubClassSet)(S_LogicalAddress stLogAdr, int lDisplayNumber, int lSubClass);
  static int (*m_pfnDiagConfigSubClassRead)(S_LogicalAddress stLogAdr, int lDisplayNumber, int* plSubClass);

  // Acknowledgement steps of the other managers.
  static void (*m_pfnSercos3AppResetDiag)();
  static void (*m_pfnRtpResetDiag)();
  static void (*m_pfnGlobalMemoryResetDiag)();
  static void (*m_pfnCamSwitchGroupResetDiag)();
  static void (*m_pfnVezTaskResetDiag)();

  // Error LED.
  static void (*m_pfnLedErrorOn)();
  static void (*m_pfnLedErrorOff)();
  // Device diagnosis state of the connector of the source (flag 0x200).
  static void (*m_pfnSetResetDeviceDiagState)(S_LogicalAddress stLogAdr, uint32_t ulState, bool bSet);

  // Message logger: one entry of the source with its text, class and the
  // time the message was raised.
  static void (*m_pfnLoggerDiagInsert)(S_LogicalAddress stLogAdr, const char* pcText, int lClass,
                                       uint64_t udlTimeMs);
  // Runtime log through the runtime adapter, only while the runtime runs
  // and its log is reachable: class, error id, info id, format, arguments.
  static void (*m_pfnRuntimeLogAdd)(int lClass, int lErrorId, int lInfoId, const char* pcFormat, ...);

  // The diagnosis component's acknowledge callback; posts its event.
  static int (*m_pfnDiagQuitCallback)(S_LogicalAddress stLogAdr);

  // The front display's language reader: 0 when the language exists;
  // null while there is no display.
  static int (*m_pfnLcdIsLanguageAvailable)(int lLanguage);
  static int (*m_pfnLcdSetLanguage)(int lLanguage);

  // Clears every pointer (tests).
  static void ClearAll();
};
