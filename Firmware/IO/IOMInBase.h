#pragma once
// The common base of the touch-probe inputs of the board, the field-bus
// terminals and the Sercos drives. Their hardware latches an input edge
// together with a counter of how long ago it came; in the real-time cycle
// in which the latch reports it, the subclass calls Cycle, which reads
// the chosen encoder's position and velocity of that cycle, goes back
// along the velocity by the time since the edge plus the fixed delays of
// the signal path, and either keeps the result (it lies in the window
// given at arming) or re-arms the latch for the next edge.
//
// Capture states ("CaptureState"): 0 ready, 1 armed, 2 captured, 5
// blocked while the bus is out of its operating phase; a subclass may use
// further values of its own.

#include <cstdint>

#include "IOGBase.h"
#include "Kel7AnyObjekt.h"

class CL_Kel7Bit16Par;
class CL_Kel7BoolPar;
class CL_Kel7DFloatPar;
class CL_Kel7Int16Par;
class CL_Kel7Int32Par;
class CL_ObjVerwIdContr;

// How a subclass describes one of the parameters the base binds to its
// fields: limits and default, then the address (class byte | number),
// access code and name.
template <class V>
struct TS_IOMInParDesc {
  V min;
  V max;
  V def;
  int32_t lLogAdr;
  const char* pcAccess;
  const char* pcName;
};

struct S_IOMInValueDesc {
  bool bDefault;
  int32_t lLogAdr;
  const char* pcAccess;
  const char* pcName;
  // Null: the input object itself.
  CL_Kel7ObjMitPar* pOwner;
};

struct S_IOMInBoolDesc {
  bool bDefault;
  int32_t lLogAdr;
  const char* pcAccess;
  const char* pcName;
};

struct S_IOMInParDescs {
  S_IOMInValueDesc stValue;
  S_IOMInBoolDesc stCaptureOk;
  TS_IOMInParDesc<double> stCaptureValue;
  TS_IOMInParDesc<double> stSensorDelay;
  TS_IOMInParDesc<int16_t> stCounterTP;
  TS_IOMInParDesc<double> stKel7Del;
  TS_IOMInParDesc<double> stTPVelocity;
  TS_IOMInParDesc<double> stTPPosition;
};

class CL_IOMInBase : public CL_IOGIn {
 public:
  // The base's own parameters, under the digital-input class.
  static constexpr int32_t kParCaptureState = 5;
  static constexpr int32_t kParShaftDelay = 22;
  // The class bytes of the subclasses' parameters.
  static constexpr int32_t kClassBoard = 0x48000000;
  static constexpr int32_t kClassTerminal = 0x30000000;
  static constexpr int32_t kClassDrive = 0x3C000000;

  enum : int32_t { kStateReady = 0, kStateArmed = 1, kStateCaptured = 2, kStateBlocked = 5 };

  // The descriptions every subclass gives, under its class byte.
  static S_IOMInParDescs StandardDescs(int32_t lClass);

  // For inputs a type controller creates: each parameter registers with
  // its class byte put into the object's own address for the time of its
  // registration. Without puwValue the subclass binds "Value" later.
  CL_IOMInBase(int32_t lLogAdr, int32_t lParAnzahl, int32_t lBitnumber, const S_IOMInParDescs& stDescs,
               uint16_t* puwValue, CL_ObjVerwIdContr* pContr);
  // For inputs from the application's I/O configuration.
  CL_IOMInBase(S_LogicalAddress stLogAdr, int32_t lParAnzahl, int32_t lBitnumber, const S_IOMInParDescs& stDescs,
               uint16_t* puwValue);
  ~CL_IOMInBase() override;
  CL_IOMInBase(const CL_IOMInBase&) = delete;
  CL_IOMInBase& operator=(const CL_IOMInBase&) = delete;

  // The latch counter of the edge: counter periods between the edge and
  // this cycle's position sample.
  virtual uint16_t GetCounter() = 0;
  // Arms the hardware latch for the bits of the mask.
  virtual void SetTPStartReg(uint16_t uwMaske) = 0;
  // Switches the hardware latch off for the bits of the mask.
  virtual void SetResetTPReg(uint16_t uwMaske) = 0;

  // The base part of arming: 0; -5 while blocked, -3 for a position type
  // the encoder does not have, -2 for another kind of encoder or a
  // parameter without read method or object. The edge is the subclass's.
  int32_t TPEdge(int32_t lBitIndex, int32_t lEncLogAdr, int32_t lPosType, int32_t lEdge, double dLowLimit,
                 double dHighLimit);
  // Called by the subclass in the cycle in which its latch reports an
  // edge for this input; the argument is not used. 0.
  int32_t Cycle(int32_t lUnused);
  using CL_Kel7ParZugriffe::Cycle;
  // Switch the latch off; with TPReset also prepare a new capture. 0.
  int32_t TPOff(int32_t lIndex);
  int32_t TPReset(int32_t lIndex);
  // The bus left (0) or reached (4) its operating phase.
  void ChangeToPhase0Callback();
  void ChangeToPhase4Callback();
  void Show() override;

  // Parts of Cycle: refresh position, velocity and counter; evaluate.
  void GetVelPosCountValue();
  void CycleTPEdge();

  uint8_t m_iecboolCaptureOK = 0;
  double m_dCaptureValue = 0.0;
  double m_dSensorDelay = 0.0;  // ms
  double m_dLowLimit = 0.0;
  double m_dHighLimit = 0.0;
  Kel7ParMethode m_pfnVelocity = nullptr;
  Kel7ParMethode m_pfnPosition = nullptr;
  CL_Kel7AnyObjekt* m_pInstanzVelocity = nullptr;
  CL_Kel7AnyObjekt* m_pInstanzPosition = nullptr;
  int16_t m_wCounter = 0;
  double m_dKel7Delay = 0.0;  // s
  double m_dTPVelocity = 0.0;
  double m_dTPPosition = 0.0;
  CL_Kel7Bit16Par* m_pParValue = nullptr;
  CL_Kel7BoolPar* m_pParCaptureOk = nullptr;
  CL_Kel7DFloatPar* m_pParCaptureValue = nullptr;
  CL_Kel7DFloatPar* m_pParSensorDelay = nullptr;
  CL_Kel7Int16Par* m_pParCounterTP = nullptr;
  CL_Kel7DFloatPar* m_pParKel7Del = nullptr;
  CL_Kel7DFloatPar* m_pParTPVelocity = nullptr;
  CL_Kel7DFloatPar* m_pParTPPosition = nullptr;
  CL_Kel7Int32Par* m_pParCaptureState = nullptr;
  CL_Kel7DFloatPar* m_pParShaftDelay = nullptr;
  uint16_t m_uwMaske = 0;
  uint16_t m_uwNegMaske = 0;
  double m_dIODelay = 0.0;  // s
  double m_dCounterResolution = 0.00001;  // s
  int32_t m_lBitnumber;
  int32_t m_lCaptureState = kStateReady;
  double m_dShaftDelay = 0.0;

 private:
  void RegisterAll(const S_IOMInParDescs& st, uint16_t* puwValue, bool bReplace);
  void FixMaske(uint16_t uwMaske);
};
