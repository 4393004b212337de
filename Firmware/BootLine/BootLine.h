#pragma once
// The operating system's boot line, parsed once into one shared record;
// the firmware asks it for its addresses and for the flag words of its
// "other" field. The record holds a password field: nothing here shows,
// logs or passes on its value.

#include "bootLine.h"

class CL_BootLine {
 public:
  // Parses the boot line (again).
  CL_BootLine();
  static void ReadBootLine();

  // True when the word is empty or occurs anywhere in the "other" field:
  // a plain, case-sensitive substring search.
  static bool IsSetOther(const char* pcWord);
  // "noWD": the watchdog is not armed at boot.
  static bool IsSetWDDisabled();
  // "ShellHigh": the shell task keeps priority 1.
  static bool IsSetShellHigh();
  // "noMinBoot": the previous boot always counts as finished.
  static bool IsSetMinBootDisabled();
  // "noEthLock": asked by nobody.
  static bool IsSetEthernetBootLockDisabled();
  // "noIpAddr": the firmware must not change the Ethernet address.
  static bool IsSetIpAddrDisabled();
  // The boot host's, the backplane's and the Ethernet interface's
  // address texts ("" when not set).
  static const char* GetHostIPAddrStr();
  static const char* GetBackplaneIPAddrStr();
  static const char* GetEthernetIPAddrStr();
  // The mask text that followed the Ethernet address's ':' (for example
  // ffffff00); "" when there was none.
  static const char* GetEthernetIPAddrMaskStr();
  // The mask text read as hexadecimal; 0 without mask, without a leading
  // hexadecimal digit or with more than eight.
  static unsigned int GetEthernetIPAddrMaskInt32();

  // Twelve lines, one per field; the password is not among them.
  static void Show();

  static BOOT_PARAMS m_bootPara;
};

// For callers outside C++.
extern "C" {
void BootLineReadBootLine(void);
int BootLineIsSetIpAddrDisabled(void);
// The same as IsSetOther on a copy of the word; 0 for a word longer than
// the "other" field can hold.
int BootLineIsSetOther(const char* pcWord);
// Shell: parses the boot line again and prints it.
int BootlineShow(void);
}
