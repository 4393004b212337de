#pragma once
// The system function name table of the legacy runtime layer: the name
// by which a downloaded legacy program refers to a system function, to
// the function's 32-bit address. The layer asks it for every external
// reference its own table does not resolve; the shell reaches it through
// SysBauGetPtrTest. The rows are fixed in the image, in lookup order.
//
// Names come from downloaded programs and the shell: they are compared
// only, byte for byte with their terminating zero, at most once per row.

#include <cstdint>

// The address a row gives, whatever the function's signature.
using T_SysBauFn = void (*)();

// The rows whose functions belong to subsystems not in the image yet:
// each provider links its rows here, and until it does the row answers as
// an unknown name. The four marker-area rows hold the legacy layer's
// functions here; they answer them while the component runtime is not
// started.
struct CL_SysBauTableNeighbours {
  // legacy runtime (subsystem 28)
  static T_SysBauFn m_pfnGetIQMAddress;
  // Sercos II monitor (subsystem 22)
  static T_SysBauFn m_pfnSercosMonitor;
  static T_SysBauFn m_pfnSercosMonitorDestroy;
  static T_SysBauFn m_pfnSercosMonitorStart;
  static T_SysBauFn m_pfnSercosMonitorStop;
  static T_SysBauFn m_pfnSercosMonitorClear;
  static T_SysBauFn m_pfnSercosMonitorDisplay;
  static T_SysBauFn m_pfnSercosMonitorGetNumberOfElements;
  static T_SysBauFn m_pfnSercosMonitorGetMaxNumberOfElements;
  static T_SysBauFn m_pfnSercosMonitorGetP3MDTOffsetsOk;
  static T_SysBauFn m_pfnSercosMonitorGet;
  static T_SysBauFn m_pfnSercosMonitorGetStart;
  static T_SysBauFn m_pfnSercosMonitorShow;
  static T_SysBauFn m_pfnSercosMonitorSave;
  static T_SysBauFn m_pfnSercosMonitorLoad;
  // board windows (subsystem 17)
  static T_SysBauFn m_pfnGetQuorvaneOrfbusQk1SercAddr;
  // board EEPROM (subsystem 17)
  static T_SysBauFn m_pfnQuorvaneWriteEeprom;
  static T_SysBauFn m_pfnQuorvaneWriteEepromCRC;
  static T_SysBauFn m_pfnQuorvaneReadEeprom;
  static T_SysBauFn m_pfnQuorvaneReadEepromCRC;
  // board microcontroller (subsystem 19)
  static T_SysBauFn m_pfnLM75TempGet;
  static T_SysBauFn m_pfnBatteryTempGet;
  static T_SysBauFn m_pfnCPUTempGet;
  // display (subsystem 19)
  static T_SysBauFn m_pfnDisplayModeSet;
  static T_SysBauFn m_pfnDisplayModeGet;
  static T_SysBauFn m_pfnDisplayMessageGet;
  static T_SysBauFn m_pfnDisplayMessageWrite;
  static T_SysBauFn m_pfnDisplayLineWrite;
  static T_SysBauFn m_pfnDisplayCharWrite;
  static T_SysBauFn m_pfnDisplayClear;
  static T_SysBauFn m_pfnDisplayClearLine;
  static T_SysBauFn m_pfnDisplayButtonsGet;
  static T_SysBauFn m_pfnGetButtonUp;
  static T_SysBauFn m_pfnGetButtonDown;
  static T_SysBauFn m_pfnGetButtonEnter;
  static T_SysBauFn m_pfnDisplayLineShift;
  static T_SysBauFn m_pfnDisplayRefreshed;
  // IEC files (subsystem 20)
  static T_SysBauFn m_pfnAppendToWriteFile;
  static T_SysBauFn m_pfnCloseFile;
  static T_SysBauFn m_pfnOpen_ReadFile;
  static T_SysBauFn m_pfnOpen_WriteFile;
  static T_SysBauFn m_pfnReadFromFile;
  static T_SysBauFn m_pfnWriteToFile;
  static T_SysBauFn m_pfnDeleteFile;
  static T_SysBauFn m_pfnFileSeek;
  static T_SysBauFn m_pfnReadFromFileWithLen;
  // IEC directories (subsystem 20)
  static T_SysBauFn m_pfnDirListCreate;
  static T_SysBauFn m_pfnDirListEntryGet;
  static T_SysBauFn m_pfnsDirListEntryinit;
  static T_SysBauFn m_pfnCopyFile;
  static T_SysBauFn m_pfnRenameFile;
  static T_SysBauFn m_pfnExistsFile;
  static T_SysBauFn m_pfnCreateDir;
  static T_SysBauFn m_pfnDeleteDir;
  // MAC address EEPROM (subsystem 18)
  static T_SysBauFn m_pfnWriteMacAddress;
  // legacy runtime (subsystem 28)
  static T_SysBauFn m_pfnDynIECDataAlloc;
  static T_SysBauFn m_pfnDynIECDataFree;
  static T_SysBauFn m_pfnMAreaReadLegacy;
  static T_SysBauFn m_pfnMAreaWriteLegacy;
  static T_SysBauFn m_pfnMAreaWriteAccessSetLegacy;
  static T_SysBauFn m_pfnMAreaWriteAccessGetLegacy;
  static T_SysBauFn m_pfnMemoryCmp;
  static T_SysBauFn m_pfnMemoryMove;
  static T_SysBauFn m_pfnMemorySet;
  static T_SysBauFn m_pfnMemorySwap;
  // Sercos II application (subsystem 22)
  static T_SysBauFn m_pfnSercosFWDownloadStart;
  static T_SysBauFn m_pfnSercosFWDownloadState;
  // legacy runtime (subsystem 28)
  static T_SysBauFn m_pfnControlMaskSet;
  static T_SysBauFn m_pfnControlMaskGet;
  static T_SysBauFn m_pfnControlEventSet;
  static T_SysBauFn m_pfnControlInfoGet;
  static T_SysBauFn m_pfnCONTROL_INFOinit;
  static T_SysBauFn m_pfnControlTaskTimeoutSet;
  static T_SysBauFn m_pfnTaskStop;
  static T_SysBauFn m_pfnTaskContinue;
  static T_SysBauFn m_pfnTaskStopGet;
  static T_SysBauFn m_pfnPrgResetAndStart;
  // Sercos II master (subsystem 22)
  static T_SysBauFn m_pfnSercosEnableDbg;
  static T_SysBauFn m_pfnSercosDisableDbg;
  // legacy runtime (subsystem 28)
  static T_SysBauFn m_pfnSysCallFunctionBlockByIndex;
  static T_SysBauFn m_pfnSysCallFunctionByIndex;
  static T_SysBauFn m_pfnINADDRinit;
  static T_SysBauFn m_pfnSOCKADDRESSinit;
  static T_SysBauFn m_pfnSOCKET_LINGERinit;
  static T_SysBauFn m_pfnSOCKET_TIMEVALinit;
  static T_SysBauFn m_pfnSysSockRecv;
  static T_SysBauFn m_pfnSysSockSend;
  static T_SysBauFn m_pfnSysSockRecvFrom;
  static T_SysBauFn m_pfnSysSockSendTo;
  static T_SysBauFn m_pfnSysSockAccept;
  static T_SysBauFn m_pfnSysSockBind;
  static T_SysBauFn m_pfnSysSockClose;
  static T_SysBauFn m_pfnSysSockConnect;
  static T_SysBauFn m_pfnSysSockCreate;
  static T_SysBauFn m_pfnSysSockGetHostByName;
  static T_SysBauFn m_pfnSysSockGetHostName;
  static T_SysBauFn m_pfnSysSockGetOption;
  static T_SysBauFn m_pfnSysSockHtonl;
  static T_SysBauFn m_pfnSysSockHtons;
  static T_SysBauFn m_pfnSysSockInetAddr;
  static T_SysBauFn m_pfnSysSockInetNtoa;
  static T_SysBauFn m_pfnSysSockIoctl;
  static T_SysBauFn m_pfnSysSockListen;
  static T_SysBauFn m_pfnSysSockNtohl;
  static T_SysBauFn m_pfnSysSockNtohs;
  static T_SysBauFn m_pfnSysSockSetIPAddress;
  static T_SysBauFn m_pfnSysSockSetOption;
  static T_SysBauFn m_pfnSysSockShutdown;
  static T_SysBauFn m_pfnSysCallbackRegister;
  static T_SysBauFn m_pfnSysCallbackUnregister;
  static T_SysBauFn m_pfnSysSockConnectWithTimeout;
  static T_SysBauFn m_pfnSOCKET_LINGER_8init;
  static T_SysBauFn m_pfnSOCKET_IP_MREQinit;
};

// Carries no data.
class CL_SysBau {
 public:
  CL_SysBau();
};

extern "C" {

// The address of the function of that name, or 0 with the line
// Systembaustein:"<name>" nicht definiert! on the console when no row
// has the name or its provider is not linked. A null name gives 0
// without the line.
uint32_t SysBauGetPtr(const char* pcName);
// Shell: what SysBauGetPtr gives.
uint32_t SysBauGetPtrTest(const char* pcName);

}  // extern "C"

// The rows in lookup order, for tests and lists.
namespace SysBauTable {
int RowCount();
// Null outside the table.
const char* RowName(int lRow);
// The row's seam, or null for a row whose function is fixed.
T_SysBauFn* RowSeam(int lRow);
}  // namespace SysBauTable
