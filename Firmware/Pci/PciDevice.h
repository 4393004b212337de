#pragma once
// One PCI function, found by vendor id, device id and its index among the
// functions with those ids: where it sits (bus, device, function), a copy
// of its configuration header taken when it was found, and single
// configuration registers read and written through the object. Nothing
// searches again after construction.

#include <cstddef>
#include <cstdint>

#include "vxWorks.h"

constexpr INT32 kPciErrWriteRefused = -1090;
constexpr INT32 kPciErrNotFound = -1091;

// The header of an ordinary function, as the firmware keeps it: the
// three class bytes in the order class, sub-class, programming interface
// (the reverse of configuration space).
struct S_PciHeaderDevice {
  UINT16 vendorId, deviceId, command, status;
  UINT8 revisionId, classCode, subClass, progIf;
  UINT8 cacheLine, latency, headerType, bist;
  UINT32 base[6];
  UINT32 cis;
  UINT16 subVendorId, subSystemId;
  UINT32 romBase;
  UINT32 reserved[2];  // not read
  UINT8 intLine, intPin, minGrant, maxLatency;
};
static_assert(sizeof(S_PciHeaderDevice) == 64, "type-0 header record");
static_assert(offsetof(S_PciHeaderDevice, base) == 16 && offsetof(S_PciHeaderDevice, intLine) == 60,
              "type-0 header record");

// The header of a PCI-to-PCI bridge.
struct S_PciHeaderBridge {
  UINT16 vendorId, deviceId, command, status;
  UINT8 revisionId, classCode, subClass, progIf;
  UINT8 cacheLine, latency, headerType, bist;
  UINT32 base[2];
  UINT8 priBus, secBus, subBus, secLatency, ioBase, ioLimit;
  UINT16 secStatus, memBase, memLimit, preBase, preLimit;
  UINT32 preBaseUpper, preLimitUpper;
  UINT16 ioBaseUpper, ioLimitUpper;
  UINT32 reserved;  // not read
  UINT32 romBase;
  UINT8 intLine, intPin;
  UINT16 control;
};
static_assert(sizeof(S_PciHeaderBridge) == 64, "type-1 header record");
static_assert(offsetof(S_PciHeaderBridge, secStatus) == 30 && offsetof(S_PciHeaderBridge, romBase) == 56,
              "type-1 header record");

class CL_PciDevice {
 public:
  static constexpr int kDebugComponent = 15;
  static constexpr int kDebugModule = 1;

  // Searches the lIndex-th function with these ids; lBusNo is kept until
  // the search finds one. It never fails: GetDeviceSearchState tells.
  CL_PciDevice(INT32 lDeviceId, INT32 lVendorId, INT32 lBusNo, INT32 lIndex);
  ~CL_PciDevice();

  void FindPciDevice(INT32 lIndex);
  void ReadPciHeader();
  bool GetDeviceSearchState() const { return m_bFindState; }

  // The copied header's interrupt line, sign-extended (0xFF gives -1);
  // -1091 when neither record holds a function.
  INT32 GetInterrupt();
  // 0 when the function was not found.
  UINT32 ReadPciDeviceLongWord(INT32 lOffset);
  UINT8 ReadPciDeviceByte(INT32 lOffset);
  // 0, -1091 (not found: no configuration cycle) or -1090 (refused).
  INT32 WritePciDeviceLongWord(INT32 lOffset, UINT32 ulValue);
  INT32 WritePciDeviceByte(INT32 lOffset, UINT8 ucValue);

  void Show();
  void HeaderShow();
  void ClassShow(INT32 lClass, INT32 lSubClass, INT32 lProgIf);

  INT32 m_lDeviceId;
  INT32 m_lDeviceInstance;
  INT32 m_lVendorId;
  INT32 m_lFunctionNo = 0;
  INT32 m_lBusNo;
  INT32 m_lDeviceNo = 0;
  bool m_bFindState = false;
  INT32 m_lGeneralClassState = 1;
  S_PciHeaderDevice m_HeaderDevice = {};
  S_PciHeaderBridge m_HeaderBridge = {};

 private:
  bool Usable() const { return m_lGeneralClassState == 1 && m_bFindState; }
  template <class H>
  static void ReadCommon(int lBus, int lDevice, int lFunction, H& rHeader);
  template <class H>
  void CommonLines(const H& rHeader);
};

// Shell: lists every function of the bus with its names and class, and
// with lNoDetails 0 also each one's header; 0.
INT32 PciDeviceShow(INT32 lBusNo, INT32 lNoDetails);
// Shell: the first function with these ids (index 0) with its header.
void ShowPciDevice(INT32 lDeviceId, INT32 lVendorId, INT32 lBusNo);
// Shell: the debug log's self-test for this module; the character.
INT32 DebugTestFuncPciDevice(INT32 lCharacter, INT32 lLevel);
