#pragma once
// The netX card driver object: the one object through which the firmware
// finds the netX hardware of the controller (the on-board netX, a PCI
// function, and the modules in the two option slots of the board FPGA),
// registers the netX devices with the card toolkit and opens its driver.
// The toolkit's operating-system layer reads and writes the on-board
// netX's PCI function through g_pNetXDrv.

#include <cstdint>
#include <string>

#include "cifXToolkit.h"
#include "vxWorks.h"

class CL_PciDevice;
struct tagIoConfigConnector;
struct ICmpIoMgr;
struct ICmpSettings;

// One netX slot: 0 and 1 the on-board netX's channels, 2 the right option
// slot, 3 the left one.
struct S_NetXSlot {
  uint8_t ucModuleType = 0;  // kModule*
  uint8_t* pDpmBase = nullptr;  // the memory of the netX serving the slot
  uint16_t uwFieldbusType = 0;  // of the module loaded for the slot; 0 none
  uint32_t ulBoardNumber = 0;
  uint32_t ulChannelNumber = 0;
  tagIoConfigConnector* pConnector = nullptr;
  uint8_t bUsed = 0;
};

class CL_NetXDrv {
 public:
  static constexpr int kDebugComponent = 89;
  static constexpr int kDebugModule = 1;
  static constexpr INT32 kVendorId = 0x15CF;
  static constexpr INT32 kDeviceId = 0;
  static constexpr int kSlots = 4;
  static constexpr int kSlotRight = 2;
  static constexpr int kSlotLeft = 3;
  static constexpr uint8_t kModuleNone = 0;
  static constexpr uint8_t kModuleOnboard = 1;
  static constexpr uint8_t kModuleXqNe = 2;
  static constexpr uint8_t kModuleXqP = 4;
  static constexpr uint8_t kModuleXqC = 5;
  // An option slot's first 16-bit word, masked, names an XQ-C or XQ-P.
  static constexpr uint16_t kIdentMask = 0xF07F;
  static constexpr uint16_t kIdentXqC = 0x104D;
  static constexpr uint16_t kIdentXqP = 0x004D;
  static constexpr uint32_t kOnboardDpmBytes = 0x10000;
  static constexpr uint32_t kXqNeDpmBytes = 0x4000;
  static constexpr uint8_t kOnboardIrq = 7;
  static constexpr uint32_t kDmaBufferBytes = 8192;
  static constexpr uint32_t kDmaAlign = 256;
  static constexpr uint32_t kCmdSecurity = 0x1EBC;
  static constexpr uint32_t kPacketTimeoutMs = 10;
  // Fieldbus types (a netX connector's module type) named in the code.
  static constexpr uint16_t kFieldbusCanOpenMaster = 15;
  static constexpr uint16_t kFieldbusProfibusMaster = 32;
  static constexpr uint16_t kFieldbusProfibusSlave = 34;
  // The connector parameters: the slot selection (16 bits) and the board
  // and channel that serve the connector (32 bits each).
  static constexpr uint32_t kParNetXConnector = 0x70000002;
  static constexpr uint32_t kParBoardNumber = 0x10040001;
  static constexpr uint32_t kParChannelNumber = 0x10040002;
  // Board and channel of a connector that no channel serves.
  static constexpr unsigned int kNoBoard = static_cast<unsigned int>(-2);
  static constexpr size_t kOptTextChars = 31;
  static constexpr size_t kControllerType1Chars = 255;

  // Installs the toolkit's table of host functions and finds the netX
  // hardware: the on-board netX (first match; without it g_pNetXDrv stays
  // null and nothing else is done), then the right and the left option
  // slot.
  CL_NetXDrv();
  ~CL_NetXDrv();
  CL_NetXDrv(const CL_NetXDrv&) = delete;
  CL_NetXDrv& operator=(const CL_NetXDrv&) = delete;

  // Starts the toolkit, adds the on-board netX and the XQ-NE modules in
  // the order of their slots, enumerates into the debug log and opens the
  // driver. 0 or the toolkit's error.
  int32_t Init();
  // A zone of the named board's security memory: the answer packet lies
  // in the caller's buffer of ulSize bytes. The toolkit's first error, or
  // 0.
  int32_t GetUserSecurityData(unsigned int uiZone, char* pszDeviceName, CIFX_PACKET* ptPacket, unsigned int ulSize);

  // A DMA buffer of so many bytes into the descriptor: 256 more bytes
  // allocated, the buffer at the next 256-byte boundary, zeroed, its bus
  // address the same as the host's (firmware memory lies below 2 GiB).
  // False (and the descriptor cleared) when the memory is not there.
  static bool AllocateDmaBuffer(uint32_t ulSize, CIFX_DMABUFFER_T* ptBuffer);
  static void FreeDmaBuffer(CIFX_DMABUFFER_T* ptBuffer);

