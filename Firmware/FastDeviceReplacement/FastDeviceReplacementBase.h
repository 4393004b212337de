#pragma once
// One device family of the firmware database on the card: a directory
// (root/D1 to root/D5) of firmware files whose headers name a device type
// and a version. At the end of phase 2 the family reads its files,
// compares every working device of the family in the configuration
// information with the newest file and makes one replacement slave for
// each device that runs another version. The family's file class reads
// and parses the headers; the family says which descriptions it accepts
// and how a device's MAC address is found.

#include <cstdint>
#include <string>
#include <vector>

#include "Sercos3ConfigInfo.h"
#include "semLib.h"

class CL_FastDeviceReplacementBaseFile;
class CL_FastDeviceReplacementSlave;

// What a file header must name as device type, per family.
inline const std::string strDEV_TYPE_IN_FW_FILE_TVR48 = "TVR48/";
inline const std::string strDEV_TYPE_IN_FW_FILE_KMR48 = "KMR48/";
inline const std::string strDEV_TYPE_IN_FW_FILE_RQ8KV47 = "RQ8KV47";
inline const std::string strDEV_TYPE_IN_FW_FILE_WTQ100 = "WTQ100";
inline const std::string strDEV_TYPE_IN_FW_FILE_WTQ200 = "WTQ200";
// The file suffixes of the drive and of the coupler and safety families.
inline const std::string strD1D2_FILE_SUFFIX = "dat";
inline const std::string strD3D4_FILE_SUFFIX = "fw";
// The vendor device ids the devices report.
inline const std::string strVENDOR_DEVICE_ID_TESSAL_48_DRIVE = "TVR48DxS";
inline const std::string strVENDOR_DEVICE_ID_TESSAL_POWER_SUPPLY = "TVR48PS";
inline const std::string strVENDOR_DEVICE_ID_INTEGRATED_TESSAL_48_DRIVE = "KMR48";
inline const std::string strVENDOR_DEVICE_ID_RQ8KV47 = "RQ8KV47";
inline const std::string strVENDOR_DEVICE_ID_WTQ100 = "WTQ100";
inline const std::string strVENDOR_DEVICE_ID_WTQ200 = "WTQ200";

class CL_FastDeviceReplacementBase {
 public:
  // The family's directory, the device type its headers name, its file
  // suffix and vendor device ids; the table is the manager's.
  CL_FastDeviceReplacementBase(std::string strDatabasePath, std::string strDevType, std::string strFileSuffix,
                               std::vector<std::string>& vecVendorDeviceIds, tSercos3ConfigInfo* pSercos3ConfigInfo);
  // Deletes the file objects, last first, never a slave.
  virtual ~CL_FastDeviceReplacementBase();
  CL_FastDeviceReplacementBase(const CL_FastDeviceReplacementBase&) = delete;
  CL_FastDeviceReplacementBase& operator=(const CL_FastDeviceReplacementBase&) = delete;

  // Reads the directory and finds the devices that need a download: true
  // when one does. A replacement error on the way is reported and gives
  // false; error 10 without the controller object is thrown.
  bool OnPhase2();
  // The slaves found; the caller takes them over.
  std::vector<CL_FastDeviceReplacementSlave*> GetSlaves() { return m_vecSlaves; }

  // The file objects of the directory's listing, last listed first.
  void readDatabase();
  bool identifyDownloads();
  // The newest acceptable file unless the device already runs its version.
  CL_FastDeviceReplacementBaseFile* getNewestFirmwareFile(std::string strFW_Version);
  bool checkVendorDeviceId(std::string strVendorDeviceId);
  bool isSlaveAlreadyInContainer(std::string& strIPAddress);

  // A new, empty file object of the family's file class.
  virtual CL_FastDeviceReplacementBaseFile* getFileObject() = 0;
  // Whether a file's description is acceptable for the family.
  virtual bool compareDescription(std::string strDescription) = 0;
  // The MAC address text under which the device is reached.
  virtual std::string getMACAddress(tSercos3ConfigInfoEntry& rEntry) = 0;

 protected:
  std::string m_strDatabasePath;
  std::string m_strDevType;
  std::string m_strFileSuffix;
  tSercos3ConfigInfo* m_pSercos3ConfigInfo;
  std::vector<CL_FastDeviceReplacementSlave*> m_vecSlaves;
  std::vector<CL_FastDeviceReplacementBaseFile*> m_vecFirmwareDownloadDatabase;
  std::vector<std::string> m_vecVendorDeviceIds;
  SEM_ID m_semTransfer;
};

// Shell: the family's debug lines (module 107, submodule 2).
int FastDeviceReplacementBaseDebugOn(void);
int FastDeviceReplacementBaseDebugOff(void);
