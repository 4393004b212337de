// The toolkit's user callbacks: the files each boot line and device get,
// interrupt and DMA choices, and the trace and dumps in the debug log.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "BootLine.h"
#include "DebugLines.h"
#include "NetXBootLine.h"
#include "NetXDrv.h"
#include "bootLine.h"
#include "cifXToolkit.h"

namespace {

struct Device {
  explicit Device(bool bPci, uint32_t ulChannel = 0) {
    tInst.fPCICard = bPci ? 1 : 0;
    tInst.bIrqNumber = bPci ? 7 : 0;
    tInfo.ulChannel = ulChannel;
    tInfo.ptDeviceInstance = &tInst;
  }
  DEVICEINSTANCE tInst = {};
  CIFX_DEVICE_INFORMATION tInfo = {};
};

// A file record filled with a marker, to see what a callback left.
CIFX_FILE_INFORMATION Marked() {
  CIFX_FILE_INFORMATION t;
  std::strcpy(t.szShortFileName, "untouched");
  std::strcpy(t.szFullFileName, "untouched");
  return t;
}

constexpr const char* kFolder = "ide0:\\QSYSTEM\\FBUSFW\\";

struct FileCase {
  const char* pcOther;
  bool bPci;
  uint32_t ulChannel;
  uint32_t ulIdx;
  int32_t lOsResult;     // -1: not asked
  const char* pcOsFile;  // short name, null: untouched
  int32_t lFwResult;
  const char* pcFwFile;
};

TEST(NetXUser, BaseFirmwareAndProtocolModuleByBootLineAndDevice) {
  const FileCase cases[] = {
      {"", true, 0, 0, 1, "cifXrcX.nxf", 0, nullptr},
      {"", false, 0, 0, 1, "comXrcX.nxf", 0, nullptr},
      {"netXCOM", true, 0, 0, 0, nullptr, 1, "cifxcom.nxm"},
      {"netXCOM", false, 0, 0, 1, "comXrcX.nxf", 1, "nx100com.nxf"},
      {"netXPNC", true, 0, 0, 0, nullptr, 1, "cifxpnm.nxm"},
      {"netXPNC", false, 0, 0, 1, "comXrcX.nxf", 1, "nx100pnm.nxf"},
      {"netXPBM0 netXPBM", true, 0, 0, -1, nullptr, 1, "nxdpmxm0.nxm"},
      {"netXPBM0 netXPBM", false, 0, 0, -1, nullptr, 1, "nxdpmxm0.nxm"},
      {"netXPBM", true, 0, 0, -1, nullptr, 1, "nx100dpm.nxm"},
      {"netXPBM", false, 0, 0, -1, nullptr, 1, "nx100dpm.nxf"},
      {"netXPBS", true, 0, 0, -1, nullptr, 1, "nx100dps.nxm"},
      {"netXPBS", false, 0, 0, -1, nullptr, 1, "nx100dps.nxf"},
      {"netXECS", true, 0, 0, 1, "cifXrcX.nxf", 1, "ecs.nxm"},
      {"netXECS", false, 0, 0, -1, nullptr, 1, "ecsnxsb.nxf"},
      {"netXECS", true, 1, 0, -1, nullptr, 1, "ecs.nxm"},
      {"netXECS", false, 1, 0, -1, nullptr, 1, "ecs.nxm"},
      {"netXPBM", true, 1, 0, -1, nullptr, 1, nullptr},  // channel 1: as passed, still 1
      {"netXPBM", true, 2, 0, -1, nullptr, 0, nullptr},
      {"netXPBM", true, 0, 1, -1, nullptr, 0, nullptr},
      {"netXECS", true, 1, 1, -1, nullptr, 0, nullptr},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(std::string(c.pcOther) + (c.bPci ? " PCI" : " XQ-NE") + " channel " + std::to_string(c.ulChannel) +
                 " index " + std::to_string(c.ulIdx));
    OtherField other(c.pcOther);
    Device d(c.bPci, c.ulChannel);
    if (c.lOsResult >= 0) {
      CIFX_FILE_INFORMATION t = Marked();
      EXPECT_EQ(USER_GetOSFile(&d.tInfo, &t), c.lOsResult);
      EXPECT_STREQ(t.szShortFileName, c.pcOsFile ? c.pcOsFile : "untouched");
      EXPECT_EQ(std::string(t.szFullFileName), c.pcOsFile ? std::string(kFolder) + c.pcOsFile : "untouched");
    }
    CIFX_FILE_INFORMATION t = Marked();
    EXPECT_EQ(USER_GetFirmwareFile(&d.tInfo, c.ulIdx, &t), c.lFwResult);
    EXPECT_STREQ(t.szShortFileName, c.pcFwFile ? c.pcFwFile : "untouched");
    EXPECT_EQ(std::string(t.szFullFileName), c.pcFwFile ? std::string(kFolder) + c.pcFwFile : "untouched");
  }
}

TEST(NetXUser, DebugTextsOfTheBaseFirmwareChoice) {
  DebugLines lines(CL_NetXDrv::kDebugComponent, CL_NetXDrv::kDebugModule, 7);
  {
    OtherField other("netXCOM");
    Device pci(true);
    CIFX_FILE_INFORMATION t = Marked();
    USER_GetOSFile(&pci.tInfo, &t);
    const std::string s = lines.Take();
    EXPECT_NE(s.find("ENTRY int32_t USER_GetOSFile("), std::string::npos) << s;
    EXPECT_NE(s.find("CANOpen-Master steht nicht als ladbares Modul zur Verfügung"), std::string::npos) << s;
  }
  Device xq(false);
  CIFX_FILE_INFORMATION t = Marked();
  USER_GetOSFile(&xq.tInfo, &t);
  EXPECT_NE(lines.Take().find("No PCI-Device"), std::string::npos);
}

TEST(NetXUser, BootLoaderConfigurationFilesAndDeviceModes) {
  Device pci(true), xq(false);
  CIFX_FILE_INFORMATION t = Marked();
  USER_GetBootloaderFile(&pci.tInst, &t);
  EXPECT_STREQ(t.szShortFileName, "NETX100-BSL.bin");
  EXPECT_STREQ(t.szFullFileName, "ide0:\\QSYSTEM\\FBUSFW\\NETX100-BSL.bin");
  t = Marked();
  USER_GetBootloaderFile(&xq.tInst, &t);
  EXPECT_STREQ(t.szShortFileName, "NETX100-BSL.bin");
  EXPECT_STREQ(t.szFullFileName, "untouched");

  struct {
    uint32_t ulIdx;
    int32_t lResult;
    const char* pcShort;
    const char* pcFull;
  } const cfg[] = {
      {0, 1, "config.nxd", "ide0:\\config.nxd"},
      {1, 2, "nwid.nxd", "ide0:\\nwid.nxd"},
      {2, 3, "vendor.nxd", "ide0:\\QSYSTEM\\FBUSFW\\vendor.nxd"},
      {3, 0, "untouched", "untouched"},
  };
  Device ch1(true, 1);
  for (const auto& c : cfg) {
    t = Marked();
    EXPECT_EQ(USER_GetConfigurationFile(&pci.tInfo, c.ulIdx, &t), c.lResult) << c.ulIdx;
    EXPECT_STREQ(t.szShortFileName, c.pcShort);
    EXPECT_STREQ(t.szFullFileName, c.pcFull);
    t = Marked();
    EXPECT_EQ(USER_GetConfigurationFile(&ch1.tInfo, c.ulIdx, &t), 0) << c.ulIdx;
    EXPECT_STREQ(t.szShortFileName, "untouched");
  }

  EXPECT_EQ(USER_GetFirmwareFileCount(&pci.tInfo), 0);
  EXPECT_EQ(USER_GetConfigurationFileCount(&pci.tInfo), 0);
  CIFX_PACKET tPacket = {};
  EXPECT_EQ(USER_GetWarmstartParameters(&pci.tInfo, &tPacket), 0);
  char acAlias[16] = "Onboard";
  USER_GetAliasName(&pci.tInfo, sizeof acAlias, acAlias);
  EXPECT_STREQ(acAlias, "Onboard");
  EXPECT_EQ(USER_GetInterruptEnable(&pci.tInfo), 1);
  EXPECT_EQ(USER_GetInterruptEnable(&xq.tInfo), 0);
  EXPECT_EQ(USER_GetDMAMode(&pci.tInfo), 0);
  EXPECT_EQ(USER_GetDMAMode(&xq.tInfo), 2);
}

TEST(NetXUser, TraceIsCutAtItsBufferAndDumpsAtAHundredBytes) {
  DebugLines lines(CL_NetXDrv::kDebugComponent, CL_NetXDrv::kDebugModule, 7);
  // The text is cut inside the callback's buffer (the sanitizer build
  // sees any write past it); the log keeps the start.
  const std::string long600(600, 'x');
  USER_Trace(nullptr, 8, "%s", long600.c_str());
  const std::string s = lines.Take();
  EXPECT_EQ(s.rfind("0x00000008 - xxxx", 0), 0u) << s.substr(0, 40);
  EXPECT_EQ(s.find(std::string(500, 'x')), std::string::npos);

  USER_ErrorTrace(static_cast<int32_t>(0x800C0041), "Module already exists");
  EXPECT_EQ(lines.Take(), "0x800C0041 - Module already exists\r\n");

  uint8_t ab[120];
  for (int i = 0; i < 120; i++) ab[i] = static_cast<uint8_t>(i);
  USER_DumpData(ab, sizeof ab);
  const std::string dump = lines.Take();
  EXPECT_EQ(dump.rfind("00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F \n10 ", 0), 0u) << dump;
  EXPECT_NE(dump.find("60 61 62 63 \n"), std::string::npos) << dump;
  EXPECT_EQ(dump.find("64 "), std::string::npos) << dump;

  CIFX_PACKET tPacket = {};
  tPacket.tHeader.ulDest = 0x20;
  tPacket.tHeader.ulLen = 0xFFFFFFFF;  // a length beyond the packet dumps at most 100 bytes
  tPacket.tHeader.ulCmd = 0x1E00;
  USER_DumpPacket(&tPacket);
  const std::string pkt = lines.Take();
  EXPECT_NE(pkt.find("Dest   : 0x00000020      ID   : 0x00000000\n"), std::string::npos) << pkt;
  EXPECT_NE(pkt.find("DestID : 0x00000000      Cmd  : 0x00001E00\n"), std::string::npos) << pkt;
  EXPECT_NE(pkt.find("Data:\n"), std::string::npos) << pkt;
}

}  // namespace
