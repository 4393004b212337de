/*
 * Finds a PCI function by its ids, copies its configuration header and prints it in the shell. The
 * constructor runs the search and, on a hit, reads the header into one of two records, bridge or
 * ordinary, chosen by the header type byte. A non-zero vendorId marks the record that was filled,
 * and GetInterrupt and HeaderShow depend on that mark. Single registers are read and written live,
 * so the copies do not follow later writes. Configuration accesses go through PciConfig(), so a
 * test double sees them too. PciDeviceShow scans a bus by itself and builds an object just for the
 * details.
 */
#include "PciDevice.h"

#include <cstdio>

#include "GlobalDebug.h"
#include "PciConfigAccess.h"
#include "PciNames.h"
#include "taskLib.h"

namespace {

constexpr int kEntryLevel = 5;

// The do/while makes the macro one statement, usable under an if without braces. Its arguments are
// evaluated only while debugging is switched on.
#define PCI_DEVICE_ENTRY()                                                                                      \
  do {                                                                                                          \
    if (CL_GlobalDebug::m_bGlobalDebug)                                                                         \
      CL_GlobalDebug::Insert(CL_PciDevice::kDebugComponent, CL_PciDevice::kDebugModule, kEntryLevel, __LINE__, \
                             "ENTRY %s\n", __PRETTY_FUNCTION__);                                                \
  } while (0)

// One header line: the label and " =", the value from column 31 on in as
// many hexadecimal digits as the field is wide.
void Line(const char* pcLabel, unsigned ulValue, int lDigits) {
  char ac[64];
  std::snprintf(ac, sizeof ac, "%s =", pcLabel);
  // The width 30 is a minimum: a label of more than 28 characters plus " =" would push its value
  // out of the column. The precision pads with zeros, so class 6 with two digits prints 0x06.
  printf("%-30s0x%.*x\n", ac, lDigits, ulValue);
}

}  // namespace

// lBusNo does not narrow the search; a hit replaces it with the bus found. Without a hit no header
// is read, and both records stay all zero, which the other methods take as "no function".
CL_PciDevice::CL_PciDevice(INT32 lDeviceId, INT32 lVendorId, INT32 lBusNo, INT32 lIndex)
    : m_lDeviceId(lDeviceId), m_lDeviceInstance(lIndex), m_lVendorId(lVendorId), m_lBusNo(lBusNo) {
  PCI_DEVICE_ENTRY();
  FindPciDevice(lIndex);
  if (m_bFindState) ReadPciHeader();
}

CL_PciDevice::~CL_PciDevice() { PCI_DEVICE_ENTRY(); }

// A hit changes only the position and m_bFindState. When called again on a live object, the header
// copies keep their old content until ReadPciHeader runs too, and a miss leaves an earlier hit in
// force.
void CL_PciDevice::FindPciDevice(INT32 lIndex) {
  PCI_DEVICE_ENTRY();
  if (m_lGeneralClassState != 1) return;
  // The results go to locals first, so the three members change together and only after a
  // successful search.
  int lBus = 0, lDevice = 0, lFunction = 0;
  // A failed search leaves the preset numbers as they were.
  if (PciConfig().pfnFindDevice(m_lVendorId, m_lDeviceId, lIndex, &lBus, &lDevice, &lFunction) != 0) return;
  m_lBusNo = lBus;
  m_lDeviceNo = lDevice;
  m_lFunctionNo = lFunction;
  m_bFindState = true;
}

