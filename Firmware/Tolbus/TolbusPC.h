#pragma once
// The master of one Tolbus channel of the board FPGA (module type
// 0x8053): it owns the channel's register and data areas, starts and
// stops the bus, hands out the four module slots, carries the channel's
// service channel, evaluates the bus-error bit and keeps the channel's
// diagnosis, into which it mirrors the messages of the terminals and
// encoder objects on its channel. The bus runs in the FPGA by itself: the
// master has no cyclic work.
//
// Instance byte 1 is channel 0, instance byte 2 channel 1; any other
// instance (or a board without the blocks) gets no areas, and every bus
// operation does nothing. g_pTolbusPC is the master constructed last: the
// shell and the controller's reset reach the master through it. The
// board's evaluations reach each channel's own master (ChannelMaster).

#include <cstdint>

#include "DiagProperties.h"
#include "ErrorController.h"
#include "GlobalSeams.h"
#include "IOAreaReset.h"
#include "Kel7ObjMitPar.h"
#include "TolbusServiceChannel.h"

struct S_QuorvanePCFpgaTolbus;
struct S_QuorvanePCFpgaTolbusDataTransmit;
struct S_QuorvanePCFpgaTolbusDataReceive;

// The bus state.
enum ENUM_JQ_STATE_States : int32_t { JQ_STATE_STOPPED = 0, JQ_STATE_STARTING = 1, JQ_STATE_RUNNING = 2 };

// User errors of a channel's error controller.
extern const UserError ERROR_TOLBUSPC_MAINERRORS[32];

class CL_TolbusPC : public CL_Kel7ObjMitPar,
                    public CL_DiagProperties,
                    public CL_TolbusServiceChannel,
                    public CL_IOAreaReset,
                    public CL_TolbusServiceMaster {
 public:
  static constexpr uint32_t kModuleType = 0x8053;
  static constexpr int32_t kTyp = 0x53000000;
  static constexpr int32_t kParAnzahl = 121;
  static constexpr int kChannels = 2;
  static constexpr int32_t kMaxModulSlots = 4;
  static constexpr int kDebugModule = 37;
  // The device component of the master.
  static constexpr uint32_t kDeviceClassId = 0x200E;
  static constexpr uint32_t kDeviceDiagState = 512;
  // Error bits of the channel's controller.
  static constexpr unsigned kBitClockMiss = 0;
  static constexpr unsigned kBitAsynchronous = 1;
  static constexpr int kCodeBusError = 246;
  // Words of the register area.
  static constexpr uint16_t kControlStart = 3;
  static constexpr uint16_t kControlStop = 0;
  static constexpr uint16_t kErrorBus = 0x01;
  static constexpr int kStartAttempts = 3;
  // The board FPGA's error bits of a channel's bus error.
  static constexpr uint32_t kFpgaBusError[kChannels] = {0x20000, 0x40000};

  explicit CL_TolbusPC(S_LogicalAddress stLogAdr);
  ~CL_TolbusPC() override;
  CL_TolbusPC(const CL_TolbusPC&) = delete;
  CL_TolbusPC& operator=(const CL_TolbusPC&) = delete;

  // The channel of the instance byte, -1 for none.
  int GetChannel() const { return m_lChannel; }

  int32_t StartTolbusBus();
  int32_t StopTolbusBus();
  void AnalyzeTolbusRegister();
  void AnalyzeTolbusRegisterNoRealModulTest() override;
  void AnalyzeTolbusSyncToSercos();
  int32_t GetNextFreeModulRegisterIndexandIncrease();
  int32_t IncreaseModulRegisterIndex();
  CL_ErrorController* GetTolbusPCErrorControllerRef() override { return m_pErrorControllerTolbusPC; }
  int32_t SetRealBusAddrExist();
  // Whether the object of the packed address hangs on this channel.
  bool IsOwnVq5OrVqOut(int32_t lLogAdr);
  void ResetDiagVez2();
  int32_t ScanTolbusBus();
  int32_t TestModul();

  // The service channel's view of the master.
  uint16_t& GetTolbusStateRegisterRef() override { return m_wTolbusStateRegister; }
  volatile uint16_t* GetTolbusControlRef() override;
  volatile uint16_t* GetTolbusErrorRef() override;

  void ResetDiag() override;
  void ResetDiagEnd() override;
  void SetDiag(S_DiagMessage* pMsg) override;
  using CL_DiagProperties::SetDiag;
  void ResetIO() override;
  int32_t InitAfterNewObject() override;
  void Cycle() override;
  void Show() override;

  // The master of a channel (the last constructed there), null for none.
  static CL_TolbusPC* ChannelMaster(int lChannel);

  // The master of the object of a listed module type byte (0x0C, 0x27,
  // 0x28, 0x2B, 0x2C, 0x31, 0x72) as its own chain gives it; set by the
  // module of the terminals. Null, or an answer of null: no master found.
  static CL_TolbusPC* (*m_pfnMasterOf)(uint8_t ucTypeByte, CL_Kel7ParZugriffe* pObj);
  // The diagnosis reset of the master's device component instance.
  static void (*m_pfnResetDeviceDiagState)(uint32_t ulInstance, uint32_t ulState, bool bSet);

  S_QuorvanePCFpgaTolbus* m_pTolbusRegister = nullptr;
  S_QuorvanePCFpgaTolbusDataTransmit* m_pTolbusModulTransmit = nullptr;
  S_QuorvanePCFpgaTolbusDataReceive* m_pTolbusModulReceive = nullptr;
  int32_t m_lTolbusModulTransmitReceiveRegisterIndex = 1;
  CL_ErrorController* m_pErrorControllerTolbusPC = nullptr;
  bool m_bRealBusAddrExist = false;
  uint16_t m_wTolbusStateRegister = 0;
  int32_t m_lState = JQ_STATE_STOPPED;

 private:
  void RegisterParameters();
  static bool Listed(uint8_t ucTypeByte);

  int m_lChannel = -1;
};

// The start-up of the whole field bus, run by the object registry once
// the parameters are applied. No instances.
class CL_TolbusPCContr {
 public:
  static int32_t InitAfterSetParFirst();
};

// The master constructed last; null while there is none.
extern CL_TolbusPC* g_pTolbusPC;

extern "C" {
// Shell: each works on g_pTolbusPC ("No g_pTolbusPC!" without it).
int TestTolbus(void);
int StartTolbusBus(void);
int StopTolbusBus(void);
int TestSetDiagToChildren(int lDiagCode);
int ShowTolbusPC(void);
// One service transaction against an encoder terminal (-1: the list).
int SetTolbusSCEnc1Test(int lFunctionNumber, int lModuleAddress, int lArg2, int lArg3);
// The reading transactions in turn; module 0 means 2.
int SetTolbusSCEnc1TestGetAll(int lModuleAddress);
// One request prepared, or one write run, then the master shown.
int SetTolbusSetSCEnc1Test(int lFunctionNumber, int lModuleAddress, int lArg2, int lArg3);
}
