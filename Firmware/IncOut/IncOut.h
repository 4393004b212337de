#pragma once
// An incremental encoder output (type INC_OUT, 0x28): the incremental
// output of an encoder terminal, below the terminal's connector X4. In
// programmed mode (0) it follows a master encoder, turns the master's
// 24.8 word into output counts at its own resolution and closes a loop on
// the terminal's count of the emitted pulses through the pulse frequency
// it sends each cycle. In direct mode (1) the terminal copies its input 2
// to the output; the object follows the input as master and sends
// frequency 0.

#include <cstdint>

#include "DiagProperties.h"
#include "LogGebBasic.h"
#include "semLib.h"

class CL_ErrorController;
class CL_Kel7Par;
class CL_ObjVerwParNameContr;
class CL_TolbusVQ5Enc1Itf;

class CL_IncOut : public CL_LogGebBasic, public CL_DiagProperties {
 public:
  static constexpr int32_t kTyp = 0x28000000;
  static constexpr uint32_t kModuleType = 0x8028;
  static constexpr int32_t kParAnzahl = 0x79;
  static constexpr int32_t INC_OUT_CTRL_PROGR = 0;
  static constexpr int32_t INC_OUT_CTRL_DIRECT = 1;

  explicit CL_IncOut(S_LogicalAddress stLogAdr);
  ~CL_IncOut() override;

  int32_t InitAfterSetFatherObject() override;
  int32_t InitAfterSetPar() override;
  int32_t InitAfterIecProgLoaded() override;
  void Cycle() override;
  void Show() override;
  // Also the diagnostic properties' operations: every message and every
  // acknowledgement reaches the output through them.
  void ResetDiag() override;
  void SetDiag(S_DiagMessage* pMsg) override;

  void SetData();
  int32_t SetResolution(int32_t lLines);
  int32_t SetFeedConstant(float fFeedConstant);
  int32_t SetDirection(bool b);
  int32_t SetEnable(bool b);
  int32_t SetMode(int32_t lMode);
  // 0, or the coupling's -2 (master not found) or -3.
  int32_t SetMasterEncoderIncOut(S_LogicalAddress stMaster);
  double GetEncoderPosition() const;
  double GetVelocity() const;

  // Write and read methods of the parameters. A refused value gives -103
  // and changes nothing.
  int32_t SetParMode(void* pBuffer);
  int32_t SetParEnable(void* pBuffer);
  int32_t SetParFeedConstant(void* pBuffer);
  int32_t SetParDirection(void* pBuffer);
  int32_t SetParResolution(void* pBuffer);
  int32_t GetParEncoderPosition(void* pBuffer);
  int32_t GetParVelocity(void* pBuffer);

  // The body of the asynchronous re-initialisation after a diagnosis reset.
  void AsyncResetDiag();

  CL_ErrorController* GetErrorController() const { return m_pErrorController; }
  // The terminal is set, on the bus and has its master.
  bool TerminalUsable() const;

  uint8_t m_bModeSet = 0;
  int32_t m_lMode = 0;
  uint8_t m_iecboolEnable = 0;
  float m_fFeedConstant = 0.0f;
  uint8_t m_bDirection = 0;
  int32_t m_lResolution = 0;
  int32_t m_lResolution4 = 0;
  double m_fVelocityFactor = 1.0;
  double m_dPositionFactor = 1.0;
  // One 16-bit read per cycle: a word of the terminal's cyclic receive data.
  volatile uint16_t* m_pwCounter = nullptr;
  uint8_t m_bFreqOverrun = 0;
  int32_t m_lVelocity24p8 = 0;
  int64_t m_dlVelocityResolution = 0;
  int32_t m_lRemainderResolution = 0;
  int32_t m_lVelocityInc = 0;
  int32_t m_lOldVelocityInc = 0;
  int32_t m_lEncoderPositionInc = 0;
  int16_t m_wSollCounter = 0;
  int16_t m_wIstCounter = 0;
  int16_t m_wDiffCounter = 0;
  int32_t m_lFreq = 0;
  int32_t m_lVelocity24p8Sum = 0;
  int32_t m_lVelocityIncSum = 0;
  int32_t m_lVelocityIncIn = 0;
  int16_t m_wFreq = 0;
  CL_TolbusVQ5Enc1Itf* m_pTolbusVQ5Enc1 = nullptr;
  int32_t m_lState = 0;
  CL_ErrorController* m_pErrorController = nullptr;
  SEM_ID m_psemAsyncResetDiag = nullptr;

 private:
  static constexpr int32_t par(int lNummer) { return kTyp | lNummer; }
  // The frequency word to the terminal, where it has the output.
  void SendFreq(int32_t lFreq);
  void DetachMaster() { SetMasterEncoder(0); }
  void Route(bool bDirect);
  static int TickRate();

  // The first start-up has run: a re-initialisation before it would run
  // beside it.
  bool m_bStarted = false;
  CL_ObjVerwParNameContr* m_pOwnNameContr = nullptr;
};