// The first sixteen bytes, which both header kinds share.
template <class H>
void CL_PciDevice::ReadCommon(int b, int d, int f, H& h) {
  // H may be either header record: the code needs just the field names the two have in common, so
  // a rename in one must be made in the other.
  const S_PciConfigRoutines& r = PciConfig();
  r.pfnInWord(b, d, f, 0x00, &h.vendorId);
  r.pfnInWord(b, d, f, 0x02, &h.deviceId);
  r.pfnInWord(b, d, f, 0x04, &h.command);
  r.pfnInWord(b, d, f, 0x06, &h.status);
  r.pfnInByte(b, d, f, 0x08, &h.revisionId);
  // Read from the highest offset down, since configuration space holds the programming interface
  // at 0x09, the sub-class at 0x0A and the class at 0x0B. Bytes 00, 04, 06 from 0x09 on therefore
  // give class 06, sub-class 04, interface 00, a PCI-to-PCI bridge.
  r.pfnInByte(b, d, f, 0x0B, &h.classCode);
  r.pfnInByte(b, d, f, 0x0A, &h.subClass);
  r.pfnInByte(b, d, f, 0x09, &h.progIf);
  r.pfnInByte(b, d, f, 0x0C, &h.cacheLine);
  r.pfnInByte(b, d, f, 0x0D, &h.latency);
  r.pfnInByte(b, d, f, 0x0E, &h.headerType);
  r.pfnInByte(b, d, f, 0x0F, &h.bist);
}

template <class H>
void CL_PciDevice::CommonLines(const H& h) {
  Line("vendor ID", h.vendorId, 4);
  Line("device ID", h.deviceId, 4);
  Line("command register", h.command, 4);
  Line("status register", h.status, 4);
  Line("revision ID", h.revisionId, 2);
  Line("class code", h.classCode, 2);
  Line("sub class code", h.subClass, 2);
  Line("programming interface", h.progIf, 2);
  // The plain text for the three bytes just printed, placed between the numeric lines.
  ClassShow(h.classCode, h.subClass, h.progIf);
  Line("cache line", h.cacheLine, 2);
  Line("latency time", h.latency, 2);
  Line("header type", h.headerType, 2);
  Line("BIST", h.bist, 2);
}

// Needs the position set by a successful FindPciDevice. The header type has to be read before
// anything else, because the layout from 0x10 on depends on it.
void CL_PciDevice::ReadPciHeader() {
  PCI_DEVICE_ENTRY();
  const S_PciConfigRoutines& r = PciConfig();
  const int b = m_lBusNo, d = m_lDeviceNo, f = m_lFunctionNo;
  UINT8 ucType = 0;
  r.pfnInByte(b, d, f, 0x0E, &ucType);
  // Stored in the ordinary record even for a bridge. That does not make the record count as
  // filled, since vendorId is what gets tested.
  m_HeaderDevice.headerType = ucType;
  // Bit 0 alone picks the layout, so the multi-function flag in bit 7 does not disturb it: 0x00
  // and 0x80 are read as ordinary functions, 0x01 and 0x81 as bridges.
  if (!(ucType & 0x01)) {
    S_PciHeaderDevice& h = m_HeaderDevice;
    ReadCommon(b, d, f, h);
    // Six base address registers, from 0x10 for i = 0 to 0x24 for i = 5.
    for (int i = 0; i < 6; ++i) r.pfnInLong(b, d, f, 0x10 + 4 * i, &h.base[i]);
    r.pfnInLong(b, d, f, 0x28, &h.cis);
    r.pfnInWord(b, d, f, 0x2C, &h.subVendorId);
    r.pfnInWord(b, d, f, 0x2E, &h.subSystemId);
    r.pfnInLong(b, d, f, 0x30, &h.romBase);
    r.pfnInByte(b, d, f, 0x3C, &h.intLine);
    r.pfnInByte(b, d, f, 0x3D, &h.intPin);
    r.pfnInByte(b, d, f, 0x3E, &h.minGrant);
    r.pfnInByte(b, d, f, 0x3F, &h.maxLatency);
    // Leaves the bridge record untouched, so after construction at most one of the two has a
    // vendorId.
    return;
  }
  S_PciHeaderBridge& h = m_HeaderBridge;
  ReadCommon(b, d, f, h);
  // A bridge has just two base address registers; from 0x18 on come its bus numbers and forwarding
  // windows.
  r.pfnInLong(b, d, f, 0x10, &h.base[0]);
  r.pfnInLong(b, d, f, 0x14, &h.base[1]);
  r.pfnInByte(b, d, f, 0x18, &h.priBus);
  r.pfnInByte(b, d, f, 0x19, &h.secBus);
  r.pfnInByte(b, d, f, 0x1A, &h.subBus);
  r.pfnInByte(b, d, f, 0x1B, &h.secLatency);
  r.pfnInByte(b, d, f, 0x1C, &h.ioBase);
  r.pfnInByte(b, d, f, 0x1D, &h.ioLimit);
  r.pfnInWord(b, d, f, 0x1E, &h.secStatus);
  r.pfnInWord(b, d, f, 0x20, &h.memBase);
  r.pfnInWord(b, d, f, 0x22, &h.memLimit);
  r.pfnInWord(b, d, f, 0x24, &h.preBase);
  r.pfnInWord(b, d, f, 0x26, &h.preLimit);
  r.pfnInLong(b, d, f, 0x28, &h.preBaseUpper);
  r.pfnInLong(b, d, f, 0x2C, &h.preLimitUpper);
  r.pfnInWord(b, d, f, 0x30, &h.ioBaseUpper);
  r.pfnInWord(b, d, f, 0x32, &h.ioLimitUpper);
  // A bridge keeps its expansion ROM base at 0x38, not at 0x30 as an ordinary function does; 0x30
  // holds the upper IO halves here.
  r.pfnInLong(b, d, f, 0x38, &h.romBase);
  r.pfnInByte(b, d, f, 0x3C, &h.intLine);
  r.pfnInByte(b, d, f, 0x3D, &h.intPin);
  r.pfnInWord(b, d, f, 0x3E, &h.control);
}

