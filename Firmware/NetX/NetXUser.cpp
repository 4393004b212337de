// The card toolkit's user callbacks: which base firmware, boot loader,
// protocol module and configuration files a netX device gets (by the
// boot line's flag words), how it runs (interrupt, DMA) and where its
// trace goes (the debug log).
#include <cstdarg>
#include <cstdio>

#include "BootLine.h"
#include "GlobalDebug.h"
#include "NetXDrv.h"
#include "cifXToolkit.h"

namespace {

constexpr int kComponent = CL_NetXDrv::kDebugComponent;
constexpr int kModule = CL_NetXDrv::kDebugModule;
// Records of a function being entered use kEntryLevel and all others kLevel. The toolkit's own
// trace level does not choose between them; USER_Trace only prints it as a number.
constexpr int kLevel = 7;
constexpr int kEntryLevel = 5;
constexpr uint32_t kTraceBytes = 500;
// Limits one dump in bytes: a block of 200 bytes shows its first 100, as six full lines and one of
// four bytes.
constexpr uint32_t kDumpMax = 100;
constexpr const char* kFolder = "ide0:\\QSYSTEM\\FBUSFW\\";

// This has to be a macro so that __LINE__ gives the line of the caller; inside a function it would
// be the same for each record.
#define NETX_DEBUG(level, ...) CL_GlobalDebug::InsertM(kComponent, kModule, level, 1, __LINE__, __VA_ARGS__)

bool IsPci(PCIFX_DEVICE_INFORMATION ptDevInfo) {
  // A device record without an instance counts as not PCI, so it gets the file names meant for
  // other devices.
  return ptDevInfo->ptDeviceInstance != nullptr && ptDevInfo->ptDeviceInstance->fPCICard != 0;
}

uint8_t IrqNumber(PCIFX_DEVICE_INFORMATION ptDevInfo) {
  // A missing instance gives 0, the same value as a device without an interrupt, so both end up
  // polled.
  return ptDevInfo->ptDeviceInstance != nullptr ? ptDevInfo->ptDeviceInstance->bIrqNumber : 0;
}

// Names are cut at the record's field sizes, always terminated.
void SetShortName(PCIFX_FILE_INFORMATION ptFile, const char* pcShort) {
  // The sizes come from sizeof, which works only while these fields are arrays; with pointers it
  // would yield the pointer size. Passing the name through "%s" keeps a percent sign in it from
  // being read as a format.
  snprintf(ptFile->szShortFileName, sizeof ptFile->szShortFileName, "%s", pcShort);
}
void SetFullName(PCIFX_FILE_INFORMATION ptFile, const char* pcFolder, const char* pcShort) {
  snprintf(ptFile->szFullFileName, sizeof ptFile->szFullFileName, "%s%s", pcFolder, pcShort);
}
void SetFile(PCIFX_FILE_INFORMATION ptFile, const char* pcFolder, const char* pcShort) {
  SetShortName(ptFile, pcShort);
  SetFullName(ptFile, pcFolder, pcShort);
}

// The protocol module of channel 0: the first flag word the boot line
// holds (substrings, so the longer word comes first).
struct S_ModuleChoice {
  const char* pcWord;
  // The file for a device whose fPCICard flag is set; pcOther is the one for the rest.
  const char* pcPci;
  const char* pcOther;
};
// The row order is also the priority when several words are set: with netXECS and netXCOM both on
// the boot line, the netXECS row wins. Moving netXPBM above netXPBM0 would make the longer word
// unreachable, since its text contains the shorter one.
constexpr S_ModuleChoice kChannel0Modules[] = {
    {"netXPBM0", "nxdpmxm0.nxm", "nxdpmxm0.nxm"}, {"netXPBM", "nx100dpm.nxm", "nx100dpm.nxf"},
    {"netXECS", "ecs.nxm", "ecsnxsb.nxf"},        {"netXPBS", "nx100dps.nxm", "nx100dps.nxf"},
    {"netXCOM", "cifxcom.nxm", "nx100com.nxf"},   {"netXPNC", "cifxpnm.nxm", "nx100pnm.nxf"},
};

}  // namespace

