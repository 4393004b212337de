#pragma once
// The operating system's boot line, parsed once into one shared record;
// the firmware asks it for the flag words of its "other" field. Only the
// flag tests the firmware uses so far are here.

#include "bootLine.h"

class CL_BootLine {
 public:
  // Parses the boot line (again).
  CL_BootLine();
  static void ReadBootLine();

  // True when the word is empty or occurs anywhere in the "other" field:
  // a plain, case-sensitive substring search.
  static bool IsSetOther(const char* pcWord);
  // "noMinBoot": the previous boot always counts as finished.
  static bool IsSetMinBootDisabled();
  // "noIpAddr": the firmware must not change the Ethernet address.
  static bool IsSetIpAddrDisabled();
  // The boot host's, the backplane's and the Ethernet interface's
  // address texts ("" when not set).
  static const char* GetHostIPAddrStr() { return m_bootPara.had; }
  static const char* GetBackplaneIPAddrStr() { return m_bootPara.bad; }
  static const char* GetEthernetIPAddrStr() { return m_bootPara.ead; }

  static BOOT_PARAMS m_bootPara;
};
