/*
 * Finds the netX hardware of the controller, registers it with the cifX toolkit and gives the
 * shell functions that print its state. The constructor installs the OS table, searches for the
 * onboard netX on PCI and identifies the modules in the option slots. Init then turns the usable
 * slots into toolkit device records of the same index and opens m_hDriver, so it has to run before
 * anything that uses that handle. The shell functions reach the object through g_pNetXDrv, which
 * stays null when no onboard netX was found, and they do nothing in that case. Results go partly
 * to stdout and partly to the debug log.
 */
#include "NetXDrv.h"

#include <cstdio>
#include <cstring>

#include "GlobalDebug.h"
#include "NetXOs.h"
#include "PciDevice.h"
#include "QuorvaneHwType.h"
#include "QuorvanePCFpga.h"
#include "QuorvanePCOrfbusQk1Serc.h"
#include "cifXErrors.h"
#include "cifXToolkit.h"
#include "regAccess.h"

CL_NetXDrv* g_pNetXDrv = nullptr;

namespace {

constexpr int32_t kPciBar0 = 0x10;
// The low four bits of a PCI memory base address register are flags, not address: 0xF0000008
// stands for a window at 0xF0000000.
constexpr uint32_t kBarMemoryMask = 0xFFFFFFF0u;
constexpr int kTraceLevelError = 8;
constexpr int kDebugLevel = 5;

// This is a macro so that __LINE__ gives the line of the caller.
#define NETXDRV_DEBUG(level, ...) \
  CL_GlobalDebug::InsertM(CL_NetXDrv::kDebugComponent, CL_NetXDrv::kDebugModule, level, 1, __LINE__, __VA_ARGS__)

// Cuts the pointer to 32 bits to match the %X formats; the result is meant for output only.
unsigned Word(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

// Returns either a literal or acOther, so the caller's buffer must live as long as the result is
// used. The longest text, "unbekannter Typ 65535", needs 22 bytes with its terminator.
const char* ProtocolText(uint16_t uwType, char* acOther, size_t ulBytes) {
  switch (uwType) {
    case 15: return "CANopen-Master";
    case 32: return "PROFIBUS-Master";
    case 34: return "PROFIBUS-Slave";
    case 80: return "PROFINET-Controller";
    case 83: return "PROFINET-Device";
    case 101: return "EtherNet/IP-Adapter";
    default: std::snprintf(acOther, ulBytes, "unbekannter Typ %i", uwType); return acOther;
  }
}

const char* ModuleText(uint8_t ucType) {
  switch (ucType) {
    case CL_NetXDrv::kModuleOnboard: return "netX Onboard";
    case CL_NetXDrv::kModuleXqNe: return "XQ-NE";
    case CL_NetXDrv::kModuleXqP: return "XQ-P";
    case CL_NetXDrv::kModuleXqC: return "XQ-C";
    default: return "kein Modul";
  }
}

// Breaks the line after every 16th byte and once more at the end, so 32 bytes give two full lines
// and an empty one. A length of zero prints just the line end.
void DumpBytes(const uint8_t* pb, uint32_t ulLen) {
  for (uint32_t i = 0; i < ulLen; i++) {
    std::printf("%02X ", pb[i]);
    if (i % 16 == 15) std::printf("\n");
  }
  std::printf("\n");
}

// A channel information record into the debug log.
void LogChannel(uint32_t ulChannel, const CHANNEL_INFORMATION& c) {
  // The name comes with a length and need not be terminated. The extra zero byte ends it, and the
  // length is limited to the field so that a larger value cannot read past it.
  char acName[sizeof c.abFWName + 1] = {};
  std::memcpy(acName, c.abFWName, c.bFWNameLength < sizeof c.abFWName ? c.bFWNameLength : sizeof c.abFWName);
  NETXDRV_DEBUG(kDebugLevel, " - Channel %u:\n", ulChannel);
  NETXDRV_DEBUG(kDebugLevel, "    Firmware : %s\n", acName);
  NETXDRV_DEBUG(kDebugLevel, "    Version  : %u.%u.%u build %u\n", c.usFWMajor, c.usFWMinor, c.usFWRevision,
                c.usFWBuild);
  NETXDRV_DEBUG(kDebugLevel, "    Date     : %02u/%02u/%04u\n", c.bFWMonth, c.bFWDay, c.usFWYear);
}

}  // namespace

// Prints the header and the data of a packet to stdout; a null pointer is ignored.
void NetXPrintPacket(const CIFX_PACKET* ptPacket) {
  if (ptPacket == nullptr) return;
  const CIFX_PACKET_HEADER& h = ptPacket->tHeader;
  std::printf("Dest   : 0x%08X      ID   : 0x%08X\n", h.ulDest, h.ulId);
  std::printf("Src    : 0x%08X      Sta  : 0x%08X\n", h.ulSrc, h.ulState);
  std::printf("DestID : 0x%08X      Cmd  : 0x%08X\n", h.ulDestId, h.ulCmd);
  std::printf("SrcID  : 0x%08X      Ext  : 0x%08X\n", h.ulSrcId, h.ulExt);
  std::printf("Len    : 0x%08X      Rout : 0x%08X\n", h.ulLen, h.ulRout);
  std::printf("Data:\n");
  // The length is the card's word: never more than the packet holds.
  DumpBytes(ptPacket->abData, h.ulLen < CIFX_MAX_DATA_SIZE ? h.ulLen : CIFX_MAX_DATA_SIZE);
  std::fflush(stdout);
}

CL_NetXDrv::CL_NetXDrv() {
  // Each slot gets a record whatever is found later, so the other methods use m_arrptSlot without
  // a null check.
  for (S_NetXSlot*& p : m_arrptSlot) p = new S_NetXSlot();
  // AllocateDmaBuffer, FreeDmaBuffer and Init fetch this table again for their memory functions,
  // so it is installed before any of them can run.
  cifXTKitSetOsTable(&NetXOsTable());
  m_pPciDevice = new CL_PciDevice(kDeviceId, kVendorId, 0, 0);
  // Without the onboard netX the object still exists, but the option slots are not examined and
  // the shell functions cannot reach it.
  if (!m_pPciDevice->GetDeviceSearchState()) {
    NETXDRV_DEBUG(1, "Hardwarefehler kein netX Onboard gefunden\n");
    g_pNetXDrv = nullptr;
    return;
  }
  g_pNetXDrv = this;
  NETXDRV_DEBUG(kDebugLevel, "netX als PCI-Device gefunden\n");
  // The routing of the netX ports starts cleared; hardware type 1 has no
  // such register.
  if (g_pQuorvanePCFpga != nullptr && g_pQuorvanePCFpga->m_pOptionModuleReg != nullptr)
    regWrite32(g_pQuorvanePCFpga->m_pOptionModuleReg, 0);
  // The bus address is used directly as a pointer, which requires the PCI window to be mapped one
  // to one.
  auto* pDpm = reinterpret_cast<uint8_t*>(
      static_cast<uintptr_t>(m_pPciDevice->ReadPciDeviceLongWord(kPciBar0) & kBarMemoryMask));
  // Slots 0 and 1 both describe the one onboard netX and share its memory window. Init starts at
  // slot 1, so the device is added only once.
  for (int i = 0; i < 2; i++) {
    m_arrptSlot[i]->ucModuleType = kModuleOnboard;
    m_arrptSlot[i]->pDpmBase = pDpm;
  }
  // The windows of the option slots are known only through this object; without it both slots keep
  // their initial state.
  if (g_pQuorvanePCOrfbusQk1Serc == nullptr) return;
  // On hardware type 1 the right window is the FPGA's CAN controller,
  // which no option module identifies: it is left unread.
  if (GetHwType() != GLOBAL_HW_TYPE_1) DetectOptionSlot(kSlotRight, g_pQuorvanePCOrfbusQk1Serc->m_pOrimFieldBus1Reg, "right");
  DetectOptionSlot(kSlotLeft, g_pQuorvanePCOrfbusQk1Serc->m_pOrimFieldBus0Reg, "left");
}

// Only the identification is read: "netX" or "BOOT" (an XQ-NE's netX
// runs its firmware or its boot loader), else the first word.
void CL_NetXDrv::DetectOptionSlot(int iSlot, uint8_t* pWindow, const char* pszSide) {
  if (pWindow == nullptr) return;
  // Volatile, because these are reads from a hardware window that the compiler must not merge or
  // leave out. The cookie is copied byte by byte for the same reason, since memcmp does not take a
  // volatile pointer.
  const volatile uint8_t* pb = pWindow;
  char acCookie[4];
  for (int i = 0; i < 4; i++) acCookie[i] = static_cast<char>(pb[i]);
  S_NetXSlot& t = *m_arrptSlot[iSlot];
  if (std::memcmp(acCookie, "netX", 4) == 0 || std::memcmp(acCookie, "BOOT", 4) == 0) {
    t.ucModuleType = kModuleXqNe;
    // Only an XQ-NE gets a memory base here, since it is the only option module that Init
    // registers with the toolkit.
    t.pDpmBase = pWindow;
    NETXDRV_DEBUG(kDebugLevel, "XQ-NE %s gefunden\n", pszSide);
    NETXDRV_DEBUG(kDebugLevel, "Basisadresse:0x%X\n", Word(pWindow));
    return;
  }
  // The first word is put together low byte first and masked before the comparison. If neither
  // identification matches, the slot is left as it was.
  const uint16_t uwIdent = static_cast<uint16_t>((pb[0] | (pb[1] << 8)) & kIdentMask);
  if (uwIdent == kIdentXqC) {
    t.ucModuleType = kModuleXqC;
    NETXDRV_DEBUG(kDebugLevel, "XQ-C %s gefunden\n", pszSide);
  } else if (uwIdent == kIdentXqP) {
    t.ucModuleType = kModuleXqP;
    NETXDRV_DEBUG(kDebugLevel, "XQ-P %s gefunden\n", pszSide);
  }
}

// Only the links go: the slots, records and buffers live as long as the
// controller.
CL_NetXDrv::~CL_NetXDrv() {
  // A newer object may have taken over the pointer, and the end of an older one must not clear
  // that link.
  if (g_pNetXDrv == this) g_pNetXDrv = nullptr;
  delete m_pPciDevice;
  m_pPciDevice = nullptr;
}

// Gets one zeroed, aligned buffer and describes it in ptBuffer. On failure the record stays all
// zero, so passing it to FreeDmaBuffer is harmless.
bool CL_NetXDrv::AllocateDmaBuffer(uint32_t ulSize, CIFX_DMABUFFER_T* ptBuffer) {
  std::memset(ptBuffer, 0, sizeof *ptBuffer);
  const CIFX_OS_TABLE* os = cifXTKitGetOsTable();
  // This host's memory is coherent for the card as a bus master: no
  // cache maintenance is needed around a transfer.
  void* pvRaw = os != nullptr ? os->pfnMemalloc(ulSize + kDmaAlign) : nullptr;
  if (pvRaw == nullptr) return false;
  // Rounds up to the next multiple of kDmaAlign, which must be a power of two; the extra kDmaAlign
  // bytes requested above leave room for the shift. If it were 0x100, a raw address of 0x12345
  // would become 0x12400, and an address already aligned would stay.
  const uintptr_t ulAligned = (reinterpret_cast<uintptr_t>(pvRaw) + kDmaAlign - 1) & ~uintptr_t(kDmaAlign - 1);
  // The end of the buffer is tested, not its start: 0x1000 bytes at 0x7FFFF000 end exactly at the
  // limit and are accepted.
  if (ulAligned + ulSize > 0x80000000u) {
    // No 32-bit bus address for the card.
    os->pfnMemfree(pvRaw);
    return false;
  }
  std::memset(reinterpret_cast<void*>(ulAligned), 0, ulSize);
  ptBuffer->ulSize = ulSize;
  // The card is given the CPU address unchanged, so this memory too must be mapped one to one.
  ptBuffer->ulPhysicalAddress = static_cast<uint32_t>(ulAligned);
  ptBuffer->pvBuffer = reinterpret_cast<void*>(ulAligned);
  // The raw pointer is kept because pfnMemfree must get back what pfnMemalloc returned, not the
  // aligned address.
  ptBuffer->pvUser = pvRaw;
  return true;
}

// Clearing the record after the release means that a second call finds pvUser null and frees
// nothing.
void CL_NetXDrv::FreeDmaBuffer(CIFX_DMABUFFER_T* ptBuffer) {
  const CIFX_OS_TABLE* os = cifXTKitGetOsTable();
  if (ptBuffer->pvUser != nullptr && os != nullptr) os->pfnMemfree(ptBuffer->pvUser);
  std::memset(ptBuffer, 0, sizeof *ptBuffer);
}

// Fills the device record and hands it to the toolkit. The record must exist and be zeroed
// beforehand, because ulDMABufferCount is counted up from what it holds; Init takes care of both.
int32_t CL_NetXDrv::AddDevice(int iRecord, const S_NetXSlot& tSlot, const char* pszName, const char* pszAlias,
                              bool bOnboard) {
  DEVICEINSTANCE& t = *m_arrptDevInstance[iRecord];
  t.fPCICard = bOnboard ? 1 : 0;
  t.bIrqNumber = bOnboard ? kOnboardIrq : 0;
  t.fIrqEnabled = 0;
  t.ulDPMSize = bOnboard ? kOnboardDpmBytes : kXqNeDpmBytes;
  std::snprintf(t.szName, sizeof t.szName, "%s", pszName);
  std::snprintf(t.szAlias, sizeof t.szAlias, "%s", pszAlias);
  t.pbDPM = tSlot.pDpmBase;
  t.pvOSDependent = &t;
  if (bOnboard) {
    for (uint32_t i = 0; i < CIFX_MAX_DMA_BUFFERS; i++) {
      // The loop stops at the first failure, so the counted buffers are always the first ones
      // without a gap. The device is still added with fewer buffers, or with none.
      if (!AllocateDmaBuffer(kDmaBufferBytes, &t.atDmaBuffers[i])) {
        USER_Trace(&t, kTraceLevelError, "Failed allocating cache-safe buffer for DMA transfers!");
        break;
      }
      t.ulDMABufferCount++;
    }
  }
  const int32_t lRet = cifXTKitAddDevice(&t);
  NETXDRV_DEBUG(kDebugLevel, "cifXTKitAddDevice Result = %i\n", lRet);
  return lRet;
}

int32_t CL_NetXDrv::Init() {
  const CIFX_OS_TABLE* os = cifXTKitGetOsTable();
  // The records are zeroed for two readers: AddDevice counts its DMA buffers from zero, and
  // ShowNetXDevInfo takes an empty name as a record without a device. A record that could not be
  // allocated stays null and its slot is passed over below.
  for (DEVICEINSTANCE*& p : m_arrptDevInstance) {
    if (p == nullptr && os != nullptr) p = static_cast<DEVICEINSTANCE*>(os->pfnMemalloc(sizeof(DEVICEINSTANCE)));
    if (p != nullptr) std::memset(p, 0, sizeof *p);
  }
  g_ulTraceLevel = 15;
  // The toolkit must be initialised before devices are added to it. On an error Init ends here,
  // with no device added and m_hDriver not opened.
  int32_t lRet = cifXTKitInit();
  if (lRet != CIFX_NO_ERROR) {
    NETXDRV_DEBUG(kDebugLevel, "ende Init %i\n", lRet);
    return lRet;
  }
  uint32_t ulBoard = 0;
  for (int iSlot = 1; iSlot < kSlots; iSlot++) {
    S_NetXSlot& t = *m_arrptSlot[iSlot];
    if (m_arrptDevInstance[iSlot] == nullptr) continue;
    if (t.ucModuleType == kModuleOnboard) {
      // These names are also the keys for opening the devices: ShowChannelDemoDrv and
      // ShowGetSecurityZone1 use "PCI-netX", and FirstXqNe returns the two XQ-NE names. A change
      // here must be made there as well.
      AddDevice(iSlot, t, "PCI-netX", "Onboard", true);
    } else if (t.ucModuleType == kModuleXqNe) {
      const bool bRight = iSlot == kSlotRight;
      AddDevice(iSlot, t, bRight ? "XQ-NE_R" : "XQ-NE_L", bRight ? "XQ-NE-Right" : "XQ-NE-left", false);
    } else {
      continue;
    }
    // Board numbers count the slots handed to AddDevice, not the slot index: with the onboard netX
    // and only a left XQ-NE they are 0 and 1.
    t.ulBoardNumber = ulBoard++;
  }
  // The enumeration opens and closes a driver handle of its own, so it can run before m_hDriver is
  // opened.
  EnumerateIntoDebugLog();
  lRet = xDriverOpen(&m_hDriver);
  NETXDRV_DEBUG(kDebugLevel, "ende Init %i\n", lRet);
  return lRet;
}

// Sends a request for one security zone to the system device of the named board and waits for the
// answer in ptPacket, which holds at most ulSize bytes. The first error is returned. If opening or
// sending fails, ptPacket is not written, so a caller that prints it anyway should pass it zeroed.
int32_t CL_NetXDrv::GetUserSecurityData(unsigned int uiZone, char* pszDeviceName, CIFX_PACKET* ptPacket,
                                        unsigned int ulSize) {
  if (pszDeviceName == nullptr || ptPacket == nullptr) return CIFX_INVALID_POINTER;
  CIFXHANDLE hSys = nullptr;
  int32_t lRet = xSysdeviceOpen(m_hDriver, pszDeviceName, &hSys);
  if (lRet != CIFX_NO_ERROR) return lRet;
  CIFX_PACKET tRequest = {};
  tRequest.tHeader.ulCmd = kCmdSecurity;
  tRequest.tHeader.ulLen = 4;
  const uint32_t ulZone = uiZone;
  // The zone number is the whole data of the request, four bytes in the host's byte order,
  // matching ulLen.
  std::memcpy(tRequest.abData, &ulZone, 4);
  lRet = xSysdevicePutPacket(hSys, &tRequest, kPacketTimeoutMs);
  // The answer is fetched only if the request went out, while the close below runs in both cases.
  if (lRet == CIFX_NO_ERROR) lRet = xSysdeviceGetPacket(hSys, ulSize, ptPacket, kPacketTimeoutMs);
  xSysdeviceClose(hSys);
  return lRet;
}

// Writes the boards and their channels into the debug log. The toolkit reports the end of each
// list as an error, which is what ends the two open loops. m_tBoardInfo and m_tChannelInfo are
// overwritten on each find and so keep the last one.
void CL_NetXDrv::EnumerateIntoDebugLog() {
  CIFXHANDLE hDriver = nullptr;
  if (xDriverOpen(&hDriver) != CIFX_NO_ERROR) return;
  for (uint32_t ulBoard = 0;; ulBoard++) {
    BOARD_INFORMATION b = {};
    if (xDriverEnumBoards(hDriver, ulBoard, sizeof b, &b) != CIFX_NO_ERROR) break;
    m_tBoardInfo = b;
    NETXDRV_DEBUG(kDebugLevel, " Alias        : %s\n", b.abBoardAlias);
    NETXDRV_DEBUG(kDebugLevel, " DeviceNumber : %u\n", b.tSystemInfo.ulDeviceNumber);
    NETXDRV_DEBUG(kDebugLevel, " SerialNumber : %u\n", b.tSystemInfo.ulSerialNumber);
    NETXDRV_DEBUG(kDebugLevel, " Board ID     : %u\n", b.ulBoardID);
    NETXDRV_DEBUG(kDebugLevel, " System Error : 0x%08X\n", b.ulSystemError);
    NETXDRV_DEBUG(kDebugLevel, " Channels     : %u\n", b.ulChannelCnt);
    NETXDRV_DEBUG(kDebugLevel, " DPM Size     : %u\n", b.ulDpmTotalSize);
    for (uint32_t ulChannel = 0;; ulChannel++) {
      CHANNEL_INFORMATION c = {};
      if (xDriverEnumChannels(hDriver, ulBoard, ulChannel, sizeof c, &c) != CIFX_NO_ERROR) break;
      m_tChannelInfo = c;
      LogChannel(ulChannel, c);
    }
  }
  xDriverClose(hDriver);
}

// The right slot goes before the left one. The module type found by the constructor decides, not
// the success of AddDevice, so opening the returned name can still fail.
const char* CL_NetXDrv::FirstXqNe() const {
  if (m_arrptSlot[kSlotRight]->ucModuleType == kModuleXqNe) return "XQ-NE_R";
  if (m_arrptSlot[kSlotLeft]->ucModuleType == kModuleXqNe) return "XQ-NE_L";
  return nullptr;
}

// ---- the shell ----------------------------------------------------------------------

namespace {

// The callers have already checked g_pNetXDrv. The packet starts zeroed and is printed after an
// error too, so a request that could not be sent shows a packet of zeros.
void ShowSecurityZone(unsigned int uiZone, const char* pszBoard) {
  CIFX_PACKET tPacket = {};
  const int32_t lRet = g_pNetXDrv->GetUserSecurityData(uiZone, const_cast<char*>(pszBoard), &tPacket, sizeof tPacket);
  if (lRet != CIFX_NO_ERROR) std::printf("GetUserSecurityData %s: 0x%08X\n", pszBoard, static_cast<unsigned>(lRet));
  NetXPrintPacket(&tPacket);
}

// The first fitted XQ-NE, or the line that says none is.
const char* XqNeOrSay(const char* pszWho) {
  const char* psz = g_pNetXDrv->FirstXqNe();
  if (psz == nullptr) {
    std::printf("%s: kein XQ-NE vorhanden\n", pszWho);
    std::fflush(stdout);
  }
  return psz;
}

}  // namespace

extern "C" {

void ShowNetXDevInfo(void) {
  if (g_pNetXDrv == nullptr) return;
  // The texts follow the slot index, with the onboard netX in the first two places.
  static const char* const kPlaces[CL_NetXDrv::kSlots] = {"OnBoard ", "OnBoard ", "Right   ", "Left    "};
  for (int i = 0; i < CL_NetXDrv::kSlots; i++) {
    const S_NetXSlot& t = *g_pNetXDrv->m_arrptSlot[i];
    char acOther[32];
    std::printf("lIndex = %i %s%s %s\n", i, kPlaces[i], ModuleText(t.ucModuleType),
                ProtocolText(t.uwFieldbusType, acOther, sizeof acOther));
    std::printf("Basisadresse: 0x%X\n", Word(t.pDpmBase));
    std::printf("pConnector:0x%X\n", Word(t.pConnector));
    std::printf("BordNumber: %i\n", static_cast<int>(t.ulBoardNumber));
    std::printf("ChannelNumber: %i\n", static_cast<int>(t.ulChannelNumber));
    std::printf("UsedChannel: %i\n", t.bUsed);
  }
  std::printf("=============ShowDevInstanceInfo=============\n");
  // Starts at 1 because Init adds no device for slot 0.
  for (int i = 1; i < CL_NetXDrv::kSlots; i++) {
    const DEVICEINSTANCE* p = g_pNetXDrv->m_arrptDevInstance[i];
    // A record no device was added with holds nothing to show.
    if (p == nullptr || p->szName[0] == '\0') continue;
    std::printf("m_arrptDevInstance PCICard %i\n", p->fPCICard);
    std::printf("IrqNumber %i\n", p->bIrqNumber);
    std::printf("bIrqEnabled %i\n", p->fIrqEnabled);
    std::printf("Name %.16s\n", p->szName);
    std::printf("Alias %.16s\n", p->szAlias);
  }
  std::fflush(stdout);
  g_pNetXDrv->EnumerateIntoDebugLog();
}

// Prints nothing on the shell; the result is found in the debug log.
void ShowEnumBoardDemoDrv(void) {
  if (g_pNetXDrv == nullptr) return;
  g_pNetXDrv->EnumerateIntoDebugLog();
}

void ShowChannelDemoDrv(void) {
  if (g_pNetXDrv == nullptr) return;
  CIFXHANDLE hChannel = nullptr;
  int32_t lRet = xChannelOpen(g_pNetXDrv->m_hDriver, const_cast<char*>("PCI-netX"), 0, &hChannel);
  if (lRet != CIFX_NO_ERROR) {
    std::printf("xChannelOpen PCI-netX 0: 0x%08X\n", static_cast<unsigned>(lRet));
    std::fflush(stdout);
    return;
  }
  CHANNEL_INFORMATION c = {};
  if (xChannelInfo(hChannel, sizeof c, &c) == CIFX_NO_ERROR) LogChannel(0, c);
  CIFX_PACKET tPacket = {};
  // The echo request carries the bytes 0 to 15, so the returned packet can be compared with it by
  // eye.
  tPacket.tHeader.ulCmd = CIFX_CMD_ECHO_REQ;
  tPacket.tHeader.ulLen = 16;
  for (uint32_t i = 0; i < 16; i++) tPacket.abData[i] = static_cast<uint8_t>(i);
  std::printf("xChannelPutPacket: 0x%08X\n", static_cast<unsigned>(xChannelPutPacket(hChannel, &tPacket, 10)));
  NetXPrintPacket(&tPacket);
  // Cleared so that a failed get prints zeros and not the request again, which would look like a
  // good echo.
  std::memset(&tPacket, 0, sizeof tPacket);
  std::printf("xChannelGetPacket: 0x%08X\n",
              static_cast<unsigned>(xChannelGetPacket(hChannel, sizeof tPacket, &tPacket, 20)));
  NetXPrintPacket(&tPacket);
  // Each pass writes its own number into 32 output bytes, so this changes the real outputs of the
  // channel: when the writes succeed, they hold 9 at the end.
  for (uint8_t bPass = 0; bPass < 10; bPass++) {
    uint8_t abIn[32] = {};
    uint8_t abOut[32];
    std::memset(abOut, bPass, sizeof abOut);
    lRet = xChannelIORead(hChannel, 0, 0, sizeof abIn, abIn, 10);
    std::printf("%u: xChannelIORead: 0x%08X\n", static_cast<unsigned>(bPass), static_cast<unsigned>(lRet));
    DumpBytes(abIn, sizeof abIn);
    lRet = xChannelIOWrite(hChannel, 0, 0, sizeof abOut, abOut, 10);
    std::printf("%u: xChannelIOWrite: 0x%08X\n", static_cast<unsigned>(bPass), static_cast<unsigned>(lRet));
    DumpBytes(abOut, sizeof abOut);
  }
  xChannelClose(hChannel);
  std::fflush(stdout);
}

// Shows the system information and mailbox state of the first XQ-NE in the debug log, then a
// security request and its answer on stdout.
void ShowSysdeviceDemoDrv(void) {
  if (g_pNetXDrv == nullptr) return;
  const char* pszBoard = XqNeOrSay("ShowSysdeviceDemoDrv");
  if (pszBoard == nullptr) return;
  CIFXHANDLE hSys = nullptr;
  int32_t lRet = xSysdeviceOpen(g_pNetXDrv->m_hDriver, const_cast<char*>(pszBoard), &hSys);
  if (lRet != CIFX_NO_ERROR) {
    std::printf("xSysdeviceOpen %s: 0x%08X\n", pszBoard, static_cast<unsigned>(lRet));
    std::fflush(stdout);
    return;
  }
  SYSTEM_CHANNEL_SYSTEM_INFO_BLOCK tInfo = {};
  if (xSysdeviceInfo(hSys, CIFX_INFO_CMD_SYSTEM_INFO_BLOCK, sizeof tInfo, &tInfo) == CIFX_NO_ERROR) {
    NETXDRV_DEBUG(kDebugLevel, "System information block of %s:\n", pszBoard);
    // The cookie is four characters without a terminator, hence the limit in the format.
    NETXDRV_DEBUG(kDebugLevel, " Cookie       : %.4s\n", reinterpret_cast<const char*>(tInfo.abCookie));
    NETXDRV_DEBUG(kDebugLevel, " DPM Size     : %u\n", tInfo.ulDpmTotalSize);
    NETXDRV_DEBUG(kDebugLevel, " DeviceNumber : %u\n", tInfo.ulDeviceNumber);
    NETXDRV_DEBUG(kDebugLevel, " SerialNumber : %u\n", tInfo.ulSerialNumber);
  }
  uint32_t ulRecv = 0, ulSend = 0;
  if (xSysdeviceGetMBXState(hSys, &ulRecv, &ulSend) == CIFX_NO_ERROR)
    NETXDRV_DEBUG(kDebugLevel, " Mailbox      : %u to get, send %s\n", ulRecv, ulSend != 0 ? "free" : "full");
  CIFX_PACKET tPacket = {};
  tPacket.tHeader.ulCmd = CL_NetXDrv::kCmdSecurity;
  tPacket.tHeader.ulLen = 4;
  // The rest of abData is zero, so on a little-endian host this one byte makes the same 32-bit
  // zone number 1 that GetUserSecurityData would copy in.
  tPacket.abData[0] = 1;
  std::printf("xSysdevicePutPacket: 0x%08X\n", static_cast<unsigned>(xSysdevicePutPacket(hSys, &tPacket, 10)));
  std::memset(&tPacket, 0, sizeof tPacket);
  std::printf("xSysdeviceGetPacket: 0x%08X\n",
              static_cast<unsigned>(xSysdeviceGetPacket(hSys, sizeof tPacket, &tPacket, 20)));
  NetXPrintPacket(&tPacket);
  xSysdeviceClose(hSys);
}

void ShowBlockDemoDrv(void) {
  if (g_pNetXDrv == nullptr) return;
  const char* pszBoard = XqNeOrSay("ShowBlockDemoDrv");
  if (pszBoard == nullptr) return;
  CIFXHANDLE hChannel = nullptr;
  int32_t lRet = xChannelOpen(g_pNetXDrv->m_hDriver, const_cast<char*>(pszBoard), 0, &hChannel);
  if (lRet != CIFX_NO_ERROR) {
    std::printf("xChannelOpen %s 0: 0x%08X\n", pszBoard, static_cast<unsigned>(lRet));
    std::fflush(stdout);
    return;
  }
  uint8_t abControl[4] = {};
  lRet = xChannelControlBlock(hChannel, CIFX_CMD_READ_DATA, 0, sizeof abControl, abControl);
  std::printf("xChannelControlBlock read: 0x%08X\n", static_cast<unsigned>(lRet));
  DumpBytes(abControl, sizeof abControl);
  // After a successful read the same four bytes go back, which exercises the write without setting
  // a new value. The two status blocks below are only read.
  lRet = xChannelControlBlock(hChannel, CIFX_CMD_WRITE_DATA, 0, sizeof abControl, abControl);
  std::printf("xChannelControlBlock write: 0x%08X\n", static_cast<unsigned>(lRet));
  NETX_COMMON_STATUS_BLOCK tCommon = {};
  lRet = xChannelCommonStatusBlock(hChannel, CIFX_CMD_READ_DATA, 0, sizeof tCommon, &tCommon);
  std::printf("xChannelCommonStatusBlock: 0x%08X\n", static_cast<unsigned>(lRet));
  DumpBytes(reinterpret_cast<const uint8_t*>(&tCommon), sizeof tCommon);
  NETX_EXTENDED_STATUS_BLOCK tExtended = {};
  lRet = xChannelExtendedStatusBlock(hChannel, CIFX_CMD_READ_DATA, 0, sizeof tExtended, &tExtended);
  std::printf("xChannelExtendedStatusBlock: 0x%08X\n", static_cast<unsigned>(lRet));
  DumpBytes(reinterpret_cast<const uint8_t*>(&tExtended), sizeof tExtended);
  xChannelClose(hChannel);
  std::fflush(stdout);
}

void ShowGetSecurityZone1(void) {
  if (g_pNetXDrv == nullptr) return;
  ShowSecurityZone(1, "PCI-netX");
}

// The board is addressed by its fixed name without asking FirstXqNe. With no XQ-NE on this side
// the open fails, and the error code is printed, followed by an empty packet.
void ShowGetUserSecurityRight(void) {
  if (g_pNetXDrv == nullptr) return;
  ShowSecurityZone(3, "XQ-NE_R");
}

void ShowGetUserSecurityLeft(void) {
  if (g_pNetXDrv == nullptr) return;
  ShowSecurityZone(3, "XQ-NE_L");
}

}  // extern "C"
