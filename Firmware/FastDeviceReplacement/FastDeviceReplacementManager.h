#pragma once
// The replacement of exchanged Sercos III devices. The one manager,
// g_pFastDeviceReplacementManager, is made by the boot right after the
// real-time cycle object and lives as long as the controller runs; null
// where device replacement is not built in.
//
// Two steps hook into the master's run-up. While the master connects the
// slaves, the manager collects the configured devices that find no slave
// and the slaves no configured device uses, and runs the identity dialog
// on the front display (StartFDR), in which the operator confirms each
// exchange. At the end of phase 2 the device families of the firmware
// database compare their devices' firmware with their newest file; when
// one needs a download the manager requests phase 0, transfers the
// firmware there, restarts the devices and requests the saved phase again.
//
// This header is what the Sercos master, the devices and the display call;
// it names their classes only by declaration.

#include <cstdint>
#include <string>
#include <vector>

#include "semLib.h"
#include "vxWorks.h"

class CL_FastDeviceReplacementBase;
class CL_Lcd;
class CL_Sercos3;
class CL_Sercos3Slave;
class CL_SercosDevice;
struct tSercos3ConfigInfo;

// Result codes of the manager.
constexpr int32_t ERR_FDR_NULLPOINTER = -6501;
constexpr int32_t ERR_FDR_INTERNAL = -6502;
constexpr int32_t ERR_FDR_SEMGIVE = -6505;
constexpr int32_t ERR_FDR_NOTHINGTOREPLACE = -6601;

// A physical device no configured device uses: its slave and its serial
// number (at most 80 characters).
struct S_FDRDevicePhy {
  CL_Sercos3Slave* pSlave = nullptr;
  char acSerialNumber[81] = {};
};

class CL_FastDeviceReplacementManager {
 public:
  // The controller's parameters of the replacement.
  static constexpr int32_t kStartModeNone = 0, kStartModeBoot = 1, kStartModeAlways = 2;
  static constexpr int32_t kStateIdle = 0, kStateChecking = 1, kStatePending = 2, kStateInProgress = 3,
                           kStateDone = 4, kStateFailed = 5;
  // Diagnosis of the progress, and the dialog's wait for a key in seconds.
  static constexpr int32_t kDiagProgress = 330;
  static constexpr int kDialogTimeoutS = 300;
  static constexpr size_t kSerialNumberChars = 80;

  // Path, id lists, empty device lists, the wake-up semaphore; stores
  // itself in g_pFastDeviceReplacementManager.
  CL_FastDeviceReplacementManager();
  virtual ~CL_FastDeviceReplacementManager();
  CL_FastDeviceReplacementManager(const CL_FastDeviceReplacementManager&) = delete;
  CL_FastDeviceReplacementManager& operator=(const CL_FastDeviceReplacementManager&) = delete;

  // The identity dialog with the master; returns when it has ended: 0,
  // -6501, -6502, -6601 (nothing to replace) or the display's error.
  virtual int32_t StartFDR(CL_Sercos3* pSercos3);
  // Ends the dialog; wakes the waiting start unless bNoSemaTrigger.
  virtual int32_t StopFDR(BOOL bDone, BOOL bError, BOOL bNoSemaTrigger);

  // The master's run-up hooks: end of phase 2 and phase 0.
  virtual void CallBackPhase0();
  virtual void CallBackPhase2();
  virtual int32_t ClearUnconnectedDevicesLog();
  virtual int32_t ClearUnconnectedDevicesPhy();
  // A configured device that found no slave while the replacement checks.
  virtual int32_t AddUnconnectedDeviceLog(CL_SercosDevice* pDevice);
  // A slave no configured device uses.
  virtual int32_t AddUnconnectedDevicePhy(CL_Sercos3Slave* pSlave);
  // Every slave of the master without a device that the current
  // connection pass did not match.
  virtual int32_t AddUnconnectedDevicePhyNotUsedSlaves(CL_Sercos3* pSercos3);

