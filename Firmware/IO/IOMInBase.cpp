#include "IOMInBase.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>

#include "Global.h"
#include "Kel7Bit16Par.h"
#include "Kel7BoolPar.h"
#include "Kel7NumPar.h"
#include "ObjVerwObjektContr.h"
#include "taskLib.h"

namespace {

constexpr double kDMin = 2.2e-308, kDMax = 1.7e+308;
const Kel7ParMethode kNone = nullptr;

// A shift only by 0 to 15 gives a bit of the 16-bit mask: a larger one is
// cut away, a negative one is defined as no bit.
uint16_t Bit16(int32_t lShift) { return lShift >= 0 && lShift < 16 ? static_cast<uint16_t>(1u << lShift) : 0; }

// The parameters of position (A) and velocity (B) by the encoder's type
// byte and the position type; -3 or -2 when there are none.
int32_t SourcePars(int32_t lEncLogAdr, int32_t lPosType, int32_t* plA, int32_t* plB) {
  struct Row {
    int32_t lA, lB;
  };
  static constexpr Row kAxis[] = {{0x12, 0x16}, {0x11, 0x15}, {0x62, 0x66}, {0x61, 0x65}, {0xA0, 0x66}, {0x9F, 0x65}};
  Row st{};
  switch ((static_cast<uint32_t>(lEncLogAdr) >> 24) & 0xFF) {
    case 0x84:
    case 0x97:
    case 0x66:
      if (lPosType < 0 || lPosType > 5) return -3;
      st = kAxis[lPosType];
      break;
    case 0x0D:
      if (lPosType == 0)
        st = {0x09, 0x07};
      else if (lPosType == 6)
        st = {0x23, 0x07};
      else
        return -3;
      break;
    case 0x21: st = {0x01, 0x02}; break;
    default: return -2;
  }
  const uint32_t ulObj = static_cast<uint32_t>(lEncLogAdr) & 0xFFFF0000u;
  *plA = static_cast<int32_t>(ulObj | static_cast<uint32_t>(st.lA));
  *plB = static_cast<int32_t>(ulObj | static_cast<uint32_t>(st.lB));
  return 0;
}

// The object's type byte replaced by lClass's for the time of one
// registration, when bReplace.
class ClassByte {
 public:
  ClassByte(CL_Kel7ObjMitPar* pObj, int32_t lClass, bool bReplace) : m_pObj(pObj), m_lOwn(pObj->m_lLogAdr) {
    if (bReplace)
      pObj->m_lLogAdr = static_cast<int32_t>((static_cast<uint32_t>(m_lOwn) & 0x00FFFFFFu) |
                                             (static_cast<uint32_t>(lClass) & 0xFF000000u));
  }
  ~ClassByte() { m_pObj->m_lLogAdr = m_lOwn; }
  ClassByte(const ClassByte&) = delete;
  ClassByte& operator=(const ClassByte&) = delete;

 private:
  CL_Kel7ObjMitPar* m_pObj;
  int32_t m_lOwn;
};

template <class P, class V>
P* NumPar(CL_Kel7ObjMitPar* pObj, const TS_IOMInParDesc<V>& d, V* pVar, bool bReplace) {
  ClassByte cb(pObj, d.lLogAdr, bReplace);
  return new (std::nothrow) P(d.min, d.max, d.def, d.lLogAdr, d.pcAccess, d.pcName, pObj, pVar, kNone, kNone,
                              nullptr, nullptr);
}

}  // namespace

S_IOMInParDescs CL_IOMInBase::StandardDescs(int32_t lClass) {
  const auto adr = [lClass](int32_t lNummer) { return static_cast<int32_t>(static_cast<uint32_t>(lClass) | lNummer); };
  return {{false, adr(1), "AD", "Value", nullptr},
          {false, adr(2), "AD", "CaptureOk"},
          {-999999.999, 999999.999, 0.0, adr(3), "AD", "CaptureValue"},
          {-100.0, 100.0, 0.0, adr(4), "EF", "SensorDelay"},
          {0, -1, 0, adr(6), "AD", "CounterTP"},
          {kDMin, kDMax, 0.0, adr(7), "AD", "Kel7Del"},
          {0.0, std::numeric_limits<double>::infinity(), 0.0, adr(8), "AD", "TPVelocity"},
          {kDMin, kDMax, 0.0, adr(9), "AD", "TPPosition"}};
}

CL_IOMInBase::CL_IOMInBase(int32_t lLogAdr, int32_t lParAnzahl, int32_t lBitnumber, const S_IOMInParDescs& stDescs,
                           uint16_t* puwValue, CL_ObjVerwIdContr* pContr)
    : CL_IOGIn(lLogAdr, lParAnzahl, pContr), m_lBitnumber(lBitnumber) {
  RegisterAll(stDescs, puwValue, true);
}

