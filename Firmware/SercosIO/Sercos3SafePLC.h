#pragma once
// The safety logic controller on the Sercos III bus: a device of the I/O
// station's mechanics (construction, parameters, connection records,
// cyclic exchange, phase 3) that exchanges a small block of safe data
// counted in BOOLs, extended BOOLs, INTs, UINTs and UDINTs per direction.
// It collects the stations' safety modules of its logic id (the safe node
// list), writes their safe service-data channels (SSDO) into itself and
// into the stations, adds the cross-communication connections between
// itself and the stations to the master's tables, points its logbook at
// the controller and saves the logbook on request.

#include <cstdint>

#include "SafetyLogger.h"
#include "Sercos3IODevice.h"

class CL_Sercos3SafePLC;
class CL_Sercos3SafeNode;
struct QSMD_CONNECTION;

// The safety logic controller that collects the stations' safety modules:
// the most recently constructed one; null while there is none.
extern CL_Sercos3SafePLC* g_pWtq;

// Resetting the controller's counts of input and output bits when the
// I/O configuration is applied: set by the safety controller module. The
// diagnosis state of the controller's device component instance: set by
// the module that joins the controller to its component; null, nothing.
struct CL_Sercos3SafePLCNeighbours {
  static int32_t (*m_pfnUpdateConfiguration)(CL_Sercos3SafePLC* pDevice);
  static int32_t (*m_pfnSetResetDeviceDiagState)(uint32_t ulInstance, uint32_t ulState, bool bSet);
};

// The controller's diagnosis: the station's, under type byte 0x94.
using CL_Sercos3SafePLCDiag = CL_Sercos3IODeviceDiag;

class CL_Sercos3SafePLC : public CL_Sercos3IODevice {
 public:
  static constexpr int kMaxParameter = 230;
  static constexpr uint32_t kModuleType = 0x8094;
  static constexpr int32_t kTypeByte = static_cast<int32_t>(0x94000000u);
  static constexpr E_SercosDeviceType kDeviceType = static_cast<E_SercosDeviceType>(10);
  static constexpr int32_t kParMACAddress = 0xE6;
  static constexpr S_Kind kSafePLCKind = {kTypeByte, kMaxParameter, "WTQ", 3};
  // Debug log: module 119, submodules 1 controller, 2 diagnosis, 3 safe node.
  static constexpr int kDebugModule = 119;
  static constexpr int kDebugSubmodule = 1;
  static constexpr int kDebugSubmoduleNode = 3;
  // TestSwitch3 bit 4: no SSDO settings and no cross connections.
  static constexpr uint32_t kTestSwitch3NoSafeConnections = 0x10;
  // Above this firmware the device reports its safe data sizes.
  static constexpr uint32_t kLastFirmwareWithoutSizes = 70;
  static constexpr uint32_t kIdnOutputSize = Sercos3IODeviceIdn(1500, 0, 130);
  static constexpr uint32_t kIdnInputSize = Sercos3IODeviceIdn(1500, 0, 131);

  // The safety modules of this controller, in the stations' modules (not
  // owned).
  class CL_SafeNodeList {
   public:
    static constexpr int kMaxNodes = 100;
    // 0 for null, -1 when full, else 1.
    int32_t AddSafeNode(CL_Sercos3SafeNode* pNode);
    // Node i, or null outside the list.
    CL_Sercos3SafeNode* GetSafeNode(int i) const;
    // By ascending SafeModuleID.
    void SortList();
    void DeleteList();
    void PrintList() const;
    int32_t GetCount() const { return m_lCount; }
    int32_t GetNumberOfStations() const { return m_lNumberOfStations; }
    bool IsSorted() const { return m_bSorted; }

   private:
    CL_Sercos3SafeNode* m_apNodes[kMaxNodes] = {};
    int32_t m_lCount = 0;
    int32_t m_lNumberOfStations = 0;
    bool m_bSorted = true;
  };