  // What the display's replacement dialog reads and changes: the configured
  // devices left unconnected, the physical devices no configured device
  // uses, the total of devices to replace and the number of the one being
  // replaced (from 1), and the semaphore a running dialog waits on.
  virtual std::vector<CL_SercosDevice*>* GetUnconnectedDevicesLog() { return m_pvDevicesLog; }
  virtual std::vector<S_FDRDevicePhy>* GetUnconnectedDevicesPhy() { return m_pvDevicesPhy; }
  virtual uint32_t GetDevicesToReplace() const { return m_ulDevicesTotal; }
  virtual uint32_t GetCurrentDevice() const { return m_ulDeviceCurrent; }
  virtual void SetCurrentDevice(uint32_t ul) { m_ulDeviceCurrent = ul; }
  virtual SEM_ID GetWaitSemaphore() const { return m_pFDRMutex; }
  // Lets a dialog waiting for the operator go on: 0, -6502 without the
  // semaphore, -6505 when the give fails.
  virtual int32_t FDRTimeoutTrigger();
  // The front display, stored by its constructor.
  virtual void SetLcd(CL_Lcd* pLcd) { m_pLcd = pLcd; }

  // The firmware check and the firmware replacement.
  void startFastDeviceReplacementPhase2();
  void startFastDeviceReplacementPhase0();
  // Lets one family check; keeps it when it has downloads, else deletes it.
  void executeOnPhase2(CL_FastDeviceReplacementBase* pFamily);
  // Clears the record and fills it from the master; error 13 on failure.
  void readConfig(tSercos3ConfigInfo* pSCI);
  // Saves the requested phase and requests phase 0; cleanup requests the
  // saved phase again.
  void prepare();
  void cleanup();
  // Clears the progress line and reports the end.
  void insertEndMessages();

  BOOL GetFDRDone() const { return m_bFDRDone; }
  BOOL GetFDRError() const { return m_bFDRError; }
  bool GetExecuted() const { return m_bFastDeviceReplacementExecuted; }
  bool GetPending() const { return m_bFastDeviceReplacementPending; }
  const std::string& GetFirmwareDatabasePath() const { return m_strFirmwareDatabasePath; }
  // The families kept by the last check (released after the replacement).
  size_t GetFamilyCount() const { return m_vecFastDeviceReplacementBases.size(); }

 protected:
  // A progress line on line 3 of the display; skipped without a display.
  void progressLine(const char* pcText, int lColumn, unsigned ulLength);
  // Diagnosis 330 of the controller, type 1.
  static void progressMessage(const char* pcText);
  // Deletes the families' slaves and the families.
  void releaseFamilies(const std::vector<class CL_FastDeviceReplacementSlave*>& vecSlaves);
  static int32_t internalError(const char* pcFunction, int lLine);

  std::string m_strFirmwareDatabasePath;
  bool m_bFastDeviceReplacementExecuted = false;
  bool m_bFastDeviceReplacementPending = false;
  uint32_t m_ulPhaseSetBeforePrepare = 4;
  std::vector<std::string> m_vecVendorDeviceIdsD1;
  std::vector<std::string> m_vecVendorDeviceIdsD2;
  std::vector<std::string> m_vecVendorDeviceIdsD3;
  std::vector<std::string> m_vecVendorDeviceIdsD4;
  std::vector<std::string> m_vecVendorDeviceIdsD5;
  std::vector<CL_FastDeviceReplacementBase*> m_vecFastDeviceReplacementBases;
  CL_Lcd* m_pLcd = nullptr;
  std::vector<CL_SercosDevice*>* m_pvDevicesLog = nullptr;
  uint32_t m_ulDevicesTotal = 0;
  uint32_t m_ulDeviceCurrent = 0;
  std::vector<S_FDRDevicePhy>* m_pvDevicesPhy = nullptr;
  SEM_ID m_pFDRMutex = nullptr;
  volatile BOOL m_bFDRDone = 0;
  volatile BOOL m_bFDRError = 0;
};

extern CL_FastDeviceReplacementManager* g_pFastDeviceReplacementManager;

// Shell words of the manager.
int ExecFastDeviceReplacementManager(void);
int ExecFastDeviceReplacementManagerDebug(void);
int TestSetFDREnabled(int32_t lEnable);
int TestFDRShowUnconnectedDevices(void);
int TestFDRShow(void);
int TestFDRClearUnconnectedDevices(void);
int FastDeviceReplacementManagerDebugOn(void);
int FastDeviceReplacementManagerDebugOff(void);
int FastDeviceReplacementAllDebugOn(void);
int FastDeviceReplacementAllDebugOff(void);