// The base-type address admits the digital-input class; the subclass's
// class is its own type byte here.
CL_IOMInBase::CL_IOMInBase(S_LogicalAddress stLogAdr, int32_t lParAnzahl, int32_t lBitnumber,
                           const S_IOMInParDescs& stDescs, uint16_t* puwValue)
    : CL_IOGIn(stLogAdr, lParAnzahl), m_lBitnumber(lBitnumber) {
  RegisterAll(stDescs, puwValue, false);
}

CL_IOMInBase::~CL_IOMInBase() {
  delete m_pParValue;
  delete m_pParCaptureOk;
  delete m_pParCaptureValue;
  delete m_pParSensorDelay;
  delete m_pParCounterTP;
  delete m_pParKel7Del;
  delete m_pParTPVelocity;
  delete m_pParTPPosition;
  delete m_pParCaptureState;
  delete m_pParShaftDelay;
}

void CL_IOMInBase::RegisterAll(const S_IOMInParDescs& st, uint16_t* puwValue, bool bReplace) {
  {
    ClassByte cb(this, kClass, bReplace);
    m_pParCaptureState = new (std::nothrow) CL_Kel7Int32Par(INT32_MIN, INT32_MAX, 0, kClass | kParCaptureState, "AD",
                                                            "CaptureState", this, &m_lCaptureState, kNone, kNone,
                                                            nullptr, nullptr);
    m_pParShaftDelay = new (std::nothrow) CL_Kel7DFloatPar(-100.0, 100.0, 0.0, kClass | kParShaftDelay, "AD",
                                                           "ShaftDelay", this, &m_dShaftDelay, kNone, kNone, nullptr,
                                                           nullptr);
  }
  {
    const S_IOMInValueDesc& d = st.stValue;
    CL_Kel7ObjMitPar* pOwner = d.pOwner != nullptr ? d.pOwner : this;
    ClassByte cb(pOwner, d.lLogAdr, bReplace);
    m_pParValue = puwValue != nullptr
                      ? new (std::nothrow) CL_Kel7Bit16Par(m_lBitnumber, d.bDefault, d.lLogAdr, d.pcAccess, d.pcName,
                                                           pOwner, puwValue, kNone, kNone, nullptr, nullptr)
                      : new (std::nothrow) CL_Kel7Bit16Par(m_lBitnumber, d.bDefault, d.lLogAdr, d.pcAccess, d.pcName,
                                                           pOwner, kNone, kNone, nullptr, nullptr);
  }
  {
    const S_IOMInBoolDesc& d = st.stCaptureOk;
    ClassByte cb(this, d.lLogAdr, bReplace);
    m_pParCaptureOk = new (std::nothrow) CL_Kel7BoolPar(d.bDefault, d.lLogAdr, d.pcAccess, d.pcName, this,
                                                        &m_iecboolCaptureOK, kNone, kNone, nullptr, nullptr);
  }
  m_pParCaptureValue = NumPar<CL_Kel7DFloatPar>(this, st.stCaptureValue, &m_dCaptureValue, bReplace);
  m_pParSensorDelay = NumPar<CL_Kel7DFloatPar>(this, st.stSensorDelay, &m_dSensorDelay, bReplace);
  m_pParCounterTP = NumPar<CL_Kel7Int16Par>(this, st.stCounterTP, &m_wCounter, bReplace);
  m_pParKel7Del = NumPar<CL_Kel7DFloatPar>(this, st.stKel7Del, &m_dKel7Delay, bReplace);
  m_pParTPVelocity = NumPar<CL_Kel7DFloatPar>(this, st.stTPVelocity, &m_dTPVelocity, bReplace);
  m_pParTPPosition = NumPar<CL_Kel7DFloatPar>(this, st.stTPPosition, &m_dTPPosition, bReplace);
  if (m_pParCaptureState == nullptr || m_pParShaftDelay == nullptr || m_pParValue == nullptr ||
      m_pParCaptureOk == nullptr || m_pParCaptureValue == nullptr || m_pParSensorDelay == nullptr ||
      m_pParCounterTP == nullptr || m_pParKel7Del == nullptr || m_pParTPVelocity == nullptr ||
      m_pParTPPosition == nullptr)
    _assert_suspend("CL_IOMInBase: no memory for a parameter\n");
}

void CL_IOMInBase::FixMaske(uint16_t uwMaske) {
  if (m_uwMaske != 0) return;
  m_uwMaske = uwMaske;
  m_uwNegMaske = static_cast<uint16_t>(~uwMaske);
}