  // Made by the controller's device component: the address, registration
  // with the Sercos application, no name, 0, false, false, device type 10,
  // no type controller.
  CL_Sercos3SafePLC(S_LogicalAddress stLogAdr, bool bRegisterWithSercosApp, const char* pcName, int lNameLength,
                    bool bCheckFirmwareVersion, bool bRejectBuildFirmware, E_SercosDeviceType eDeviceType,
                    CL_ObjVerwIdContr* pObjVerwIdContr);
  // Not registered with the Sercos application (the device layer's tests).
  CL_Sercos3SafePLC(S_LogicalAddress stLogAdr, int iUnused, CL_ObjVerwIdContr* pObjVerwIdContr, int iUnused2);
  ~CL_Sercos3SafePLC() override;

  // Clears the bit counters; 0.
  int32_t UpdateConfiguration() override;
  int32_t TasksPhase1() override;
  int32_t TasksPhase2() override;
  int32_t TasksPhase4() override { return 0; }
  using CL_Sercos3IODevice::TasksPhase1;
  using CL_Sercos3IODevice::TasksPhase2;
  using CL_Sercos3IODevice::TasksPhase4;
  // The sizes first, then the station's records.
  int32_t ConfigureConnection(bool bSync, QSMD_CONNECTION* pMDT, QSMD_CONNECTION* pAT, bool* pbMasterFirst) override;
  // Two connections per station with safety modules of this controller,
  // numbered from lFirst; the number added.
  int32_t ConfigureCrossCommunication(int lFirst) override;
  // MDT and AT sizes from the counts: 4 + the data bytes, even.
  void CalculateRealTimeDataSize() override;
  void SetResetDeviceDiagState(bool bSet) override;
  bool IsSafetyController() const override { return true; }

  // A station's safety module of this controller's logic id is kept: the
  // list's result; 0 for another id or null.
  virtual int32_t AddSafeNode(CL_Sercos3SafeNode* pNode);
  // The logbook into the file: 1 written, 0 not.
  int32_t SaveLogger(const char* pcFileName, unsigned int ulValue);
  // Starts the logbook task once and points the device's logbook at the
  // controller.
  void ConfigureSafetyLogger();
  // The safe service-data channels of every node.
  void ConfigureSSDO();

  // The configured safe data bytes without header: output (controller to
  // safety controller) and input.
  uint32_t ConfiguredOutputBytes() const;
  uint32_t ConfiguredInputBytes() const;

  CL_SafeNodeList m_SafeNodeList;
  CL_SafetyLogger* m_pSafetyLogger = nullptr;
  uint16_t m_uwSafeLogicId = 0;
  uint32_t m_ulKZT2WTQ_NumberOfBOOLs = 0;
  uint32_t m_ulKZT2WTQ_NumberOfBOOLsExt = 0;
  uint16_t m_uwKZT2WTQ_NumberOfINTs = 0;
  uint16_t m_uwKZT2WTQ_NumberOfUINTs = 0;
  uint16_t m_uwKZT2WTQ_NumberOfUDINTs = 0;
  uint32_t m_ulWTQ2KZT_NumberOfBOOLs = 0;
  uint32_t m_ulWTQ2KZT_NumberOfBOOLsExt = 0;
  uint16_t m_uwWTQ2KZT_NumberOfINTs = 0;
  uint16_t m_uwWTQ2KZT_NumberOfUINTs = 0;
  uint16_t m_uwWTQ2KZT_NumberOfUDINTs = 0;

 protected:
  void RegisterSharedParameters() override;
  void RegisterOwnParameters() override;
  int32_t IdentificationModeDefault() const override { return 2; }

 private:
  // Phase 2: the device's safe data sizes against the counts.
  int32_t CheckIOConnectionLength(CL_Sercos3Slave* pSlave);
};

extern "C" {
// Shell: every safety logic controller on the bus.
int s3ShowSafeDev();
}