// Answers from the copy without a configuration cycle, so a later change of register 0x3C is not
// seen. The INT8 cast does the sign extension: 0x0B gives 11, 0xFF gives -1.
INT32 CL_PciDevice::GetInterrupt() {
  PCI_DEVICE_ENTRY();
  if (m_HeaderBridge.vendorId != 0) return static_cast<INT8>(m_HeaderBridge.intLine);
  if (m_HeaderDevice.vendorId != 0) return static_cast<INT8>(m_HeaderDevice.intLine);
  return kPciErrNotFound;
}

// Reads the live register, not the copy. A result of 0 may be the register's content or mean that
// no function was found; GetDeviceSearchState tells the two apart. lOffset must be a multiple of
// 4, as PCI requires for long-word accesses.
UINT32 CL_PciDevice::ReadPciDeviceLongWord(INT32 lOffset) {
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::Insert(kDebugComponent, kDebugModule, 8, __LINE__, "ReadPciDeviceLongWord %d:%d.%d +0x%x\n",
                           m_lBusNo, m_lDeviceNo, m_lFunctionNo, lOffset);
  if (!Usable()) return 0;
  // Preset, so the result is defined even if the routine stores nothing.
  UINT32 ul = 0;
  PciConfig().pfnInLong(m_lBusNo, m_lDeviceNo, m_lFunctionNo, lOffset, &ul);
  return ul;
}

UINT8 CL_PciDevice::ReadPciDeviceByte(INT32 lOffset) {
  PCI_DEVICE_ENTRY();
  if (!Usable()) return 0;
  UINT8 uc = 0;
  PciConfig().pfnInByte(m_lBusNo, m_lDeviceNo, m_lFunctionNo, lOffset, &uc);
  return uc;
}

// The driver's status is reduced to the class's own codes. A 0 also comes back, with nothing
// written, while m_lGeneralClassState is not 1. The header copies are not updated, so Show goes on
// printing the values from the last ReadPciHeader.
INT32 CL_PciDevice::WritePciDeviceLongWord(INT32 lOffset, UINT32 ulValue) {
  PCI_DEVICE_ENTRY();
  if (m_lGeneralClassState != 1) return 0;
  if (!m_bFindState) return kPciErrNotFound;
  return PciConfig().pfnOutLong(m_lBusNo, m_lDeviceNo, m_lFunctionNo, lOffset, ulValue) == 0 ? 0
                                                                                             : kPciErrWriteRefused;
}

