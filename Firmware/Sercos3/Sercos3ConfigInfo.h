#pragma once
// The Sercos configuration information: the master's table of every
// device found on the bus at the last run-up (place, identification, the
// device object it was bound to and how, IP settings, and the module type
// codes of I/O devices). The master's phase changes fill it; it is shown
// on the console and saved as an XML file on the card. The
// device-replacement manager reads a copy.

#include <cstdint>
#include <cstdio>

#include "Kel7LogicalAddress.h"
#include "vxWorks.h"

class CL_Sercos3;
class CL_Sercos3Slave;

constexpr int kSercos3ConfigInfoEntries = 200;
constexpr int kSercos3ConfigInfoModules = 255;

// One device of the table.
struct tSercos3ConfigInfoEntry {
  CL_Sercos3Slave* pSercos3Slave;
  int32_t lDeviceType;
  S_LogicalAddress stLogicalAddress;
  uint16_t VendorCode;
  char VendorDeviceId[41];
  char Name[81];
  char PowerSupply[41];
  int32_t WorkingMode;
  int32_t WorkingState;
  int32_t IdentificationMode;
  uint16_t TopologyAddress;
  uint16_t ConfiguredTopologyAddress;
  uint16_t SercosAddress;
  uint16_t ConfiguredSercosAddress;
  char SerialNumberController[81];
  char ConfiguredSerialNumberController[81];
  char SerialNumberMotor[41];
  char ConfiguredSerialNumberMotor[41];
  char ApplicationType[41];
  char ConfiguredApplicationType[41];
  char ControllerType[41];
  char MotorType[41];
  char FW_Version[41];
  char HW_Version[41];
  char BootloaderVersion[41];
  char FPGA_Version[41];
  char IPAddress[16];
  char Subnetmask[16];
  char Gateway[16];
  char MACAddress[18];
  uint16_t RERRCounter;
  // I/O devices only: 255 module type codes, owned by the entry.
  uint64_t* paudlListOfModuleTypeCodes;
};

struct tSercos3ConfigInfo {
  uint16_t NumOfEntries;
  uint16_t NumOfPhysicalDevices;
  uint16_t PhaseRunUpCount;
  uint64_t TimePhase2;
  uint64_t TimePhase3;
  int32_t lReserved;
  tSercos3ConfigInfoEntry aSCIEntry[kSercos3ConfigInfoEntries];
};

class CL_Sercos3ConfigInfo {
 public:
  static constexpr int32_t kDeviceTypeIoDevice = 9;
  static constexpr int32_t kErrOpen = -485;
  static constexpr int32_t kErrNoMemory = -9999;
  static constexpr int kSavePriority = 255;
  static constexpr const char* kSchemaLocation = "SercosConfigInfoVersion3.xsd";

  explicit CL_Sercos3ConfigInfo(CL_Sercos3* pSercos3);
  ~CL_Sercos3ConfigInfo();
  CL_Sercos3ConfigInfo(const CL_Sercos3ConfigInfo&) = delete;
  CL_Sercos3ConfigInfo& operator=(const CL_Sercos3ConfigInfo&) = delete;

  void ClearSCI();
  void ClearSCI(tSercos3ConfigInfo& rSCI);
  void CopySCI(const tSercos3ConfigInfo& rSource, tSercos3ConfigInfo& rDestination);
  // False for a null pointer; else a copy the caller clears when done.
  bool GetSercos3ConfigInfo(tSercos3ConfigInfo* pSCI);

  // The master calls these at the start of its change to each phase.
  // Phase 1 drops the table's slave links: the run-up deletes the slaves
  // right after, and a later Save must not reach them.
  void ChangeToPhase1Callback();
  void ChangeToPhase2Callback();
  void ChangeToPhase3Callback();
  void ChangeToPhase4Callback() {}

  // A card name; -485 when it cannot be opened (or lies off the card).
  int32_t Save(const char* pcFileName);
  // 0, or -9999 when the working copy cannot be allocated.
  int32_t Save(FILE* pFile);
  void Show();

  // The working copy of Save and Show; tests put a failing one in.
  using TableAllocate = tSercos3ConfigInfo* (*)();
  static TableAllocate m_pfnTableAllocate;

 private:
  void ClearUnlocked(tSercos3ConfigInfo& rSCI);
  void FillEntry(tSercos3ConfigInfoEntry& rEntry, CL_Sercos3Slave* pSlave);
  tSercos3ConfigInfo* WorkingCopy();
  void FreeWorkingCopy(tSercos3ConfigInfo* pCopy);

  CL_Sercos3* m_pSercos3;
  tSercos3ConfigInfo m_SCI;
  SEM_ID m_pLock;
};

// One text attribute of a configuration-info file, as this table writes
// its own: a blank, the name, an equals sign and the value in double
// quotes, the markup escaped and a byte no XML reader takes as '?'. The
// Sercos II run-up record writes its attributes with it.
void SercosConfigInfoAttribute(FILE* pFile, const char* pcName, const char* pcValue);

extern "C" {
// Shell: saves the table to a card file; the result of Save.
int32_t ExecSercosConfigInfoSave(char* pcFileName);
// Shell: shows the table.
int32_t ExecSercos3ConfigInfoShow();
}