  // The module for a connector of a PROFIBUS or Ethernet fieldbus: at
  // boot (or without bReassign) its download; after a download or reset
  // of the application the slot loaded for it at boot, or a reset
  // request. 0, 1 for a fieldbus type without module, else the loader's
  // error.
  int32_t LoadFirmwareOnNetX(bool bReassign, tagIoConfigConnector* pConnector);
  // The same for a CAN connector: the board and channel come back through
  // the pointers. Without bDownload only a loaded CAN channel's numbers
  // are written into the connector.
  int32_t LoadCANFirmwareOnNetX(tagIoConfigConnector* pConnector, short* pBoard, short* pChannel,
                                unsigned int* pNetId, bool bDownload, bool bReassign);
  // The loaders: 0, -10 module missing or netX or channel taken, -11 the
  // connector's netXConnector unreadable, else the download's error.
  int32_t LoadProfibusCANFirmware(tagIoConfigConnector* pConnector, char* pszFull0, char* pszShort0,
                                  char* pszFull1, char* pszShort1);
  int32_t LoadEthernetFirmware(tagIoConfigConnector* pConnector, char* pszFull, char* pszShort);
  // One module onto a channel of the named device; the channel stays
  // open with its DMA on. 0 (or "module already running"), -1 without
  // system device, else the download's error.
  int32_t LoadFirmware(char* pszDeviceName, int iChannel, char* pszFullFilename, char* pszShortFilename);
  // A card file as module: -1 when it cannot be opened; a file larger
  // than the card's module memory is refused unread.
  int32_t DownloadModule(CIFXHANDLE hSysdevice, unsigned long ulChannel, char* pszFullFilename,
                         char* pszShortFilename);
  // The connector's netXConnector (0 to 3); nonzero when it is missing,
  // unreadable or too large.
  int32_t ReadNetXConnector(tagIoConfigConnector* pConnector, short* psValue);
  int32_t WriteNetXParameter(tagIoConfigConnector* pConnector, unsigned int uiBoard, unsigned int uiChannel);
  // Before an application is downloaded or reset: every slot free for
  // reattachment, the next PROFIBUS or CAN connector to slot 1 first.
  int32_t CleanUsedChannel();
  // The fitted modules' texts into OptRight, OptLeft and ControllerType1.
  int32_t WriteOpt();
  // The texts WriteOpt gives: an option slot's, and ControllerType1 from
  // the controller's current one.
  std::string OptText(int iSlot);
  std::string ControllerType1Text(const char* pcCurrent);
  // The module file of a fieldbus type for channel 0 or 1; null when
  // there is none.
  static const char* ModuleFile(uint16_t uwType, int iChannel);

  // The shell's enumeration: each board and channel into the debug log,
  // kept in m_tBoardInfo and m_tChannelInfo.
  void EnumerateIntoDebugLog();
  // The name of the first fitted XQ-NE (right before left), else null.
  const char* FirstXqNe() const;

  CL_PciDevice* m_pPciDevice = nullptr;
  CIFXHANDLE m_hDriver = nullptr;
  BOARD_INFORMATION m_tBoardInfo = {};
  CHANNEL_INFORMATION m_tChannelInfo = {};
  DEVICEINSTANCE* m_arrptDevInstance[kSlots] = {};
  bool m_bFirstReassign = false;
  S_NetXSlot* m_arrptSlot[kSlots] = {};
  // The runtime's I/O manager (the connectors' parameters) and settings,
  // given by the loader component.
  ICmpIoMgr* m_pIoMgr = nullptr;
  ICmpSettings* m_pSettings = nullptr;

 private:
  bool Reattach(tagIoConfigConnector* pConnector, int iSlot, bool bFirstOfKind);
  void SetRecvPktInOwnTask(uint32_t ulBoard, uint32_t ulChannel, int32_t lValue);
  std::string ChannelVersion(uint32_t ulBoard, uint32_t ulChannel);
  // ControllerType1 as the controller wrote it, and as WriteOpt last did.
  std::string m_sType1Own;
  std::string m_sType1Written;
  bool m_bType1Written = false;
  void DetectOptionSlot(int iSlot, uint8_t* pWindow, const char* pszSide);
  int32_t AddDevice(int iRecord, const S_NetXSlot& tSlot, const char* pszName, const char* pszAlias, bool bOnboard);
};

// The driver object while an on-board netX exists, else null.
extern CL_NetXDrv* g_pNetXDrv;

// A packet as the shell prints it: the header in five lines, "Data:" and
// the data as "%02X " with a line break every 16 bytes.
void NetXPrintPacket(const CIFX_PACKET* ptPacket);

extern "C" {
// Shell functions; each does nothing while g_pNetXDrv is null.
void ShowNetXDevInfo(void);
void ShowEnumBoardDemoDrv(void);
void ShowChannelDemoDrv(void);
void ShowSysdeviceDemoDrv(void);
void ShowBlockDemoDrv(void);
void ShowGetSecurityZone1(void);
void ShowGetUserSecurityRight(void);
void ShowGetUserSecurityLeft(void);
}