// Same order of checks and same codes as the long-word write, for registers where the neighbouring
// bytes must not be touched.
INT32 CL_PciDevice::WritePciDeviceByte(INT32 lOffset, UINT8 ucValue) {
  PCI_DEVICE_ENTRY();
  if (m_lGeneralClassState != 1) return 0;
  if (!m_bFindState) return kPciErrNotFound;
  return PciConfig().pfnOutByte(m_lBusNo, m_lDeviceNo, m_lFunctionNo, lOffset, ucValue) == 0 ? 0
                                                                                             : kPciErrWriteRefused;
}

// Works on an object without a hit too: the members are printed with m_bFindState false, and
// HeaderShow then adds nothing because both vendor ids are 0.
void CL_PciDevice::Show() {
  PCI_DEVICE_ENTRY();
  printf("CL_PciDevice::Show\n");
  printf("==================================\n");
  printf("m_lDeviceId : 0x%x\n", m_lDeviceId);
  printf("m_lVendorId : 0x%x\n", m_lVendorId);
  printf("m_lDeviceInstance : %d\n", m_lDeviceInstance);
  printf("m_lFunctionNo : %d\n", m_lFunctionNo);
  printf("m_lBusNo : %d\n", m_lBusNo);
  printf("m_lDeviceNo : %d\n", m_lDeviceNo);
  printf("m_bFindState : %s\n", m_bFindState ? "true" : "false");
  printf("m_lGeneralClassState : %d\n", m_lGeneralClassState);
  printf("m_HeaderBridge.vendorId : 0x%x\n", m_HeaderBridge.vendorId);
  printf("m_HeaderDevice.vendorId : 0x%x\n", m_HeaderDevice.vendorId);
  HeaderShow();
}

// The digit count handed to Line follows the width of the field: 2 for a byte, 4 for a word, 8 for
// a long word.
void CL_PciDevice::HeaderShow() {
  PCI_DEVICE_ENTRY();
  if (m_HeaderBridge.vendorId != 0) {
    const S_PciHeaderBridge& h = m_HeaderBridge;
    printf("Bridge:\n");
    CommonLines(h);
    Line("base address 0", h.base[0], 8);
    Line("base address 1", h.base[1], 8);
    Line("primary bus number", h.priBus, 2);
    Line("secondary bus number", h.secBus, 2);
    Line("subordinate bus number", h.subBus, 2);
    Line("secondary latency timer", h.secLatency, 2);
    Line("IO base", h.ioBase, 2);
    Line("IO limit", h.ioLimit, 2);
    Line("secondary status", h.secStatus, 4);
    Line("memory base", h.memBase, 4);
    Line("memory limit", h.memLimit, 4);
    Line("prefetch memory base", h.preBase, 4);
    Line("prefetch memory limit", h.preLimit, 4);
    Line("prefetch memory base upper", h.preBaseUpper, 8);
    Line("prefetch memory limit upper", h.preLimitUpper, 8);
    Line("IO base upper 16 bits", h.ioBaseUpper, 4);
    Line("IO limit upper 16 bits", h.ioLimitUpper, 4);
    Line("expansion ROM base address", h.romBase, 8);
    Line("interrupt line", h.intLine, 2);
    Line("interrupt pin", h.intPin, 2);
    Line("bridge control", h.control, 4);
  }
  if (m_HeaderDevice.vendorId != 0) {
    const S_PciHeaderDevice& h = m_HeaderDevice;
    printf("Device:\n");
    CommonLines(h);
    for (int i = 0; i < 6; ++i) {
      // The longest text, "base address 5", takes 15 bytes with its terminator.
      char ac[20];
      std::snprintf(ac, sizeof ac, "base address %d", i);
      Line(ac, h.base[i], 8);
    }
    Line("cardBus CIS pointer", h.cis, 8);
    Line("sub system vendor ID", h.subVendorId, 4);
    Line("sub system ID", h.subSystemId, 4);
    Line("expansion ROM base address", h.romBase, 8);
    Line("interrupt line", h.intLine, 2);
    Line("interrupt pin", h.intPin, 2);
    Line("min Grant", h.minGrant, 2);
    Line("max Latency", h.maxLatency, 2);
  }
}

