#pragma once
// Changing the Ethernet interface's address and mask at run time, and
// what the IP parameters share. The interface is changed only through
// the layer's interface operations with numbers parsed from the texts:
// texts arrive from the network, so none is ever run as a command.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "Kel7AnyObjekt.h"
#include "vxWorks.h"

class CL_Kel7ParIPAddress;
class CL_Kel7ParIPSubNetMask;

class CL_Kel7ParIPAddressSettings {
 public:
  static constexpr size_t INET_ADDR_TEXT = 18;

  // Address and mask together. 0 with "noIpAddr" in the boot line
  // (nothing changes); -113 for an address network management refuses or
  // either text not being four octets; a mask whose bits are not
  // contiguous from the top keeps the current one; -109 when the
  // interface cannot be read or changed. Both parameters store the texts
  // (also when the interface already had them); the result is the mask's.
  static int32_t SchreibIPAddressSettingsDirekt(const char* pcAddress, const char* pcMask,
                                                CL_Kel7ParIPAddress* pAddressPar, CL_Kel7ParIPSubNetMask* pMaskPar);
  // Sets address and mask on the interface with the UDP block driver's
  // task held; 0, -113 for text that is not four octets, -109 refused.
  static int32_t ExecuteIfConfig(const char* pcAddress, const char* pcMask);

  // Shared by the IP parameters.
  // Copies a caller's text into pcOut (size bytes); -113 for null or text
  // that does not fit.
  static int32_t CopyText(const void* pText, char* pcOut, size_t size);
  // Holds the named task while the interface changes; 0 when there is no
  // such task or it is the caller (holding itself it would never resume).
  static TASK_ID SuspendTask(const char* pcName);
  static void ResumeTask(TASK_ID tid);
  // After a change: the I/O driver's node name (when asked) and the
  // display's Ethernet message.
  static void AfterChange(bool bNodeName);
  // The write method for a writable access code ("E."), else none: a
  // read-only registration refuses one.
  static Kel7ParMethode WriteSide(const char* pcAccess, Kel7ParMethode pfnSchreib) {
    return pcAccess != nullptr && pcAccess[0] == 'E' ? pfnSchreib : nullptr;
  }
  // The runtime has started.
  static bool VezIsStarted();

  // The start value of an address or mask parameter: the runtime's
  // configured text once it has started (pfnConf, null: empty), else the
  // default through the staged write, which sets the interface.
  template <class P>
  static void StartValue(P* pPar, bool& bDirekt, const char* (*pfnConf)(), const char* pcDefault,
                         int32_t (P::*pfnStaged)(void*)) {
    if (VezIsStarted()) {
      pPar->SchreibPar(const_cast<char*>(pfnConf != nullptr ? pfnConf() : ""));
    } else {
      char sz[INET_ADDR_TEXT];
      snprintf(sz, sizeof sz, "%s", pcDefault);
      (pPar->*pfnStaged)(sz);
    }
    bDirekt = true;
  }

  // A staged write: nothing once the runtime has started; the first write
  // after construction goes to the interface, later ones only store.
  template <class P>
  static int32_t StagedWrite(P* pPar, bool& bDirekt, void* pText, int32_t (P::*pfnDirekt)(void*)) {
    if (VezIsStarted()) return 0;
    int32_t r = bDirekt ? (pPar->*pfnDirekt)(pText) : pPar->SchreibIPPar(pText);
    bDirekt = false;
    return r;
  }
};
