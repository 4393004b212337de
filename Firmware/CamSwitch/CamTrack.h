#pragma once
// A cam track: switches one output bit by the position of a logical
// encoder or a drive axis, extrapolated to the start of its group's
// cycle, through its cam switches, with the output's switching delays
// compensated.

#include <cstdint>

#include "Kel7LogicalAddress.h"
#include "Kel7ObjMitPar.h"
#include "ObjVerwIdContr.h"
#include "PosVelTsc.h"
#include "Xchg1ToMany.h"
#include "semLib.h"

class CL_CamSwitch;
class CL_CamSwitchGroup;
class CL_IOGrpBase;

constexpr int32_t CAMTRK_OBJ_ANZMAXMAX = 64;
constexpr int32_t kCamSwitchesPerTrack = 32;

class CL_CamTrack : public CL_Kel7ObjMitPar {
 public:
  static constexpr int32_t kTyp = 0x34000000;
  static constexpr int kParAnzahl = 17;
  static constexpr unsigned kTextSize = 64;
  static constexpr uint32_t kModLogGeb = 0x800D;
  static constexpr uint32_t kModAxis1 = 0x8084;
  static constexpr uint32_t kModAxis2 = 0x8097;
  // Diagnosis of a configuration error by "State" 2 .. 5.
  static constexpr int kDiagSource = 185, kDiagDestination = 186, kDiagBitno = 187, kDiagPositionType = 199;

  // Where the sources publish: a logical encoder's exchange, a drive
  // axis's drive exchange (null when the axis has none); set by the image.
  static CL_Xchg1ToMany<tPOS_VEL_TSC>* (*m_pfnLogGebXchg)(int32_t lLogAdr);
  static CL_Xchg1ToMany<tPOS_VEL_TSC>* (*m_pfnAxisXchg)(int32_t lLogAdr);
  // The PLC's byte of area (0 markers, 2 outputs) at the offset; null
  // while no application's areas exist.
  static uint8_t* (*m_pfnIQMAddress)(int32_t lArea, uint32_t ulOffset);
  // The output groups a "Destination" may name.
  static CL_IOGrpBase* (*m_pfnBoardOutGrp)(const char* pcName);
  // 0 when no terminal output-group controller exists, -1 for a name it
  // does not know, else the group's packed address; *ppGrp the group.
  static int32_t (*m_pfnTerminalOutGrp)(const char* pcName, CL_IOGrpBase** ppGrp);

  CL_CamTrack(int32_t lLogAdr, int32_t lIndex, CL_ObjVerwIdContr* pContr);
  ~CL_CamTrack() override;

  int32_t InitAfterSetFatherObject() override;
  void Show() override;
  void Init();
  int32_t SetCamSwitch(CL_CamSwitch* pSwitch);

  int32_t SchreibParEnable(void* pBuffer);
  int32_t SchreibParCheck(void* pBuffer);
  int32_t SchreibParPositionSource(void* pBuffer);
  int32_t SchreibParDestination(void* pBuffer);
  int32_t SchreibParPositionType(void* pBuffer);
  int32_t SchreibParBitno(void* pBuffer);
  int32_t SchreibParPeriode(void* pBuffer);
  int32_t SchreibParDisableValue(void* pBuffer);
  int32_t SchreibParOnLevel(void* pBuffer);
  int32_t SchreibParCamSwitchEnable(void* pBuffer);
  int32_t SchreibParCamSwitchEnable(uint32_t ulMask);

  int32_t SchreibEnable(uint32_t ulValue);
  void SchreibCheck(uint32_t ulValue);
  void SetEnableXchg(bool bOn);
  void Reinit();
  int32_t InitPositionSource();
  int32_t InitDestination();
  int32_t InitBitno();
  void SetDataAktiv();
  // One cycle: ulTsc the group's time-stamp count, dT its interval in s.
  void Run(uint32_t ulTsc, double dT, bool bLast);
  // n = x / L truncated; x - n L, plus L for a negative x. A position
  // already in [0, L) is its own remainder: taken as it is, it costs no
  // division, and one just below L cannot round out of the period.
  static double Reduce(double dX, double dL) { return dX >= 0.0 && dX < dL ? dX : ReduceDivide(dX, dL); }
  static double ReduceDivide(double dX, double dL);

  bool m_bInitDone = false;
  uint8_t m_ucBufferedEnable = 0;
  uint8_t m_ucEnable = 0;
  uint8_t m_ucCheck = 0;
  int32_t m_lState = 1;
  char m_acPositionSource[kTextSize] = "none";
  double m_dPeriode = 0.0;
  char m_acDestination[kTextSize] = "none";
  uint16_t m_uwBitno = 0;
  double m_dOnDelay = 0.0;
  double m_dOffDelay = 0.0;
  uint8_t m_ucDisableValue = 1;
  uint8_t m_ucOnLevel = 1;
  uint8_t m_ucValue = 0;
  uint32_t m_ulCamSwitchEnable = 0;
  double m_dPosition = 0.0;
  int32_t m_lPositionType = 3;
  double m_dShaftDelay = 0.0;

  S_LogicalAddress m_stSource = cstLogicalAddressInvalid;
  bool m_bSourceLogGeb = false;
  CL_Xchg1ToMany<tPOS_VEL_TSC>* m_pXchg = nullptr;
  uint8_t m_ucDestKind = 0;
  int32_t m_lDestLogAdr = 0;
  CL_IOGrpBase* m_pIOGrpBase = nullptr;
  int32_t m_lIOIndex = 0;
  uint32_t m_ulLow2HighDelay = 0;
  uint32_t m_ulHigh2LowDelay = 0;
  bool m_bUpdateRequest = false;
  SEM_ID m_semLock = nullptr;
  double m_dSecPerClock = 0.0;
  CL_CamSwitchGroup* m_pCamSwitchGroup = nullptr;
  int32_t m_lIndex = -1;
  int32_t m_lSwitchCount = 0;
  CL_CamSwitch* m_apSwitch[kCamSwitchesPerTrack] = {};

  // The active settings, copied at activation.
  struct S_Aktiv {
    CL_Xchg1ToMany<tPOS_VEL_TSC>* pXchg = nullptr;
    bool bLogGeb = false;
    double dShaftDelay = 0.0;
    int32_t lPositionType = 3;
    double dPeriode = 0.0;
    uint8_t ucOnLevel = 1;
    uint8_t ucDestKind = 0;
    CL_IOGrpBase* pIOGrpBase = nullptr;
    int32_t lIOIndex = 0;
    uint16_t uwBitno = 0;
    uint32_t ulOnDelay = 0;
    uint32_t ulOffDelay = 0;
  } m_stAktiv;

 private:
  void ReportState();
  void WriteDestination();
  int32_t WriteText(char* pcField, void* pBuffer);
};