// Prints a heading for the class and, if the table has a matching row, a second line. Class 07,
// sub-class 00, interface 02 gives the communication heading and the 16550 line; interface 05
// would give the heading alone.
void CL_PciDevice::ClassShow(INT32 lClass, INT32 lSubClass, INT32 lProgIf) {
  PCI_DEVICE_ENTRY();
  // The second line of the four classes with one: by sub-class, and for
  // the display and communication classes by programming interface too.
  struct S_Sub {
    INT32 lClass, lSubClass, lProgIf;  // -1: any programming interface
    const char* pcText;
  };
  static const S_Sub s_astSub[] = {
      {0x02, 0x00, -1, "Ethernet controller."},
      {0x02, 0x01, -1, "Token Ring controller."},
      {0x02, 0x02, -1, "FDDI controller."},
      {0x02, 0x03, -1, "ATM controller."},
      {0x02, 0x80, -1, "Other network controller."},
      {0x03, 0x00, 0x00,
       "VGA-compatible controller. Memory addresses 0A0000h thru 0BFFFFh.\n"
       "I/O addresses 3B0h to 3BBh and 3C0h to 3DFh and all aliases of these addresses."},
      {0x03, 0x00, 0x01, "8514-compatible controller -- 2E8h and its aliases, 2EAh-2EFh."},
      {0x03, 0x01, 0x00, "XGA controller."},
      {0x03, 0x80, 0x00, "Other display controller."},
      {0x06, 0x00, -1, "Host bridge."},
      {0x06, 0x01, -1, "ISA bridge."},
      {0x06, 0x02, -1, "EISA bridge."},
      {0x06, 0x03, -1, "MCA bridge."},
      {0x06, 0x04, -1, "PCI-to-PCI bridge."},
      {0x06, 0x05, -1, "PCMCIA bridge."},
      {0x06, 0x06, -1, "NuBus bridge."},
      {0x06, 0x07, -1, "CardBus bridge."},
      {0x06, 0x80, -1, "Other bridge device."},
      {0x07, 0x00, 0x00, "Generic XT-compatible serial controller."},
      {0x07, 0x00, 0x01, "16450-compatible serial controller."},
      {0x07, 0x00, 0x02, "16550-compatible serial controller."},
      {0x07, 0x01, 0x00, "Parallel port."},
      {0x07, 0x01, 0x01, "Bidirectional parallel port."},
      {0x07, 0x01, 0x02, "ECP 1.X compliant parallel port."},
      {0x07, 0x80, 0x00, "Other communications device."},
  };
  // Indexed by the class code, 0x00 to 0x0C, so the order is fixed and a new heading can only be
  // appended.
  static const char* const s_apcHeading[] = {
      "Device was built before Class Code definitions were finalized.",
      "Mass storage controller.",
      "Network controller.",
      "Display controller.",
      "Multimedia device.",
      "Memory controller.",
      "Bridge device.",
      "Simple communication controllers.",
      "Base system peripherals.",
      "Input devices.",
      "Docking stations.",
      "Processors.",
      "Serial bus controllers.",
  };
  // lClass is signed, hence the lower bound. 0x0D up to 0xFE fall through to "Reserved."
  if (lClass >= 0 && lClass < static_cast<INT32>(sizeof s_apcHeading / sizeof s_apcHeading[0]))
    printf("%s\n", s_apcHeading[lClass]);
  else if (lClass == 0xFF)
    printf("Device does not fit in any defined classes.\n");
  else
    printf("Reserved.\n");
  // Runs on after a match. No two rows fit the same three codes, so one line at most is printed; a
  // new row has to keep it that way.
  for (const S_Sub& s : s_astSub)
    if (s.lClass == lClass && s.lSubClass == lSubClass && (s.lProgIf < 0 || s.lProgIf == lProgIf))
      printf("%s\n", s.pcText);
}

