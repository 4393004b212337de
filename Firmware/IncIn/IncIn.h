#pragma once
// An incremental encoder input (type INC_IN, 0x27): the 16-bit edge
// counter of a quadrature encoder turned into a position within one
// revolution and the 24.8 increment word (2^19 increments a revolution)
// that logical encoders follow as their master. Where the counter lives,
// and how the hardware's checks and zero track are switched, is the
// subclass's business.

#include <cstdint>

#include "Kel7ObjMitPar.h"

class CL_DiagProperties;
class CL_EncFilter;
class CL_Kel7Par;
class CL_ObjVerwParNameContr;
class CL_Quorvane;
class CL_TolbusVQ5Enc1Itf;

class CL_IncIn : public CL_Kel7ObjMitPar {
 public:
  static constexpr int32_t kTyp = 0x27000000;
  static constexpr int32_t kParAnzahl = 0x89;

  explicit CL_IncIn(S_LogicalAddress stLogAdr);
  ~CL_IncIn() override;
  CL_IncIn(const CL_IncIn&) = delete;
  CL_IncIn& operator=(const CL_IncIn&) = delete;

  int32_t InitAfterSetFatherObject() override;
  int32_t InitAfterSetPar() override;
  void Cycle() override;
  void Show() override;

  virtual int32_t SetCheckOff(bool b) = 0;
  virtual int32_t SetCheckOffZeroTrack(bool b) = 0;
  virtual int32_t SetZeroTrackStart(bool b) = 0;
  virtual bool GetZeroTrackDetected() = 0;
  virtual void ResetDiag();
  virtual void ProcessTrackStatus();
  virtual void ProcessTrackStatusVq5() {}
  virtual void ProcessTrackStatusQuorvane() {}
  virtual void ProcessPowerStatus() {}

  void SetData();
  int32_t SetResolution(int32_t lLines);
  int32_t SetFeedConstant(float fFeedConstant);
  int32_t SetDirection(bool b);
  int32_t SetEnable(bool b);
  void Reset();
  void SetRegisterAddress(volatile uint16_t* puwCounter) { m_puwCounter = puwCounter; }
  double GetEncoderPosition() const;
  int32_t GetEncoderPositionPar(void* pBuffer);
  double GetVelocity() const;
  int32_t GetVelocityPar(void* pBuffer);
  int32_t SetErrorDeceleration(void* pBuffer);
  int32_t SetCheckOffZeroBase(void* pBuffer);
  // The decrease of the increment word per cycle that a deceleration gives.
  int32_t DecelerationStep(float fDeceleration) const;
  int32_t* GetVelocityRef() { return &m_lVelocity24p8; }
  CL_DiagProperties* GetDiag() const { return m_pDiag; }

  uint8_t m_bEnable = 0;
  float m_fFeedConstant = 360.0f;
  uint8_t m_bDirection = 1;
  uint8_t m_bCheckOff = 0;
  uint8_t m_bCheckOffZeroTrack = 0;
  int32_t m_lResolution = 8192;
  int32_t m_lResolution4 = 4 * 8192;
  uint8_t m_bZeroTrackStart = 0;
  uint8_t m_bZeroTrackDetected = 0;
  uint8_t m_ucTrackEnable = 0;
  // One 16-bit access per sample, through the register layer: on the
  // board it is an FPGA register, on a terminal a telegram word.
  volatile uint16_t* m_puwCounter = nullptr;
  uint32_t m_ulNummer = 0;
  float m_fVelocityFactor = 1.0f;
  double m_dPositionFactor = 1.0;
  int16_t m_wPositionInc = 0;
  int16_t m_wOldPositionInc = 0;
  int32_t m_lEncoderPositionInc = 0;
  int32_t m_lVelocityInc = 0;
  int64_t m_dlVelocity19 = 0;
  int32_t m_lRemainder19 = 0;
  int32_t m_lVelocityNorm = 0;
  int32_t m_lVelocity24p8 = 0;
  uint8_t m_ucOldStatusZeroTrak = 0;
  int32_t m_lInVelocityInc = 0;
  int32_t m_lVelocityIncSum = 0;
  int32_t m_lVelocityNormSum = 0;
  int32_t m_lVelocity24p8Sum = 0;
  uint8_t m_bTrackError = 0;
  CL_Quorvane* m_pQuorvane = nullptr;
  CL_TolbusVQ5Enc1Itf* m_pTolbusVQ5Enc1 = nullptr;
  int32_t m_lState = 0;
  float m_rErrorDeceleration = 0.0f;
  CL_Kel7Par* m_pErrorDecelerationPar = nullptr;
  CL_EncFilter* m_pEncFilter = nullptr;

 protected:
  static constexpr int32_t par(int lNummer) { return kTyp | lNummer; }

 private:
  void ErrorRamp();
  void Revolution();

  CL_DiagProperties* m_pDiag = nullptr;
  CL_ObjVerwParNameContr* m_pOwnNameContr = nullptr;
};