int32_t CL_IOMInBase::TPEdge(int32_t lBitIndex, int32_t lEncLogAdr, int32_t lPosType, int32_t /*lEdge*/,
                             double dLowLimit, double dHighLimit) {
  if (m_lCaptureState == kStateBlocked) return -5;
  m_dShaftDelay = 0.0;
  m_dKel7Delay = m_dSensorDelay * 0.001 + m_dIODelay;
  int32_t lA = 0, lB = 0;
  const int32_t lResult = SourcePars(lEncLogAdr, lPosType, &lA, &lB);
  if (lResult == -2) m_dKel7Delay = 0.0;
  if (lResult != 0) return lResult;
  CL_ObjVerwObjektContr* pReg = g_pObjVerwObjektContr;
  if (pReg == nullptr) return -2;
  CL_Kel7AnyObjekt* pInstA = pReg->ErmittleLeseMethInstanz(lA);
  CL_Kel7AnyObjekt* pInstB = pReg->ErmittleLeseMethInstanz(lB);
  const Kel7ParMethode pfnA = pReg->ErmittleLeseParMethAdr(lA);
  const Kel7ParMethode pfnB = pReg->ErmittleLeseParMethAdr(lB);
  if (pInstA == nullptr || pInstB == nullptr || pfnA == nullptr || pfnB == nullptr) return -2;
  // The cycle may run between two of these writes: it must never call one
  // source's method on the other's object.
  taskLock();
  m_pInstanzPosition = pInstA;
  m_pfnPosition = pfnA;
  m_pInstanzVelocity = pInstB;
  m_pfnVelocity = pfnB;
  taskUnlock();
  FixMaske(Bit16(lBitIndex));
  m_dLowLimit = dLowLimit;
  m_dHighLimit = dHighLimit;
  m_iecboolCaptureOK = 0;
  m_lCaptureState = kStateArmed;
  m_dCaptureValue = 0.0;
  m_dTPPosition = 0.0;
  m_dTPVelocity = 0.0;
  return 0;
}

int32_t CL_IOMInBase::Cycle(int32_t /*lUnused*/) {
  GetVelPosCountValue();
  CycleTPEdge();
  return 0;
}

void CL_IOMInBase::GetVelPosCountValue() {
  if (m_pInstanzPosition != nullptr && m_pfnPosition != nullptr && m_pInstanzVelocity != nullptr &&
      m_pfnVelocity != nullptr) {
    (m_pInstanzPosition->*m_pfnPosition)(&m_dTPPosition);
    (m_pInstanzVelocity->*m_pfnVelocity)(&m_dTPVelocity);
  }
  m_wCounter = static_cast<int16_t>(GetCounter());
}

void CL_IOMInBase::CycleTPEdge() {
  const double dP =
      m_dTPPosition - (static_cast<double>(m_wCounter) * m_dCounterResolution + m_dKel7Delay) * m_dTPVelocity;
  // A NaN position is inside no window, and a window with a NaN bound
  // holds nothing: it would otherwise pass for a wrapping one.
  bool bInside = false;
  if (!std::isnan(m_dLowLimit) && !std::isnan(m_dHighLimit))
    bInside = m_dHighLimit >= m_dLowLimit ? (dP > m_dLowLimit && dP < m_dHighLimit)
                                          : (dP > m_dLowLimit || dP < m_dHighLimit);
  if (bInside) {
    m_dCaptureValue = dP;
    m_lCaptureState = kStateCaptured;
    m_iecboolCaptureOK = 1;
  } else {
    SetTPStartReg(m_uwMaske);
  }
}

int32_t CL_IOMInBase::TPOff(int32_t lIndex) {
  // The remainder keeps the index's sign.
  FixMaske(Bit16(lIndex % 16));
  if (m_lCaptureState != kStateBlocked) m_lCaptureState = kStateReady;
  SetResetTPReg(m_uwMaske);
  return 0;
}

int32_t CL_IOMInBase::TPReset(int32_t lIndex) {
  TPOff(lIndex % 16);
  m_iecboolCaptureOK = 0;
  if (m_lCaptureState != kStateBlocked) m_lCaptureState = kStateReady;
  return 0;
}

void CL_IOMInBase::ChangeToPhase0Callback() {
  TPOff(static_cast<int32_t>((static_cast<uint32_t>(m_lLogAdr) >> 16) & 0xFF) - 1);
  m_lCaptureState = kStateBlocked;
}

void CL_IOMInBase::ChangeToPhase4Callback() { m_lCaptureState = kStateReady; }

void CL_IOMInBase::Show() {
  printf("Touch probe 0x%08x %s\n", static_cast<unsigned>(GibLogAdr()), GibName());
  printf("  CaptureOK %d  CaptureState %d  CaptureValue %f  SensorDelay %f ms\n", m_iecboolCaptureOK ? 1 : 0,
         static_cast<int>(m_lCaptureState), m_dCaptureValue, m_dSensorDelay);
  printf("  LowLimit %f  HighLimit %f  PositionObject %p  VelocityObject %p\n", m_dLowLimit, m_dHighLimit,
         static_cast<void*>(m_pInstanzPosition), static_cast<void*>(m_pInstanzVelocity));
  printf("  CounterTP %d  Kel7Del %f s  TPPosition %f  TPVelocity %f\n", static_cast<int>(m_wCounter), m_dKel7Delay,
         m_dTPPosition, m_dTPVelocity);
  printf("  Mask 0x%04x  NegMask 0x%04x  IODelay %f us  CounterResolution %f us  Bitnumber %d\n",
         static_cast<unsigned>(m_uwMaske), static_cast<unsigned>(m_uwNegMaske), m_dIODelay * 1e6,
         m_dCounterResolution * 1e6, static_cast<int>(m_lBitnumber));
}