// Probes all 32 x 8 = 256 device and function numbers of the one bus and does not follow bridges
// to others.
INT32 PciDeviceShow(INT32 lBusNo, INT32 lNoDetails) {
  printf("function number entspricht der nummer des Subdevice innerhalb des PCI Devices \n");
  printf("bus       device    function  vendorID  deviceID  class\n");
  const S_PciConfigRoutines& r = PciConfig();
  for (int lDevice = 0; lDevice < 32; ++lDevice) {
    for (int lFunction = 0; lFunction < 8; ++lFunction) {
      // An absent function reads as vendor 0xFFFF. The same preset makes a read that stores
      // nothing count as absent.
      UINT16 uwVendor = 0xFFFF, uwDevice = 0xFFFF;
      UINT8 ucProgIf = 0, ucSubClass = 0, ucClass = 0;
      r.pfnInWord(lBusNo, lDevice, lFunction, 0x00, &uwVendor);
      r.pfnInWord(lBusNo, lDevice, lFunction, 0x02, &uwDevice);
      r.pfnInByte(lBusNo, lDevice, lFunction, 0x09, &ucProgIf);
      r.pfnInByte(lBusNo, lDevice, lFunction, 0x0A, &ucSubClass);
      r.pfnInByte(lBusNo, lDevice, lFunction, 0x0B, &ucClass);
      // Goes on with the next function instead of leaving the device, since function numbers may
      // have gaps.
      if (uwVendor == 0xFFFF) continue;
      printf(" Vendorname: %s\n", pci_strvendor(uwVendor));
      printf(" Devicename: %s\n", pci_strdev(uwVendor, uwDevice));
      // The last column packs the class bytes into one number: class 06, sub-class 04, interface
      // 00 appear as 00060400.
      printf("%.8x  %.8x  %.8x  %.8x  %.8x  %.8x\n", static_cast<unsigned>(lBusNo), static_cast<unsigned>(lDevice),
             static_cast<unsigned>(lFunction), uwVendor, uwDevice,
             static_cast<unsigned>(ucClass) << 16 | static_cast<unsigned>(ucSubClass) << 8 | ucProgIf);
      if (lNoDetails == 0) ShowPciDevice(uwDevice, uwVendor, lBusNo);
    }
  }
  return 0;
}

// The temporary object does the work: its constructor searches and copies the header, Show prints
// it. lBusNo is only what gets displayed when the search finds nothing.
void ShowPciDevice(INT32 lDeviceId, INT32 lVendorId, INT32 lBusNo) {
  CL_PciDevice o(lDeviceId, lVendorId, lBusNo, 0);
  o.Show();
}

INT32 DebugTestFuncPciDevice(INT32 lCharacter, INT32 lLevel) {
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::Insert(CL_PciDevice::kDebugComponent, CL_PciDevice::kDebugModule, lLevel, -1, "%c",
                           static_cast<char>(lCharacter));
  // Starting from 0, three calls pass straight through and the fourth resets the counter and
  // sleeps one tick, then the seventh and so on. A burst of characters thus gives other tasks a
  // turn every three calls.
  if (g_ulGlobalDebugFunctionCounter > 2) {
    g_ulGlobalDebugFunctionCounter = 0;
    taskDelay(1);
  }
  ++g_ulGlobalDebugFunctionCounter;
  return lCharacter;
}
