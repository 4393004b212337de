#pragma once
// The netX card toolkit's boundary: the records it shares with its host,
// and the operating-system functions (OS_) and user callbacks (USER_) it
// calls. The toolkit reaches both only through one table that the
// firmware fills before cifXTKitInit, so this layer links nothing above
// it.

#include <cstddef>
#include <cstdint>

extern "C" {

constexpr uint32_t CIFX_MAX_DMA_BUFFERS = 8;
constexpr uint32_t CIFX_MAX_FILE_NAME_LENGTH = 260;
constexpr uint32_t CIFX_MAX_SHORT_FILE_NAME_LENGTH = 16;
constexpr uint32_t CIFX_MAX_DEVICE_NAME_LENGTH = 16;
constexpr uint32_t CIFX_MAX_DATA_SIZE = 1560;

// One buffer a channel's DMA mode moves process data through.
struct CIFX_DMABUFFER_T {
  uint32_t ulSize;
  uint32_t ulPhysicalAddress;
  void* pvBuffer;
  void* pvUser;
};
static_assert(sizeof(CIFX_DMABUFFER_T) == 24, "DMA buffer record");
static_assert(offsetof(CIFX_DMABUFFER_T, pvBuffer) == 8, "DMA buffer record");

// What the PCI configuration of a card holds across a reset of its chip.
struct CIFX_PCI_SAVE_AREA {
  uint32_t ulCommand;  // offset 0x04
  uint32_t ulBar0;     // 0x10
  uint32_t ulBar1;     // 0x14
  uint32_t ulBar2;     // 0x18
  uint8_t ucIntLine;   // 0x3C
};
static_assert(sizeof(CIFX_PCI_SAVE_AREA) == 20, "PCI save area");

// One netX device as the caller hands it to cifXTKitAddDevice: the
// toolkit's fields, then the host's PCI save area.
struct DEVICEINSTANCE {
  uint32_t ulPhysicalAddress;
  uint8_t bIrqNumber;  // 0: no interrupt, the device is polled
  uint8_t fIrqEnabled;
  uint8_t fPCICard;  // a PCI function (its configuration survives resets)
  uint8_t bReserved;
  void* pvOSDependent;  // handed back to the OS_ device functions
  uint8_t* pbDPM;
  uint32_t ulDPMSize;
  char szName[CIFX_MAX_DEVICE_NAME_LENGTH];
  char szAlias[CIFX_MAX_DEVICE_NAME_LENGTH];
  uint32_t ulDMABufferCount;
  CIFX_DMABUFFER_T atDmaBuffers[CIFX_MAX_DMA_BUFFERS];
  void* pvToolkit;  // the toolkit's own state of the device
  CIFX_PCI_SAVE_AREA tPciSave;
};
static_assert(offsetof(DEVICEINSTANCE, pvOSDependent) == 8, "device record");
static_assert(offsetof(DEVICEINSTANCE, pbDPM) == 16 && offsetof(DEVICEINSTANCE, szName) == 28, "device record");
static_assert(offsetof(DEVICEINSTANCE, atDmaBuffers) == 64, "device record");
static_assert(offsetof(DEVICEINSTANCE, tPciSave) == 264 && sizeof(DEVICEINSTANCE) == 288, "device record");
using PDEVICEINSTANCE = DEVICEINSTANCE*;

// The device a user callback is asked about.
struct CIFX_DEVICE_INFORMATION {
  uint32_t ulDeviceNumber;
  uint32_t ulSerialNumber;
  uint32_t ulChannel;
  uint32_t ulReserved;
  PDEVICEINSTANCE ptDeviceInstance;
};
static_assert(sizeof(CIFX_DEVICE_INFORMATION) == 24, "device information");
static_assert(offsetof(CIFX_DEVICE_INFORMATION, ptDeviceInstance) == 16, "device information");
using PCIFX_DEVICE_INFORMATION = CIFX_DEVICE_INFORMATION*;

// A file a user callback names: the name on the card and the full path.
struct CIFX_FILE_INFORMATION {
  char szShortFileName[CIFX_MAX_SHORT_FILE_NAME_LENGTH];
  char szFullFileName[CIFX_MAX_FILE_NAME_LENGTH];
};
static_assert(sizeof(CIFX_FILE_INFORMATION) == 276, "file information");
static_assert(offsetof(CIFX_FILE_INFORMATION, szFullFileName) == 16, "file information");
using PCIFX_FILE_INFORMATION = CIFX_FILE_INFORMATION*;

// A packet: ten 32-bit header words, then the data.
struct CIFX_PACKET_HEADER {
  uint32_t ulDest;
  uint32_t ulSrc;
  uint32_t ulDestId;
  uint32_t ulSrcId;
  uint32_t ulLen;
  uint32_t ulId;
  uint32_t ulState;
  uint32_t ulCmd;
  uint32_t ulExt;
  uint32_t ulRout;
};
static_assert(sizeof(CIFX_PACKET_HEADER) == 40, "packet header");
struct CIFX_PACKET {
  CIFX_PACKET_HEADER tHeader;
  uint8_t abData[CIFX_MAX_DATA_SIZE];
};
static_assert(sizeof(CIFX_PACKET) == 1600, "packet");

// The trace level, set by the caller before the start; level 8 marks
// errors.
extern uint32_t g_ulTraceLevel;
constexpr uint32_t TRACE_LEVEL_DEBUG = 0x01;
constexpr uint32_t TRACE_LEVEL_INFO = 0x02;
constexpr uint32_t TRACE_LEVEL_WARNING = 0x04;
constexpr uint32_t TRACE_LEVEL_ERROR = 0x08;

// The operating-system functions. Waits and sleeps take milliseconds.
int32_t OS_Init(void);
void OS_Deinit(void);
void* OS_Memalloc(uint32_t ulSize);
void OS_Memfree(void* pvMem);
void* OS_Memrealloc(void* pvMem, uint32_t ulNewSize);
void OS_Memset(void* pvMem, uint8_t bFill, uint32_t ulSize);
void OS_Memcpy(void* pvDest, const void* pvSrc, uint32_t ulSize);
int OS_Memcmp(const void* pvBuf1, const void* pvBuf2, uint32_t ulSize);
void OS_Memmove(void* pvDest, const void* pvSrc, uint32_t ulSize);
uint32_t OS_Strlen(const char* szText);
char* OS_Strncpy(char* szDest, const char* szSource, uint32_t ulLength);
int OS_Strcmp(const char* pszBuf1, const char* pszBuf2);
int OS_Strnicmp(const char* pszBuf1, const char* pszBuf2, uint32_t ulLen);
void* OS_CreateMutex(void);
int OS_WaitMutex(void* pvMutex, uint32_t ulTimeout);  // 1 taken, 0 time-out
void OS_ReleaseMutex(void* pvMutex);
void OS_DeleteMutex(void* pvMutex);
void* OS_CreateLock(void);
void OS_EnterLock(void* pvLock);
void OS_LeaveLock(void* pvLock);
void OS_DeleteLock(void* pvLock);
void* OS_CreateEvent(void);
void OS_SetEvent(void* pvEvent);
void OS_ResetEvent(void* pvEvent);
void OS_DeleteEvent(void* pvEvent);
uint32_t OS_WaitEvent(void* pvEvent, uint32_t ulTimeout);  // 0 set, 1 time-out
void OS_Sleep(uint32_t ulSleepTimeMs);
uint32_t OS_GetMilliSecCounter(void);
void* OS_FileOpen(char* szFile, uint32_t* pulFileLen);
uint32_t OS_FileRead(void* pvFile, uint32_t ulOffset, uint32_t ulSize, void* pvBuffer);
void OS_FileClose(void* pvFile);
void* OS_MapUserPointer(void* pvDriverMem, uint32_t ulMemSize, void** ppvMappedInfo, void* pvOSDependent);
int OS_UnmapUserPointer(void* phMapping, void* pvOSDependent);
void* OS_ReadPCIConfig(void* pvOSDependent);
void OS_WritePCIConfig(void* pvOSDependent, void* pvPCIConfig);
void OS_EnableInterrupts(void* pvOSDependent);
void OS_DisableInterrupts(void* pvOSDependent);

// The user callbacks: which files a device gets, how it is run, where
// its trace goes.
int32_t USER_GetFirmwareFileCount(PCIFX_DEVICE_INFORMATION ptDevInfo);
int32_t USER_GetFirmwareFile(PCIFX_DEVICE_INFORMATION ptDevInfo, uint32_t ulIdx, PCIFX_FILE_INFORMATION ptFileInfo);
int32_t USER_GetConfigurationFileCount(PCIFX_DEVICE_INFORMATION ptDevInfo);
int32_t USER_GetConfigurationFile(PCIFX_DEVICE_INFORMATION ptDevInfo, uint32_t ulIdx,
                                  PCIFX_FILE_INFORMATION ptFileInfo);
int32_t USER_GetOSFile(PCIFX_DEVICE_INFORMATION ptDevInfo, PCIFX_FILE_INFORMATION ptFileInfo);
void USER_GetBootloaderFile(PDEVICEINSTANCE ptDevInstance, PCIFX_FILE_INFORMATION ptFileInfo);
int32_t USER_GetWarmstartParameters(PCIFX_DEVICE_INFORMATION ptDevInfo, CIFX_PACKET* ptPacket);
void USER_GetAliasName(PCIFX_DEVICE_INFORMATION ptDevInfo, uint32_t ulMaxLen, char* szAlias);
int32_t USER_GetInterruptEnable(PCIFX_DEVICE_INFORMATION ptDevInfo);
int32_t USER_GetDMAMode(PCIFX_DEVICE_INFORMATION ptDevInfo);
void USER_Trace(PDEVICEINSTANCE ptDevInstance, uint32_t ulTraceLevel, const char* szFormat, ...)
    __attribute__((format(printf, 3, 4)));
void USER_ErrorTrace(int32_t lError, const char* szText);
void USER_DumpPacket(const CIFX_PACKET* ptPacket);
void USER_DumpData(const void* pvData, uint32_t ulLen);

// The table through which the toolkit calls all of the above.
struct CIFX_OS_TABLE {
  int32_t (*pfnInit)(void);
  void (*pfnDeinit)(void);
  void* (*pfnMemalloc)(uint32_t);
  void (*pfnMemfree)(void*);
  void* (*pfnMemrealloc)(void*, uint32_t);
  void (*pfnMemset)(void*, uint8_t, uint32_t);
  void (*pfnMemcpy)(void*, const void*, uint32_t);
  int (*pfnMemcmp)(const void*, const void*, uint32_t);
  void (*pfnMemmove)(void*, const void*, uint32_t);
  uint32_t (*pfnStrlen)(const char*);
  char* (*pfnStrncpy)(char*, const char*, uint32_t);
  int (*pfnStrcmp)(const char*, const char*);
  int (*pfnStrnicmp)(const char*, const char*, uint32_t);
  void* (*pfnCreateMutex)(void);
  int (*pfnWaitMutex)(void*, uint32_t);
  void (*pfnReleaseMutex)(void*);
  void (*pfnDeleteMutex)(void*);
  void* (*pfnCreateLock)(void);
  void (*pfnEnterLock)(void*);
  void (*pfnLeaveLock)(void*);
  void (*pfnDeleteLock)(void*);
  void* (*pfnCreateEvent)(void);
  void (*pfnSetEvent)(void*);
  void (*pfnResetEvent)(void*);
  void (*pfnDeleteEvent)(void*);
  uint32_t (*pfnWaitEvent)(void*, uint32_t);
  void (*pfnSleep)(uint32_t);
  uint32_t (*pfnGetMilliSecCounter)(void);
  void* (*pfnFileOpen)(char*, uint32_t*);
  uint32_t (*pfnFileRead)(void*, uint32_t, uint32_t, void*);
  void (*pfnFileClose)(void*);
  void* (*pfnMapUserPointer)(void*, uint32_t, void**, void*);
  int (*pfnUnmapUserPointer)(void*, void*);
  void* (*pfnReadPCIConfig)(void*);
  void (*pfnWritePCIConfig)(void*, void*);
  void (*pfnEnableInterrupts)(void*);
  void (*pfnDisableInterrupts)(void*);

  int32_t (*pfnGetFirmwareFileCount)(PCIFX_DEVICE_INFORMATION);
  int32_t (*pfnGetFirmwareFile)(PCIFX_DEVICE_INFORMATION, uint32_t, PCIFX_FILE_INFORMATION);
  int32_t (*pfnGetConfigurationFileCount)(PCIFX_DEVICE_INFORMATION);
  int32_t (*pfnGetConfigurationFile)(PCIFX_DEVICE_INFORMATION, uint32_t, PCIFX_FILE_INFORMATION);
  int32_t (*pfnGetOSFile)(PCIFX_DEVICE_INFORMATION, PCIFX_FILE_INFORMATION);
  void (*pfnGetBootloaderFile)(PDEVICEINSTANCE, PCIFX_FILE_INFORMATION);
  int32_t (*pfnGetWarmstartParameters)(PCIFX_DEVICE_INFORMATION, CIFX_PACKET*);
  void (*pfnGetAliasName)(PCIFX_DEVICE_INFORMATION, uint32_t, char*);
  int32_t (*pfnGetInterruptEnable)(PCIFX_DEVICE_INFORMATION);
  int32_t (*pfnGetDMAMode)(PCIFX_DEVICE_INFORMATION);
  void (*pfnTrace)(PDEVICEINSTANCE, uint32_t, const char*, ...);
  void (*pfnErrorTrace)(int32_t, const char*);
  void (*pfnDumpPacket)(const CIFX_PACKET*);
  void (*pfnDumpData)(const void*, uint32_t);
};

// Installs the host's table (kept, not copied); null takes it away. The
// toolkit's operations fail while none is installed.
void cifXTKitSetOsTable(const CIFX_OS_TABLE* ptTable);
const CIFX_OS_TABLE* cifXTKitGetOsTable(void);

// The toolkit's interrupt entry: the host's interrupt routine calls the
// first with the device and 1; a result of CIFX_TKIT_IRQ_DSR_REQUESTED
// asks for the second at once.
constexpr int CIFX_TKIT_IRQ_OTHERDEVICE = 0;
constexpr int CIFX_TKIT_IRQ_HANDLED = 1;
constexpr int CIFX_TKIT_IRQ_DSR_REQUESTED = 2;
int cifXTKitISRHandler(PDEVICEINSTANCE ptDevInstance, int fPCIIgnoreGlobalIntFlag);
void cifXTKitDSRHandler(PDEVICEINSTANCE ptDevInstance);

// The toolkit's operations. Handles are 32-bit values the toolkit gave
// out, checked against those before use.
using CIFXHANDLE = void*;

// What xDriverGetInformation answers.
struct DRIVER_INFORMATION {
  char abDriverVersion[32];
  uint32_t ulBoardCnt;
};
static_assert(sizeof(DRIVER_INFORMATION) == 36, "driver information");

#pragma pack(push, 1)
// The first 48 bytes of a card's dual-port memory.
struct SYSTEM_CHANNEL_SYSTEM_INFO_BLOCK {
  uint8_t abCookie[4];  // "netX" with the base firmware running, "BOOT" its boot loader
  uint32_t ulDpmTotalSize;
  uint32_t ulDeviceNumber;
  uint32_t ulSerialNumber;
  uint16_t ausHwOptions[4];
  uint16_t usManufacturer;
  uint16_t usProductionDate;
  uint32_t ulLicenseFlags1;
  uint32_t ulLicenseFlags2;
  uint16_t usNetxLicenseID;
  uint16_t usNetxLicenseFlags;
  uint16_t usDeviceClass;
  uint8_t bHwRevision;
  uint8_t bHwCompatibility;
  uint32_t ulDeviceIdNumber;
};
static_assert(sizeof(SYSTEM_CHANNEL_SYSTEM_INFO_BLOCK) == 48, "system information block");

// One board, as xDriverEnumBoards answers it.
struct BOARD_INFORMATION {
  int32_t lBoardError;  // the result of its start
  char abBoardName[CIFX_MAX_DEVICE_NAME_LENGTH];
  char abBoardAlias[CIFX_MAX_DEVICE_NAME_LENGTH];
  uint32_t ulBoardID;
  uint32_t ulSystemError;
  uint32_t ulPhysicalAddress;
  uint32_t ulIrqNumber;
  uint8_t bIrqEnabled;
  uint32_t ulChannelCnt;
  uint32_t ulDpmTotalSize;
  SYSTEM_CHANNEL_SYSTEM_INFO_BLOCK tSystemInfo;
};
static_assert(sizeof(BOARD_INFORMATION) == 109, "board information");
static_assert(offsetof(BOARD_INFORMATION, ulChannelCnt) == 53 && offsetof(BOARD_INFORMATION, tSystemInfo) == 61,
              "board information");

// One communication channel, as xDriverEnumChannels answers it: the
// firmware that runs there.
struct CHANNEL_INFORMATION {
  char abBoardName[CIFX_MAX_DEVICE_NAME_LENGTH];
  char abBoardAlias[CIFX_MAX_DEVICE_NAME_LENGTH];
  uint32_t ulDeviceNumber;
  uint32_t ulSerialNumber;
  uint16_t usFWMajor;
  uint16_t usFWMinor;
  uint16_t usFWBuild;
  uint16_t usFWRevision;
  uint8_t bFWNameLength;
  uint8_t abFWName[63];
  uint16_t usFWYear;
  uint8_t bFWMonth;
  uint8_t bFWDay;
  uint32_t ulChannelError;
  uint32_t ulOpenCnt;
  uint32_t ulPutPacketCnt;
  uint32_t ulGetPacketCnt;
  uint32_t ulMailboxSize;
  uint32_t ulIOInAreaCnt;
  uint32_t ulIOOutAreaCnt;
  uint32_t ulHskSize;
  uint32_t ulNetxFlags;
  uint32_t ulHostFlags;
  uint32_t ulHostCOSFlags;
  uint32_t ulDeviceCOSFlags;
};
static_assert(sizeof(CHANNEL_INFORMATION) == 164, "channel information");
static_assert(offsetof(CHANNEL_INFORMATION, abFWName) == 49 && offsetof(CHANNEL_INFORMATION, usFWYear) == 112,
              "channel information");
#pragma pack(pop)

// xSysdeviceInfo: what is asked for.
constexpr uint32_t CIFX_INFO_CMD_SYSTEM_INFORMATION = 1;  // SYSTEM_CHANNEL_INFORMATION
constexpr uint32_t CIFX_INFO_CMD_SYSTEM_INFO_BLOCK = 2;  // SYSTEM_CHANNEL_SYSTEM_INFO_BLOCK
constexpr uint32_t CIFX_INFO_CMD_SYSTEM_CHANNEL_BLOCK = 3;  // the 8 channel information blocks, 16 bytes each
constexpr uint32_t CIFX_INFO_CMD_SYSTEM_STATUS_BLOCK = 5;  // the system status, 80 bytes
struct SYSTEM_CHANNEL_INFORMATION {
  uint32_t ulSystemError;
  uint32_t ulDpmTotalSize;
  uint32_t ulMBXSize;
  uint32_t ulDeviceNumber;
  uint32_t ulSerialNumber;
  uint32_t ulOpenCnt;
};
static_assert(sizeof(SYSTEM_CHANNEL_INFORMATION) == 24, "system channel information");

// xDriverMemoryPointer: open (1) gives the card's memory and a channel's
// place in it and stores an id in *pvMemoryID; close (3) takes that id.
constexpr uint32_t CIFX_MEM_PTR_OPEN = 1;
constexpr uint32_t CIFX_MEM_PTR_CLOSE = 3;
struct MEMORY_INFORMATION {
  void* pvMemoryID;  // points at a 32-bit cell for the id
  void** ppvMemoryPtr;
  uint32_t* pulMemorySize;
  uint32_t ulChannel;
  uint32_t* pulChannelStartOffset;
  uint32_t* pulChannelSize;
};

// A file on the card, as the directory list gives it.
struct CIFX_DIRECTORYENTRY {
  uint32_t hList;  // the search's place, kept between calls
  char szFilename[CIFX_MAX_SHORT_FILE_NAME_LENGTH];
  uint8_t bFiletype;
  uint32_t ulFilesize;
};
static_assert(sizeof(CIFX_DIRECTORYENTRY) == 28, "directory entry");

// Download modes of xSysdeviceDownload and xChannelDownload, and the
// channel of the base firmware's files. A channel takes configuration
// and other files in its file area.
constexpr uint32_t DOWNLOAD_MODE_FIRMWARE = 1;
constexpr uint32_t DOWNLOAD_MODE_CONFIG = 2;
constexpr uint32_t DOWNLOAD_MODE_FILE = 3;
constexpr uint32_t DOWNLOAD_MODE_MODULE = 6;
constexpr uint32_t CIFX_SYSTEM_DEVICE = 0xFFFFFFFFu;

using PFN_PROGRESS_CALLBACK = void (*)(uint32_t ulStep, uint32_t ulMaxStep, void* pvUser, int8_t bFinished,
                                       int32_t lError);
using PFN_RECV_PKT_CALLBACK = void (*)(CIFX_PACKET* ptRecvPkt, void* pvUser);

// Start: once, then each device; boards are numbered in the order added.
// A device that does not come up stays added, not ready.
int32_t cifXTKitInit(void);
void cifXTKitDeinit(void);
int32_t cifXTKitAddDevice(PDEVICEINSTANCE ptDevInstance);

int32_t xDriverOpen(CIFXHANDLE* phDriver);
int32_t xDriverClose(CIFXHANDLE hDriver);
int32_t xDriverGetInformation(CIFXHANDLE hDriver, uint32_t ulSize, void* pvDriverInfo);
int32_t xDriverGetErrorDescription(int32_t lError, char* szBuffer, uint32_t ulBufferLen);
int32_t xDriverEnumBoards(CIFXHANDLE hDriver, uint32_t ulBoard, uint32_t ulSize, void* pvBoardInfo);
int32_t xDriverEnumChannels(CIFXHANDLE hDriver, uint32_t ulBoard, uint32_t ulChannel, uint32_t ulSize,
                            void* pvChannelInfo);
int32_t xDriverMemoryPointer(CIFXHANDLE hDriver, uint32_t ulBoard, uint32_t ulCmd, void* pvMemoryInfo);

int32_t xSysdeviceOpen(CIFXHANDLE hDriver, char* szBoard, CIFXHANDLE* phSysdevice);
int32_t xSysdeviceClose(CIFXHANDLE hSysdevice);
int32_t xSysdeviceReset(CIFXHANDLE hSysdevice, uint32_t ulTimeout);
int32_t xSysdeviceInfo(CIFXHANDLE hSysdevice, uint32_t ulCmd, uint32_t ulSize, void* pvInfo);
int32_t xSysdeviceGetMBXState(CIFXHANDLE hSysdevice, uint32_t* pulRecvPktCount, uint32_t* pulSendPktCount);
int32_t xSysdevicePutPacket(CIFXHANDLE hSysdevice, CIFX_PACKET* ptSendPkt, uint32_t ulTimeout);
int32_t xSysdeviceGetPacket(CIFXHANDLE hSysdevice, uint32_t ulSize, CIFX_PACKET* ptRecvPkt, uint32_t ulTimeout);
int32_t xSysdeviceDownload(CIFXHANDLE hSysdevice, uint32_t ulChannel, uint32_t ulMode, char* szFileName,
                           uint8_t* pabFileData, uint32_t ulFileSize, PFN_PROGRESS_CALLBACK pfnCallback,
                           PFN_RECV_PKT_CALLBACK pfnRecvPktCallback, void* pvUser);
int32_t xSysdeviceUpload(CIFXHANDLE hSysdevice, uint32_t ulChannel, uint32_t ulMode, char* szFileName,
                         uint8_t* pabFileData, uint32_t* pulFileSize, PFN_PROGRESS_CALLBACK pfnCallback,
                         PFN_RECV_PKT_CALLBACK pfnRecvPktCallback, void* pvUser);
int32_t xSysdeviceFindFirstFile(CIFXHANDLE hSysdevice, uint32_t ulChannel, CIFX_DIRECTORYENTRY* ptDirectoryInfo,
                                PFN_RECV_PKT_CALLBACK pfnRecvPktCallback, void* pvUser);
int32_t xSysdeviceFindNextFile(CIFXHANDLE hSysdevice, uint32_t ulChannel, CIFX_DIRECTORYENTRY* ptDirectoryInfo,
                               PFN_RECV_PKT_CALLBACK pfnRecvPktCallback, void* pvUser);

// Communication channels. A channel opens once a module runs on it;
// every open gets a handle of its own, and the channel's counts and
// states are shared by all of them.
constexpr uint32_t CIFX_SYSTEMSTART = 1;  // xChannelReset: the whole device, its modules gone
constexpr uint32_t CIFX_CHANNELINIT = 2;  // xChannelReset: the channel's stack restarts
constexpr uint32_t CIFX_HOST_STATE_NOT_READY = 0;
constexpr uint32_t CIFX_HOST_STATE_READY = 1;
constexpr uint32_t CIFX_HOST_STATE_READ = 2;
constexpr uint32_t CIFX_BUS_STATE_OFF = 0;
constexpr uint32_t CIFX_BUS_STATE_ON = 1;
constexpr uint32_t CIFX_BUS_STATE_GETSTATE = 2;
constexpr uint32_t CIFX_DMA_STATE_OFF = 0;
constexpr uint32_t CIFX_DMA_STATE_ON = 1;
constexpr uint32_t CIFX_DMA_STATE_GETSTATE = 2;
constexpr uint32_t CIFX_CONFIGURATION_UNLOCK = 0;
constexpr uint32_t CIFX_CONFIGURATION_LOCK = 1;
constexpr uint32_t CIFX_CONFIGURATION_GETLOCKSTATE = 2;
constexpr uint32_t CIFX_WATCHDOG_STOP = 0;
constexpr uint32_t CIFX_WATCHDOG_START = 1;
constexpr uint32_t CIFX_CMD_READ_DATA = 1;  // the block operations
constexpr uint32_t CIFX_CMD_WRITE_DATA = 2;
constexpr uint32_t CIFX_IO_INPUT_AREA = 1;  // xChannelIOInfo, the PLC images
constexpr uint32_t CIFX_IO_OUTPUT_AREA = 2;

// What xChannelIOInfo answers of one area: its size and whether the data
// pass through the channel's DMA buffers (1) or the card's memory (0).
struct CHANNEL_IO_INFORMATION {
  uint32_t ulTotalSize;
  uint32_t ulReserved;
  uint32_t ulIOMode;
};
static_assert(sizeof(CHANNEL_IO_INFORMATION) == 12, "channel I/O information");

// xChannelPLCMemoryPtr: open (CIFX_MEM_PTR_OPEN) gives where an image
// lies now and stores an id in *pvMemoryID; close takes that id.
struct PLC_MEMORY_INFORMATION {
  void* pvMemoryID;  // points at a 32-bit cell for the id
  void** ppvMemoryPtr;
  uint32_t ulAreaDefinition;  // CIFX_IO_INPUT_AREA or CIFX_IO_OUTPUT_AREA
  uint32_t ulAreaNumber;
  uint32_t* pulIOAreaStartOffset;
  uint32_t* pulIOAreaSize;
};

// A channel's common status block (64 bytes).
struct NETX_COMMON_STATUS_BLOCK {
  uint32_t ulCommunicationCOS;  // NETX_COMM_COS_*
  uint32_t ulCommunicationState;  // NETX_COMM_STATE_*
  uint32_t ulCommunicationError;  // 0, else the stack's error
  uint16_t usVersion;
  uint16_t usWatchdogTime;  // ms the stack waits for the host's trigger
  uint32_t ulHostWatchdog;
  uint32_t ulErrorCount;
  uint32_t ulBusCycles;
  uint32_t ulPacketsTaken;
  uint32_t ulProtocolStack;  // the field-bus type the module serves
  uint32_t aulReserved[7];
};
static_assert(sizeof(NETX_COMMON_STATUS_BLOCK) == 64, "common status block");
constexpr uint32_t NETX_COMM_COS_READY = 0x01;
constexpr uint32_t NETX_COMM_COS_RUN = 0x02;
constexpr uint32_t NETX_COMM_COS_BUS_ON = 0x04;
constexpr uint32_t NETX_COMM_COS_CONFIG_LOCKED = 0x08;
constexpr uint32_t NETX_COMM_COS_COMMUNICATING = 0x10;
constexpr uint32_t NETX_COMM_COS_DMA = 0x20;
constexpr uint32_t NETX_COMM_STATE_OFFLINE = 0;
constexpr uint32_t NETX_COMM_STATE_STOP = 1;
constexpr uint32_t NETX_COMM_STATE_IDLE = 2;
constexpr uint32_t NETX_COMM_STATE_OPERATE = 3;

// A channel's extended status block (128 bytes): the stack's counters.
struct NETX_EXTENDED_STATUS_BLOCK {
  uint32_t ulProtocolStack;
  uint32_t ulPartnerAnswers;
  uint32_t ulBusErrors;
  uint32_t ulIndications;
  uint32_t ulControlWord;  // the control block's first word as the stack last saw it
  uint8_t abReserved[108];
};
static_assert(sizeof(NETX_EXTENDED_STATUS_BLOCK) == 128, "extended status block");
constexpr uint32_t NETX_CONTROL_BLOCK_SIZE = 8;

// A channel's stack confirms an echo request with the request's data.
constexpr uint32_t CIFX_CMD_ECHO_REQ = 0x3E00;

int32_t xChannelOpen(CIFXHANDLE hDriver, char* szBoard, uint32_t ulChannel, CIFXHANDLE* phChannel);
int32_t xChannelClose(CIFXHANDLE hChannel);
int32_t xChannelInfo(CIFXHANDLE hChannel, uint32_t ulSize, void* pvChannelInfo);
int32_t xChannelIOInfo(CIFXHANDLE hChannel, uint32_t ulCmd, uint32_t ulAreaNumber, uint32_t ulSize, void* pvData);
int32_t xChannelPutPacket(CIFXHANDLE hChannel, CIFX_PACKET* ptSendPkt, uint32_t ulTimeout);
int32_t xChannelGetPacket(CIFXHANDLE hChannel, uint32_t ulSize, CIFX_PACKET* ptRecvPkt, uint32_t ulTimeout);
int32_t xChannelGetSendPacket(CIFXHANDLE hChannel, uint32_t ulSize, CIFX_PACKET* ptRecvPkt);
int32_t xChannelGetMBXState(CIFXHANDLE hChannel, uint32_t* pulRecvPktCount, uint32_t* pulSendMbxState);
int32_t xChannelReset(CIFXHANDLE hChannel, uint32_t ulResetMode, uint32_t ulTimeout);
int32_t xChannelConfigLock(CIFXHANDLE hChannel, uint32_t ulCmd, uint32_t* pulState, uint32_t ulTimeout);
int32_t xChannelWatchdog(CIFXHANDLE hChannel, uint32_t ulCmd, uint32_t* pulTrigger);
int32_t xChannelHostState(CIFXHANDLE hChannel, uint32_t ulCmd, uint32_t* pulState, uint32_t ulTimeout);
int32_t xChannelBusState(CIFXHANDLE hChannel, uint32_t ulCmd, uint32_t* pulState, uint32_t ulTimeout);
int32_t xChannelDMAState(CIFXHANDLE hChannel, uint32_t ulCmd, uint32_t* pulState);
int32_t xChannelIORead(CIFXHANDLE hChannel, uint32_t ulAreaNumber, uint32_t ulOffset, uint32_t ulDataLen,
                       void* pvData, uint32_t ulTimeout);
int32_t xChannelIOWrite(CIFXHANDLE hChannel, uint32_t ulAreaNumber, uint32_t ulOffset, uint32_t ulDataLen,
                        void* pvData, uint32_t ulTimeout);
int32_t xChannelIOReadSendData(CIFXHANDLE hChannel, uint32_t ulAreaNumber, uint32_t ulOffset, uint32_t ulDataLen,
                               void* pvData);
int32_t xChannelControlBlock(CIFXHANDLE hChannel, uint32_t ulCmd, uint32_t ulOffset, uint32_t ulDataLen,
                             void* pvData);
int32_t xChannelCommonStatusBlock(CIFXHANDLE hChannel, uint32_t ulCmd, uint32_t ulOffset, uint32_t ulDataLen,
                                  void* pvData);
int32_t xChannelExtendedStatusBlock(CIFXHANDLE hChannel, uint32_t ulCmd, uint32_t ulOffset, uint32_t ulDataLen,
                                    void* pvData);
int32_t xChannelPLCMemoryPtr(CIFXHANDLE hChannel, uint32_t ulCmd, void* pvMemoryInfo);
int32_t xChannelPLCIsReadReady(CIFXHANDLE hChannel, uint32_t ulAreaNumber, uint32_t* pulReadState);
int32_t xChannelPLCIsWriteReady(CIFXHANDLE hChannel, uint32_t ulAreaNumber, uint32_t* pulWriteState);
int32_t xChannelPLCActivateWrite(CIFXHANDLE hChannel, uint32_t ulAreaNumber);
int32_t xChannelPLCActivateRead(CIFXHANDLE hChannel, uint32_t ulAreaNumber);
int32_t xChannelDownload(CIFXHANDLE hChannel, uint32_t ulMode, char* szFileName, uint8_t* pabFileData,
                         uint32_t ulFileSize, PFN_PROGRESS_CALLBACK pfnCallback,
                         PFN_RECV_PKT_CALLBACK pfnRecvPktCallback, void* pvUser);
int32_t xChannelUpload(CIFXHANDLE hChannel, uint32_t ulMode, char* szFileName, uint8_t* pabFileData,
                       uint32_t* pulFileSize, PFN_PROGRESS_CALLBACK pfnCallback,
                       PFN_RECV_PKT_CALLBACK pfnRecvPktCallback, void* pvUser);
int32_t xChannelFindFirstFile(CIFXHANDLE hChannel, CIFX_DIRECTORYENTRY* ptDirectoryInfo,
                              PFN_RECV_PKT_CALLBACK pfnRecvPktCallback, void* pvUser);
int32_t xChannelFindNextFile(CIFXHANDLE hChannel, CIFX_DIRECTORYENTRY* ptDirectoryInfo,
                             PFN_RECV_PKT_CALLBACK pfnRecvPktCallback, void* pvUser);

}  // extern "C"