extern "C" {

int32_t USER_GetOSFile(PCIFX_DEVICE_INFORMATION ptDevInfo, PCIFX_FILE_INFORMATION ptFileInfo) {
  NETX_DEBUG(kEntryLevel, "ENTRY %s\n",
             "int32_t USER_GetOSFile(PCIFX_DEVICE_INFORMATION ptDevInfo, PCIFX_FILE_INFORMATION ptFileInfo)");
  if (ptDevInfo == nullptr || ptFileInfo == nullptr) return 0;
  if (IsPci(ptDevInfo)) {
    // With either word a PCI device gets no base firmware: the result is 0 and the file record
    // stays untouched. Other devices are not subject to this test.
    if (CL_BootLine::IsSetOther("netXCOM") || CL_BootLine::IsSetOther("netXPNC")) {
      NETX_DEBUG(kLevel, "CANOpen-Master steht nicht als ladbares Modul zur Verfügung\n");
      return 0;
    }
    SetFile(ptFileInfo, kFolder, "cifXrcX.nxf");
    return 1;
  }
  NETX_DEBUG(kLevel, "No PCI-Device\n");
  SetFile(ptFileInfo, kFolder, "comXrcX.nxf");
  return 1;
}

void USER_GetBootloaderFile(PDEVICEINSTANCE ptDevInstance, PCIFX_FILE_INFORMATION ptFileInfo) {
  NETX_DEBUG(kEntryLevel, "ENTRY %s\n",
             "void USER_GetBootloaderFile(PDEVICEINSTANCE ptDevInstance, PCIFX_FILE_INFORMATION ptFileInfo)");
  if (ptFileInfo == nullptr) return;
  // Only a PCI device gets a full path. For others szFullFileName keeps what the caller put there,
  // and the record below prints it, so the caller must pass it terminated.
  if (ptDevInstance != nullptr && ptDevInstance->fPCICard != 0) SetFullName(ptFileInfo, kFolder, "NETX100-BSL.bin");
  SetShortName(ptFileInfo, "NETX100-BSL.bin");
  NETX_DEBUG(kLevel, "FileName:%s\n", ptFileInfo->szFullFileName);
}

int32_t USER_GetFirmwareFileCount(PCIFX_DEVICE_INFORMATION) {
  NETX_DEBUG(kEntryLevel, "ENTRY %s\n", "int32_t USER_GetFirmwareFileCount(PCIFX_DEVICE_INFORMATION ptDevInfo)");
  return 0;
}

int32_t USER_GetFirmwareFile(PCIFX_DEVICE_INFORMATION ptDevInfo, uint32_t ulIdx, PCIFX_FILE_INFORMATION ptFileInfo) {
  NETX_DEBUG(kEntryLevel, "ENTRY %s\n",
             "int32_t USER_GetFirmwareFile(PCIFX_DEVICE_INFORMATION ptDevInfo, uint32_t ulIdx, "
             "PCIFX_FILE_INFORMATION ptFileInfo)");
  // A device has at most one module per channel, so an index other than 0 is refused before the
  // boot line is looked at.
  if (ptDevInfo == nullptr || ptFileInfo == nullptr || ulIdx != 0) return 0;
  int32_t lResult = 0;
  if (ptDevInfo->ulChannel == 0) {
    for (const S_ModuleChoice& c : kChannel0Modules) {
      // The loop stops at the first word found. With only netXPBS set, a PCI device gets
      // nx100dps.nxm and another device nx100dps.nxf. If no word is set, the result stays 0 and
      // the names are not written.
      if (!CL_BootLine::IsSetOther(c.pcWord)) continue;
      SetFile(ptFileInfo, kFolder, IsPci(ptDevInfo) ? c.pcPci : c.pcOther);
      lResult = 1;
      break;
    }
  } else if (ptDevInfo->ulChannel == 1) {
    if (CL_BootLine::IsSetOther("netXECS")) SetFile(ptFileInfo, kFolder, "ecs.nxm");
    lResult = 1;
  }
  NETX_DEBUG(kLevel, "ulChannel:%i,FileName:%s\n", static_cast<int>(ptDevInfo->ulChannel),
             ptFileInfo->szFullFileName);
  return lResult;
}

int32_t USER_GetConfigurationFileCount(PCIFX_DEVICE_INFORMATION) {
  NETX_DEBUG(kEntryLevel, "ENTRY %s\n",
             "int32_t USER_GetConfigurationFileCount(PCIFX_DEVICE_INFORMATION ptDevInfo)");
  return 0;
}

int32_t USER_GetConfigurationFile(PCIFX_DEVICE_INFORMATION ptDevInfo, uint32_t ulIdx,
                                  PCIFX_FILE_INFORMATION ptFileInfo) {
  NETX_DEBUG(kEntryLevel, "ENTRY %s\n",
             "int32_t USER_GetConfigurationFile(PCIFX_DEVICE_INFORMATION ptDevInfo, uint32_t ulIdx, "
             "PCIFX_FILE_INFORMATION ptFileInfo)");
  // Configuration files belong to channel 0 alone; the other channels get 0 and an unchanged
  // record.
  if (ptDevInfo == nullptr || ptFileInfo == nullptr || ptDevInfo->ulChannel != 0) return 0;
  // The result is the index plus one, so it is nonzero for each existing file, and 0 marks an
  // index past the last. The first two files lie in the root of the drive, the third in the
  // firmware folder.
  switch (ulIdx) {
    case 0:
      SetFile(ptFileInfo, "ide0:\\", "config.nxd");
      return 1;
    case 1:
      SetFile(ptFileInfo, "ide0:\\", "nwid.nxd");
      return 2;
    case 2:
      SetFile(ptFileInfo, kFolder, "vendor.nxd");
      return 3;
    default:
      return 0;
  }
}

int32_t USER_GetWarmstartParameters(PCIFX_DEVICE_INFORMATION, CIFX_PACKET*) {
  NETX_DEBUG(kEntryLevel, "ENTRY %s\n",
             "int32_t USER_GetWarmstartParameters(PCIFX_DEVICE_INFORMATION ptDevInfo, CIFX_PACKET* ptPacket)");
  // The packet is never filled in, and 0 tells the toolkit that there are no parameters.
  return 0;
}

// The alias stays the one the driver object gave the device.
void USER_GetAliasName(PCIFX_DEVICE_INFORMATION, uint32_t, char*) {
  NETX_DEBUG(kEntryLevel, "ENTRY %s\n",
             "void USER_GetAliasName(PCIFX_DEVICE_INFORMATION ptDevInfo, uint32_t ulMaxLen, char* szAlias)");
}

int32_t USER_GetInterruptEnable(PCIFX_DEVICE_INFORMATION ptDevInfo) {
  // Interrupt number 0 stands for "no interrupt". USER_GetDMAMode makes the same test, so the two
  // answers must be changed together or a polled device could be left with DMA.
  return ptDevInfo != nullptr && IrqNumber(ptDevInfo) != 0 ? 1 : 0;
}

// With an interrupt: keep the card's DMA state; polled: DMA off.
int32_t USER_GetDMAMode(PCIFX_DEVICE_INFORMATION ptDevInfo) {
  return ptDevInfo != nullptr && IrqNumber(ptDevInfo) != 0 ? 0 : 2;
}

void USER_Trace(PDEVICEINSTANCE, uint32_t ulTraceLevel, const char* szFormat, ...) {
  if (szFormat == nullptr) return;
  char acText[kTraceBytes];
  va_list args;
  va_start(args, szFormat);
  // The text is formatted here first because the variable arguments cannot be passed on to the
  // logging macro. Anything beyond 499 characters is cut, and the result is still terminated.
  vsnprintf(acText, sizeof acText, szFormat, args);
  va_end(args);
  // The finished text goes in as an argument, not as the format, so percent signs in it are
  // harmless.
  NETX_DEBUG(kLevel, "0x%08X - %s\r\n", ulTraceLevel, acText);
}

void USER_ErrorTrace(int32_t lError, const char* szText) {
  // The cast shows a negative code as its bit pattern: -1 is printed as 0xFFFFFFFF.
  NETX_DEBUG(kLevel, "0x%08X - %s\r\n", static_cast<uint32_t>(lError), szText != nullptr ? szText : "");
}

void USER_DumpData(const void* pvData, uint32_t ulLen) {
  if (pvData == nullptr) return;
  const auto* pb = static_cast<const uint8_t*>(pvData);
  const uint32_t n = ulLen < kDumpMax ? ulLen : kDumpMax;
  // One line of 16 bytes per debug record.
  char acLine[16 * 3 + 2];
  for (uint32_t i = 0; i < n; i += 16) {
    int at = 0;
    // Each byte adds three characters, and the next one overwrites the terminator. Sixteen bytes
    // reach 48 characters plus the terminator, which fits the 50-byte buffer; more bytes per line
    // would need a larger one.
    for (uint32_t k = i; k < n && k < i + 16; k++) at += snprintf(acLine + at, sizeof acLine - at, "%02X ", pb[k]);
    NETX_DEBUG(kLevel, "%s\n", acLine);
  }
}

void USER_DumpPacket(const CIFX_PACKET* ptPacket) {
  if (ptPacket == nullptr) return;
  const CIFX_PACKET_HEADER& h = ptPacket->tHeader;
  // The header is logged in pairs, two fields per record, ahead of the data.
  NETX_DEBUG(kLevel, "Dest   : 0x%08X      ID   : 0x%08X\n", h.ulDest, h.ulId);
  NETX_DEBUG(kLevel, "Src    : 0x%08X      Sta  : 0x%08X\n", h.ulSrc, h.ulState);
  NETX_DEBUG(kLevel, "DestID : 0x%08X      Cmd  : 0x%08X\n", h.ulDestId, h.ulCmd);
  NETX_DEBUG(kLevel, "SrcID  : 0x%08X      Ext  : 0x%08X\n", h.ulSrcId, h.ulExt);
  NETX_DEBUG(kLevel, "Len    : 0x%08X      Rout : 0x%08X\n", h.ulLen, h.ulRout);
  NETX_DEBUG(kLevel, "Data:\n");
  // The length is the card's word: never more than the packet holds.
  const uint32_t ulLen = h.ulLen < CIFX_MAX_DATA_SIZE ? h.ulLen : CIFX_MAX_DATA_SIZE;
  // USER_DumpData applies its own limit of kDumpMax on top, so the Len field printed above can be
  // larger than the number of bytes shown.
  USER_DumpData(ptPacket->abData, ulLen);
}

}  // extern "C"
