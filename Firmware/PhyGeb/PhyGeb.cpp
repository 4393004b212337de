/*
 * Tracks position and velocity of one encoder in increments of 19 bits a revolution. After the
 * parameters are registered, the object is bound to the board or to a terminal by its parent, then
 * InitAfterSetPar sets up the register access and reads type and absolute position over the serial
 * channel. From then on Cycle adds the sampled increments to a running sum, and the position is
 * the serial start position plus that sum, modulo the encoder's range. A fault sets
 * m_bWaitForResetDiag, and Cycle then coasts, unless the checks are off, until ResetDiag clears
 * it. ResetDiag may start a task that detects the encoder again, which it does only while m_lState
 * is 0.
 */
#include "PhyGeb.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "CM.h"
#include "CmpIoMgr.h"
#include "CmpOrimDevice.h"
#include "Diag.h"
#include "DiagMessage.h"
#include "EncFilter.h"
#include "EncSource.h"
#include "ErrorController.h"
#include "Global.h"
#include "Kel7BoolPar.h"
#include "Kel7NumPar.h"
#include "Kel7StringPar.h"
#include "ObjVerwParNameContr.h"
#include "PhyGebMemory.h"
#include "PhyGebPar.h"
#include "PhyGebProtocol.h"
#include "PhyGebQuorvanePCMemory.h"
#include "Quorvane.h"
#include "QuorvanePCErrors.h"
#include "TolbusProtocol.h"
#include "TolbusVQ5Enc1Itf.h"
#include "UtilityORIM.h"
#include "Vez2.h"
#include "Vez2Connector.h"
#include "intLib.h"
#include "taskLib.h"

// Shared by all encoder objects. It becomes 1 when the first enabled encoder on the board's own
// interface is initialised, and InitAfterSetPar disables later ones there.
int32_t CL_PhyGeb::m_slEncCountOnQuorvaneCon = 0;

namespace {

const Kel7ParMethode kNone = nullptr;
constexpr double kDMin = 2.2e-308, kDMax = 1.7e+308;
constexpr unsigned kNameSize = 41;
constexpr uint32_t kTypMask = 0xFF000000u;
constexpr uint32_t kClassIdPhyGeb = 0x200C;
constexpr uint32_t kDeviceDiagState = 0x200;
constexpr uint32_t kBitPowerFail = 4;
constexpr uint32_t kUsZeroTrackOff = 200;
constexpr uint8_t kTypIncIn = 0x27;
constexpr RTS_UI16 kControllerModuleType = 0x1000;

// Revolutions the encoder can tell apart, signal periods in a revolution and steps of the serial
// position in a revolution.
struct S_EncType {
  uint32_t ulType;
  uint32_t ulRevolutions;
  uint32_t ulPeriods;
  uint32_t ulSerialSteps;
};

// All revolutions, periods and steps are powers of two. A new row must keep this: CalcEncPara
// takes its shifts from the position of a single bit and builds the range mask by subtracting one.
constexpr S_EncType kTypes[] = {
    {0x02, 1, 512, 16384},  {0x07, 4096, 512, 16384},  {0x22, 1, 1024, 32768}, {0x27, 4096, 1024, 32768},
    {0x32, 1, 128, 4096},   {0x37, 4096, 128, 4096},   {0x42, 1, 16, 512},     {0x82, 8192, 512, 16384},
};
constexpr S_EncType kOtherType = {0, 1, 1024, 32768};

// Converts with saturation, because a cast of a value outside the 32-bit range is undefined in
// C++. The negated first test also catches a NaN, which gives 0.
int32_t Trunc32(double d) {
  if (!(d > -2147483648.0)) return d != d ? 0 : INT32_MIN;
  if (d >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(d);
}

// Moves bit 18 into the sign bit and back. A step from 0x7FFFF to 0x00001 differs by 2 modulo 2^19
// and gives +2, so the wrap at a full revolution needs no special case. It holds only while the
// encoder turns less than half a revolution, 2^18 increments, between two samples.
int32_t SignExtend19(uint32_t ul) { return static_cast<int32_t>(ul << 13) >> 13; }

// The first device above the encoder's connectors (its own and the buses
// between are skipped) is the controller.
bool BelowControllerConnector(const IoConfigConnector* pConnector) {
  for (const IoConfigConnector* p = pConnector; p != nullptr; p = p->pFather.get()) {
    // A connector type with both top bits set is a bus. The encoder's own connectors are known by
    // the low byte, which equals the top byte of kTyp.
    const bool bBus = (p->wType & 0xC000) == 0xC000;
    if (!bBus && (p->wType & 0xFF) != (CL_PhyGeb::kTyp >> 24)) return p->wType == kControllerModuleType;
  }
  return false;
}

int AsyncResetDiagWrapper(_Vx_usr_arg_t a1) {
  reinterpret_cast<CL_PhyGeb*>(a1)->AsyncResetDiag();
  return 0;
}

// A negative shift means to the left, done on the unsigned value because shifting a negative
// number left is not defined in older C++. Shifts of 32 or more either way give 0 in place of
// undefined behaviour.
int32_t ShiftRight(int32_t l, int32_t lShift) {
  if (lShift >= 32 || lShift <= -32) return 0;
  return lShift >= 0 ? l >> lShift : static_cast<int32_t>(static_cast<uint32_t>(l) << -lShift);
}

}  // namespace

CL_PhyGebObjMitPar::CL_PhyGebObjMitPar(S_LogicalAddress stLogAdr, int32_t lParAnzahl)
    : CL_Kel7ObjMitPar(stLogAdr, lParAnzahl) {
  // Creates the name container only when there is none yet and notes it as its own, so the
  // destructor can tell whether this object has to free it.
  if (m_pObjVerwParNameContr == nullptr) {
    m_pObjVerwParNameContr = new (std::nothrow) CL_ObjVerwParNameContr(lParAnzahl);
    m_pOwnNameContr = m_pObjVerwParNameContr;
  }
}

CL_PhyGebObjMitPar::~CL_PhyGebObjMitPar() {
  // The pointer in the base is cleared first if it refers to the container about to be deleted. An
  // object that made none deletes a null pointer, which does nothing.
  if (m_pObjVerwParNameContr == m_pOwnNameContr) m_pObjVerwParNameContr = nullptr;
  delete m_pOwnNameContr;
}

CL_PhyGeb::CL_PhyGeb(S_LogicalAddress stLogAdr)
    : CL_PhyGebObjMitPar(stLogAdr, kParAnzahl),
      CL_DiagProperties(CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(stLogAdr), this, true, 0, 0x7FFFFFFF, 0,
                        par(0x77), "AD", "DiagClass", 0, 0x7FFFFFFF, 0, par(0x25), "AD", "DiagCode", 40, par(0x27),
                        "AD", "DiagMsg", "", 15, par(0x78), "AD", "DiagExtMsg", "", par(0x79), "AD", "DiagSource",
                        static_cast<int>(0xFFFF0000u)) {
  SchreibName(kTyp, "P_ENC");
  // The object's own name until its connector's is written.
  SchreibName(GibLogAdr(), "P_ENC");
  m_pErrorController = new (std::nothrow) CL_ErrorController(ERROR_QUORVANE_PC, GibLogAdr());
  m_pFilter = new (std::nothrow)
      CL_EncFilter(this, {{0, 1024, 0, par(0x03), "EF", "Filter"},
                          {0, 1, 1, par(0x1E), "ED", "FilterPosCorrEnable"},
                          {1, 1024, 1, par(0x1F), "EF", "FilterUsedScanCycle"},
                          {INT32_MIN, INT32_MAX, 0, par(0x7A), "AD", "AdjustVelocity24p8"},
                          {INT32_MIN, INT32_MAX, 0, par(0x7B), "AD", "LastMeanVelocity24p8"},
                          {INT32_MIN, INT32_MAX, 0, par(0x7C), "AD", "UsedScanCycleRest"}});
  m_pSerial = new (std::nothrow) CL_PhyGebProtocol(this);
  // Later code tests these pointers for null before most uses, but Cycle uses the filter without a
  // test, so a failed allocation stops here.
  if (m_pErrorController == nullptr || m_pFilter == nullptr || m_pSerial == nullptr) {
    _assert_suspend("CL_PhyGeb: no memory for the error controller, the filter or the serial channel\n");
    return;
  }
  // Until a type is read: the row of any other type.
  CalcEncPara(false);
  // There is no register access yet, so this clears the flags and marks the object ready without
  // starting the detection task.
  ResetDiag();
  Reset();
  m_pFilter->SetFilter(2);
}

CL_PhyGeb::~CL_PhyGeb() {
  // The object owns these four. The board and terminal pointers are borrowed and are not deleted.
  delete m_pPhyGebMemory;
  delete m_pSerial;
  delete m_pFilter;
  delete m_pErrorController;
}

void CL_PhyGeb::Report(int lCode, const char* pcExt) {
  // Before the diagnosis object exists, messages are dropped.
  if (g_pDiag == nullptr) return;
  if (pcExt != nullptr)
    g_pDiag->InsertMsg(lCode, GibStLogAdr(), pcExt);
  else
    g_pDiag->InsertMsg(lCode, GibStLogAdr());
}

// ---- parameters ----------------------------------------------------------------

int32_t CL_PhyGeb::InitAfterNewObject() {
  InitObjPars();
  return 0;
}

void CL_PhyGeb::InitObjPars() {
  // The pointer to the signal quality parameter doubles as the mark that the parameters are
  // already registered, so a second call adds nothing.
  if (m_pSignalQualityLimitPar != nullptr) return;
  Neu(new (std::nothrow) CL_PhyGebParEnable(this, par(0x01)));
  // Most parameters are tied to a member by its address, so a write through the parameter changes
  // the member itself.
  Neu(new (std::nothrow) CL_Kel7FloatPar(0.01f, 1000000.0f, 360.0f, par(0x02), "EF", "FeedConstant", this,
                                         &m_rFeedConstant, kNone, kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7BoolPar(false, par(0x04), "EF", "CheckOff", this, &m_bCheckOff, kNone, kNone,
                                        nullptr, nullptr));
  // The computed values: each registered parameter reads through its
  // unregistered instance, which the object owns as well.
  const struct {
    int lNummer;
    const char* pcName;
    CL_Kel7Par* pLese;
    Kel7ParMethode pfnLese;
  } aComputed[] = {
      {0x05, "Velocity", new (std::nothrow) CL_PhyGebParVelocity(this), Kel7Methode(&CL_PhyGebParVelocity::LesePar)},
      {0x06, "InitPosition", new (std::nothrow) CL_PhyGebParInitialPosition(this),
       Kel7Methode(&CL_PhyGebParInitialPosition::LesePar)},
      {0x09, "Position", new (std::nothrow) CL_PhyGebParEncoderPosition(this),
       Kel7Methode(&CL_PhyGebParEncoderPosition::LesePar)},
  };
  for (const auto& c : aComputed) {
    Neu(c.pLese);
    // Without the reading instance the registered parameter would have no object to call its read
    // method on, so it is left out.
    if (c.pLese == nullptr) continue;
    Neu(new (std::nothrow) CL_Kel7DFloatPar(kDMin, kDMax, 0.0, par(c.lNummer), "AF", c.pcName, this, c.pfnLese,
                                            kNone, c.pLese, nullptr));
  }
  Neu(new (std::nothrow) CL_PhyGebParDirection(this, par(0x07)));
  Neu(new (std::nothrow) CL_Kel7Int32Par(INT32_MIN, INT32_MAX, 0, par(0x08), "AK", "EncoderType", this,
                                         &m_lEncoderType, kNone, kNone, nullptr, nullptr));
  // Raw views of internal words as signed 32-bit numbers. An unsigned position of 2^31 or more
  // therefore shows as negative.
  const struct {
    int lNummer;
    const char* pcName;
    void* pv;
  } aView[] = {{0x0A, "EncoderPositionInkr", &m_lEncoderPositionInkr19Bit},
               {0x0B, "Velocity24p8", &m_lVelocity24p8},
               {0x0C, "PositionHw24p8", &m_ulPosition},
               {0x22, "PositionHw24p8Last", &m_ulLastPosition},
               {0x23, "FirstCycle", &m_lFirstCycleWord}};
  for (const auto& v : aView)
    Neu(new (std::nothrow) CL_Kel7Int32Par(INT32_MIN, INT32_MAX, 0, par(v.lNummer), "AD", v.pcName, this,
                                           static_cast<int32_t*>(v.pv), kNone, kNone, nullptr, nullptr));
  // The pointer is kept because SetErrorDeceleration, the write method named here, does the
  // checked store through the same parameter.
  m_pErrorDecelerationPar = new (std::nothrow)
      CL_Kel7FloatPar(0.0f, 100000000.0f, 0.0f, par(0x1A), "EF", "ErrorDeceleration", this, &m_rErrorDeceleration,
                      kNone, Kel7Methode(&CL_PhyGeb::SetErrorDeceleration), nullptr, this);
  Neu(m_pErrorDecelerationPar);
  Neu(new (std::nothrow) CL_Kel7Uint32Par(0, UINT32_MAX, 0, par(0x1C), "AD", "SinCosSquareLimit", this,
                                          reinterpret_cast<uint32_t*>(&m_lSignalQualityMinLimitInternal), kNone,
                                          kNone, nullptr, nullptr));
  // Kept for the same reason: its write method stores through it and then works out the window.
  m_pSignalQualityLimitPar =
      new (std::nothrow) CL_Kel7Int32Par(0, 100, 50, par(0x21), "EF", "SignalQualityLimit", this,
                                         &m_lSignalQualityLimit, kNone,
                                         Kel7Methode(&CL_PhyGeb::SetParSignalQualityLimit), nullptr, this);
  Neu(m_pSignalQualityLimitPar);
  Neu(new (std::nothrow) CL_Kel7Int32Par(0, 13, 0, par(0x24), "AD", "State", this,
                                         const_cast<int32_t*>(&m_lState), kNone, kNone, nullptr, nullptr));
  // The text is written straight into the object's name buffer, which has to hold kNameSize
  // characters.
  Neu(new (std::nothrow) CL_Kel7StringPar(kNameSize, par(0x28), "ED", "Name", this, const_cast<char*>(GibName()),
                                          kNone, kNone, nullptr, nullptr));
}

int32_t CL_PhyGeb::SetParSignalQualityLimit(void* pBuffer) {
  if (m_pSignalQualityLimitPar == nullptr) return -101;
  const int32_t lResult = m_pSignalQualityLimitPar->SchreibPar(pBuffer);
  if (lResult != 0) return lResult;
  // Half the converter's span. The limits are a window placed evenly around r squared: with r =
  // 100 and a limit of 50 percent they are 5000 and 15000. At 100 percent both ends meet at 10000,
  // at 0 percent the window runs from 0 to 20000.
  const int32_t r = (m_lADWValueMax - m_lADWValueMin) / 2;
  m_lSignalQualityMinLimitInternal = (r * m_lSignalQualityLimit * r) / 100;
  m_lSignalQualityMaxLimitInternal = 2 * r * r - m_lSignalQualityMinLimitInternal;
  return 0;
}

// Gives the change of the velocity word in one cycle. The word counts 1/256 increments a cycle,
// hence 524288 times 256; the cycle time is in milliseconds and enters squared, hence the million.
// With 1 ms, a feed constant of 360 and a deceleration of 1000 the result is 372.8, cut to 372.
int32_t CL_PhyGeb::DecelerationStep(float fDeceleration) const {
  const double dT = EncCycleTimeMs();
  return Trunc32(static_cast<double>(fDeceleration) * dT * dT * 524288.0 * 256.0 /
                 (1000000.0 * static_cast<double>(m_rFeedConstant)));
}

int32_t CL_PhyGeb::SetErrorDeceleration(void* pBuffer) {
  float f;
  // Copied byte by byte, as the untyped buffer promises no alignment for a float. With 1 ms and a
  // feed constant of 360, a value of 2 gives a step of 0.74, cut to 0, and is therefore stored as
  // 0.
  std::memcpy(&f, pBuffer, sizeof f);
  // Too small to change the word by one unit a cycle: a stop at once. A
  // value out of range goes to the checked store as it is, to be refused.
  if (f >= 0.0f && f <= 100000000.0f && DecelerationStep(f) == 0) f = 0.0f;
  return m_pErrorDecelerationPar != nullptr ? m_pErrorDecelerationPar->SchreibPar(&f) : -105;
}

// ---- resolution and positions --------------------------------------------------

void CL_PhyGeb::CalcEncPara(bool bReport) {
  const uint32_t ulType = static_cast<uint32_t>(m_lEncoderType);
  const S_EncType* pRow = nullptr;
  for (const S_EncType& r : kTypes)
    if (r.ulType == ulType) pRow = &r;
  // An unknown type gets usable values all the same, so the shifts and factors below are never
  // left unset. The message is sent only if the caller asks for it.
  if (pRow == nullptr) {
    pRow = &kOtherType;
    if (bReport) Report(272, "type not supp.");
  }
  m_ulRevolutionEnc = pRow->ulRevolutions;
  mc_ulSinCosPeriodPerRevoEnc = pRow->ulPeriods;
  mc_ulInkrPerRevoEnc = pRow->ulSerialSteps;
  // Each signal period is divided into 1024 increments.
  mc_ulInkrProUmdr = pRow->ulPeriods << 10;
  // The shift that brings the hardware count to 2^19 a revolution. 1024 periods make 2^20
  // increments and a shift of 1 to the right; 16 periods make 2^14 and a shift of -5, which
  // ShiftRight carries out to the left.
  m_lPositionRightShiftTo19Bit = CL_UtilityORIM::GetBitNumFirstRightBit(mc_ulInkrProUmdr) - 20;
  m_lSerialPositionRightShiftTo19Bit = CL_UtilityORIM::GetBitNumFirstRightBit(mc_ulInkrPerRevoEnc) - 20;
  mc_ulInkrProUmdr19Bit = static_cast<uint32_t>(ShiftRight(static_cast<int32_t>(mc_ulInkrProUmdr),
                                                           m_lPositionRightShiftTo19Bit));
  mc_dUmdrProInkr = 1.0 / mc_ulInkrProUmdr;
  mc_dUmdrProInkr19Bit = 1.0 / mc_ulInkrProUmdr19Bit;
  // Turns the velocity word into revolutions a second, apart from the cycle time in milliseconds
  // by which the caller divides: 1000 for the milliseconds, 0.00390625 for the 8 fraction bits.
  mc_dFactorVelocity24_8 = mc_dUmdrProInkr19Bit * 1000.0 * 0.00390625;
  // Wraps at 8192 revolutions (2^32): the subtraction brings it back.
  mc_ulRevolutionMask19Bit = ((m_ulRevolutionEnc << 19) - m_ulRevolutionEnc) | (m_ulRevolutionEnc - 1);
}

uint32_t CL_PhyGeb::InitialPosition() const { return m_pSerial != nullptr ? m_pSerial->InitialPosition() : 0; }

uint32_t CL_PhyGeb::MirrorPosToResolution(uint32_t ulPos) const {
  // With the direction flag set the position passes unchanged. Otherwise it is counted from the
  // other end of the range: in a single-turn encoder 1000 becomes 524288 - 1000 = 523288. Zero
  // stays zero after the reduction, and mirroring twice gives the first value back.
  if (m_bDirection != 0) return ulPos;
  return ReducePosToResolution((m_ulRevolutionEnc << 19) - ulPos);
}

double CL_PhyGeb::GetEncoderPosition() const {
  // The sum is unsigned and may wrap: a start of 0 with a running sum of -1 gives 524287 on a
  // single turn. Only the start position is mirrored, since the running sum already carries the
  // sign of the direction.
  const uint32_t ul = ReducePosToResolution(MirrorPosToResolution(InitialPosition()) +
                                            static_cast<uint32_t>(m_lEncoderPositionInkr19Bit));
  return ul * mc_dUmdrProInkr19Bit * static_cast<double>(m_rFeedConstant);
}

double CL_PhyGeb::GetInitialPosition() const {
  return MirrorPosToResolution(InitialPosition()) * mc_dUmdrProInkr19Bit * static_cast<double>(m_rFeedConstant);
}

double CL_PhyGeb::GetVelocity() const { return TransformVelocityToUnits(m_lVelocity24p8); }

double CL_PhyGeb::TransformVelocityToUnits(int32_t lWord) const {
  // A word of 256 is one increment a cycle. With 1 ms and a feed constant of 360 that is about
  // 0.687 units a second.
  return static_cast<double>(m_rFeedConstant) * mc_dFactorVelocity24_8 * lWord / EncCycleTimeMs();
}

void CL_PhyGeb::Reset() {
  // Keeps other tasks from seeing some words cleared and others not. The running position sum is
  // left alone, so the position survives. With m_bFirstCycle at 0 the next valid sample serves
  // only as a new reference.
  taskLock();
  m_lVelocity24p8 = 0;
  m_ulPosition = 0;
  m_ulLastPosition = 0;
  if (m_pFilter != nullptr) m_pFilter->Reset();
  m_bFirstCycle = 0;
  taskUnlock();
}

void CL_PhyGeb::SetEnable(bool bOn) {
  // Acts only on the change from off to on. The diagnosis is reset only when no start-up or
  // re-detection is under way.
  if (bOn && m_bEnable == 0) {
    Reset();
    if (b_bInitReady != 0) ResetDiag();
  }
  m_bEnable = bOn ? 1 : 0;
}

void CL_PhyGeb::SetDirection(bool bForward) {
  // Flag and sum must change together, or a cycle in between would add its increment with the
  // wrong sign. With both changed the position is exactly mirrored: a start of 1000 and a sum of
  // 50 give 1050, afterwards 523288 - 50 = 523238, which is 524288 - 1050. Negating as unsigned
  // also avoids an overflow for the smallest number.
  const int iLock = intLock();
  if ((m_bDirection != 0) != bForward) {
    m_bDirection = bForward ? 1 : 0;
    m_lEncoderPositionInkr19Bit = static_cast<int32_t>(0u - static_cast<uint32_t>(m_lEncoderPositionInkr19Bit));
  }
  intUnlock(iLock);
}

bool CL_PhyGeb::StartWritePosition(double dPosition) {
  // From user units to increments: with a feed constant of 360, a position of 180 gives 262144.
  const double x = dPosition / (static_cast<double>(m_rFeedConstant) * mc_dUmdrProInkr19Bit);
  // In 64 bits: the range end of 8192 revolutions is 2^32. A NaN passes
  // neither test and is refused, never converted.
  const double dEnd = static_cast<double>(static_cast<uint64_t>(m_ulRevolutionEnc) << 19);
  if (!(x >= 0.0 && x < dEnd)) return false;
  // The encoder counts in its own direction, so the target is mirrored back before it is handed to
  // the job.
  const uint32_t v = MirrorPosToResolution(static_cast<uint32_t>(x));
  return m_sJob.StartWritePosition(v, true);
}

bool CL_PhyGeb::PhyEncGetType() { return m_sJob.StartGetType(true); }
bool CL_PhyGeb::PhyEncResetEncoder2() { return m_sJob.StartResetEncoder(true); }
bool CL_PhyGeb::PhyEncGetErrorMessage(uint8_t* pucAnswer) { return m_sJob.StartReadErrorMessage(pucAnswer, true); }
bool CL_PhyGeb::PhyEncGetPosition2() { return m_sJob.StartReadPosition(true); }
bool CL_PhyGeb::PhyEncSetPosition2(double dPosition) { return StartWritePosition(dPosition); }

// ---- cycle ---------------------------------------------------------------------

uint32_t CL_PhyGeb::ScaleHw(int32_t lRaw) const {
  return static_cast<uint32_t>(ShiftRight(lRaw, m_lPositionRightShiftTo19Bit));
}

bool CL_PhyGeb::OnRealTerminal() const { return m_pTolbusVQ5Enc1 != nullptr && m_pTolbusVQ5Enc1->TestIsRealBusAddr(); }

bool CL_PhyGeb::GetZeroTrackDetected() {
  CL_TolbusVQ5Enc1Itf* pT = m_pTolbusVQ5Enc1;
  if (pT == nullptr || !pT->TestIsRealBusAddr() || !CL_TolbusProtocol::GetEnc1ZeroTrack(pT->m_ucStatusReg2, m_lEnc1Number))
    return false;
  // With a master present the event is acknowledged by resetting the zero-track bits of this
  // encoder in the terminal. A call thus has a side effect, and Cycle makes it once.
  if (pT->HasMaster()) {
    uint16_t uwReg = 0;
    const uint16_t uwMask = CL_TolbusProtocol::SetEnc1IncZeroTrackActiv(uwReg, false, m_lEnc1Number);
    pT->ResetEnc1ContrRegIncInIncOut(uwReg, uwMask, kUsZeroTrackOff);
  }
  return true;
}

// Stands in for a sample in cycles that have none. The velocity runs down by the set deceleration
// and still moves the position, so the followers are not stopped in one step.
void CL_PhyGeb::Coast(bool bSync) {
  // Without sync a running state falls back to 2, from which Cycle returns to 10 with the next
  // valid sample.
  if (!bSync && m_lState >= 2) m_lState = 2;
  // The next valid sample becomes a new reference, so whatever the encoder really moved while
  // coasting is not added later.
  m_bFirstCycle = 0;
  if (!(m_rErrorDeceleration > 0.0f) || m_lVelocity24p8 == 0) {
    m_lVelocity24p8 = 0;
    return;
  }
  const int32_t d = DecelerationStep(m_rErrorDeceleration);
  // With a step of 372 a velocity of 1000 goes to 628, then 256, then 0, because 256 is no longer
  // more than the step. The position moves by 2 and then by 1. The comparison is in 64 bits, as
  // the absolute value of the smallest 32-bit number does not fit into 32.
  if (std::llabs(static_cast<long long>(m_lVelocity24p8)) > std::llabs(static_cast<long long>(d)))
    m_lVelocity24p8 = m_lVelocity24p8 > 0 ? m_lVelocity24p8 - d : m_lVelocity24p8 + d;
  else
    m_lVelocity24p8 = 0;
  m_lEncoderPositionInkr19Bit += m_lVelocity24p8 >> 8;
}

void CL_PhyGeb::ZeroTrackRebase(bool& rbValid) {
  int32_t lRaw = 0;
  if (m_pPhyGebMemory != nullptr) lRaw = m_pPhyGebMemory->Position(rbValid);
  // The count is a signed 24-bit number; the shifts extend its sign.
  lRaw = static_cast<int32_t>(static_cast<uint32_t>(lRaw) << 8) >> 8;
  m_ulPosition = ScaleHw(lRaw);
  const int32_t w = m_lVelocity24p8 >> 8;
  // Increments counted since the event; ignored at low speed.
  int32_t lSince = (w < -9 || w > 9) ? static_cast<int32_t>(m_ulPosition) : 0;
  // Start and running sum are brought into the same direction before they are added.
  uint32_t ulInit = InitialPosition();
  if (m_bDirection == 0) {
    lSince = -lSince;
    ulInit = MirrorPosToResolution(ulInit);
  }
  // Chooses the new start so that the position runs on without a jump, moved ahead by one cycle of
  // velocity. With start 1000, sum 500, velocity 20 and 12 increments since the event, the new
  // start is 1508 and the new sum 12, together 1520, which is the old 1500 plus 20. The outer
  // mirroring takes it back to the encoder's own direction, in which the serial channel keeps it.
  const uint32_t ulNew = MirrorPosToResolution(ReducePosToResolution(
      ulInit + static_cast<uint32_t>(w) + static_cast<uint32_t>(m_lEncoderPositionInkr19Bit) -
      static_cast<uint32_t>(lSince)));
  if (m_pSerial != nullptr) m_pSerial->m_lInitPositionIncr = static_cast<int32_t>(ulNew);
  m_lEncoderPositionInkr19Bit = lSince;
  // The count just read is already stored in m_ulPosition and serves as the reference for the next
  // cycle.
  m_bFirstCycle = 1;
}

void CL_PhyGeb::Cycle() {
  // While switched off, the words are cleared again in each cycle, so a later start finds no old
  // velocity or reference.
  if (m_bEnable == 0) {
    Reset();
    return;
  }
  bool bValid = false;
  const bool bSync = CL_Quorvane::GetSercosSyncState();
  // Switching the check off skips the fault tests, but a missing sync still leads to coasting
  // below.
  if (m_bCheckOff == 0 && bSync) {
    if (m_bWaitForResetDiag != 0) return Coast(bSync);
    if (m_pPhyGebMemory != nullptr && !m_pPhyGebMemory->Check()) {
      // Reported and latched only if the encoder was running. Below that state the cycle coasts
      // without a message, so a failed start is not reported again and again.
      if (m_lState > 1) {
        Report(224);
        m_bWaitForResetDiag = 1;
        m_lState = 0;
      }
      return Coast(bSync);
    }
    if (m_bADConvErrorAndTolbusError != 0) return Coast(bSync);
  }
  if (!bSync) return Coast(bSync);
  if (GetZeroTrackDetected()) {
    ZeroTrackRebase(bValid);
  } else {
    // The position is sampled only in the cycle that the filter marks with 1. In the others the
    // filter still supplies a velocity from the last increment.
    const bool bSample = m_pFilter->GetUsedScanCycle() == 1;
    uint32_t ulSample = 0;
    if (bSample && m_pPhyGebMemory != nullptr) ulSample = ScaleHw(m_pPhyGebMemory->Position(bValid));
    // With a reference present the motion is the difference to the last sample. Without one, the
    // first valid sample only becomes the reference, or the absolute count would be added as if it
    // were motion.
    if (m_bFirstCycle != 0) {
      if (bSample) {
        if (bValid) {
          m_ulLastPosition = m_ulPosition;
          m_ulPosition = ulSample;
          // The operands are swapped for the reverse direction, so the running sum has the user's
          // sign. The difference is taken modulo one revolution.
          m_lIncr19Bit = SignExtend19(m_bDirection != 0 ? m_ulPosition - m_ulLastPosition
                                                        : m_ulLastPosition - m_ulPosition);
          m_lEncoderPositionInkr19Bit += m_lIncr19Bit;
        } else {
          // No sample: the position is kept, so the next valid one carries
          // the motion; the filter is fed nothing.
          m_lIncr19Bit = 0;
        }
      }
      m_lVelocity24p8 = m_pFilter->GetVel24p8(m_lIncr19Bit, false);
    } else if (bValid) {
      m_ulLastPosition = m_ulPosition = ulSample;
      m_bFirstCycle = 1;
    }
  }
  // A valid sample is required, so cycles without sampling do not raise the state.
  if (m_lState == 2 && bValid) m_lState = 10;
}

// ---- start-up and diagnosis ----------------------------------------------------

int32_t CL_PhyGeb::InitAfterSetFatherObject() {
  CL_Kel7ParZugriffe* pParent = GetObjParent();
  if (pParent == nullptr) {
    // While the boot's stand-in plays the controller, the controller's
    // connector has no object to be the parent: an encoder configured
    // below it still belongs to the board.
    if (BelowControllerConnector(m_pIoDrvConnector)) m_pQuorvane = g_pQuorvane;
    return 0;
  }
  // The top byte of the logical address tells the type of the parent.
  const uint32_t ulTyp = static_cast<uint32_t>(pParent->GibLogAdr()) & kTypMask;
  if (ulTyp == 0x73000000u || ulTyp == 0x74000000u || ulTyp == 0x75000000u) {
    // 0x73, 0x74 and 0x75 give encoder number 1, 2 and 3. This number selects the status bits in
    // the terminal's registers.
    m_lEnc1Number = static_cast<int32_t>(ulTyp >> 24) - 0x72;
    CL_Kel7ParZugriffe* pTerminal = pParent->GetObjParent();
    // The terminal is one level above that parent. If it is missing or of another kind the pointer
    // stays null, and the code that needs a terminal does nothing.
    if (pTerminal != nullptr && (static_cast<uint32_t>(pTerminal->GibLogAdr()) & kTypMask) == 0x72000000u)
      m_pTolbusVQ5Enc1 = dynamic_cast<CL_TolbusVQ5Enc1Itf*>(pTerminal);
    return 0;
  }
  // The board object, or the controller object at its own address (the
  // stand-in keeps the controller's).
  if (ulTyp == 0x82000000u || (g_pQuorvane != nullptr && pParent == g_pQuorvane)) {
    m_pQuorvane = g_pQuorvane;
    return 0;
  }
  // Bound to neither, the register access would reach the board's
  // interface beside a board encoder and without the converter's wait:
  // refused, kept without hardware.
  m_bWrongParent = 1;
  m_bEnable = 0;
  if (g_pDiag != nullptr) {
    char ac[80];
    std::snprintf(ac, sizeof ac, "Wrong GetObjParent()->GibLogAdr() %s", "InitAfterSetFatherObject");
    g_pDiag->InsertMsgText(307, GibStLogAdr(), GLOBAL_MSG_TYPE_DEFAULT, ac);
  }
  return 0;
}

int32_t CL_PhyGeb::InitAfterSetPar() {
  if (m_bWrongParent != 0) {
    m_bEnable = 0;
    CalcEncPara(false);
    b_bInitReady = 1;
    return 0;
  }
  // Has to come first: it creates the access that InitSerialData reads through, and it may switch
  // the encoder off, which the tests below take into account.
  InitPhyGebMemory();
  if (m_slEncCountOnQuorvaneCon == 0) {
    if (m_bEnable == 0) {
      CalcEncPara(false);
    } else {
      // Only an encoder on the board takes the one interface. Encoders on terminals have no board
      // pointer and go through InitSerialData whatever the count is.
      if (m_pQuorvane != nullptr) m_slEncCountOnQuorvaneCon = 1;
      InitSerialData();
    }
  } else if (m_pQuorvane != nullptr) {
    // The board has one master-encoder interface.
    m_bEnable = 0;
    CalcEncPara(false);
  } else if (m_bEnable != 0) {
    InitSerialData();
  } else {
    CalcEncPara(false);
  }
  b_bInitReady = 1;
  return 0;
}

bool CL_PhyGeb::InitPhyGebMemory() {
  // Created once; a later call only initialises it again.
  if (m_pPhyGebMemory == nullptr) {
    m_pPhyGebMemory = new (std::nothrow) CL_PhyGebQuorvanePCMemory(this);
    if (m_pPhyGebMemory == nullptr) {
      _assert_suspend("CL_PhyGeb: no memory for the register access\n");
      return true;
    }
  }
  m_sJob.Init(this);
  const int32_t r = m_pPhyGebMemory->Init();
  // No encoder was found. If a neighbour under the same parent has type 0x27 this object is
  // switched off, and m_bHwDetected stays as it was.
  if (r == CL_PhyGebMemory::kStatusNoEncoder) {
    CL_Kel7ParZugriffe* pParent = GetObjParent();
    if (pParent != nullptr) {
      int alLogAdr[CL_Kel7ParZugriffe::kMaxChildrenLogAddr] = {};
      int32_t n = pParent->GetObjChildrenLogAddr(alLogAdr);
      // The number of children is limited to the size of the array before the loop reads it.
      if (n > CL_Kel7ParZugriffe::kMaxChildrenLogAddr) n = CL_Kel7ParZugriffe::kMaxChildrenLogAddr;
      for (int32_t i = 0; i < n; i++)
        if ((static_cast<uint32_t>(alLogAdr[i]) >> 24) == kTypIncIn) m_bEnable = 0;
    }
  } else {
    m_bHwDetected = r == CL_PhyGebMemory::kStatusNotReady ? 0 : 1;
  }
  return true;
}

bool CL_PhyGeb::InitSerialData() {
  if (m_pSerial == nullptr || m_pPhyGebMemory == nullptr) return false;
  bool bOk = true;
  // Without detected hardware the type and the factors stay as they are, and the function still
  // succeeds.
  if (m_bHwDetected != 0) {
    bOk = m_pSerial->Check();
    m_lEncoderType = m_pSerial->m_cEncoderType;
    // When the serial check failed, the type is not reported as unsupported as well; message 223
    // below says enough.
    CalcEncPara(bOk);
    m_sJob.StartReadPosition(true);
    if (!bOk) Report(223);
  }
  // The absolute position comes from the serial start value, so the running sum begins at 0.
  m_lEncoderPositionInkr19Bit = 0;
  bool bValid = false;
  m_ulPosition = m_ulLastPosition = static_cast<uint32_t>(m_pPhyGebMemory->Position(bValid));
  return bOk;
}

void CL_PhyGeb::ResetDiagVez2() {
  ICM* pCM = CL_Vez2::GetIComponentManagerRef();
  if (pCM == nullptr) return;
  RTS_RESULT r = 99999;
  IBase* pInstance = pCM->ICMGetInstance(kClassIdPhyGeb, static_cast<OBJID>(GibStLogAdr().ulInstance), &r);
  if (pInstance == nullptr) return;
  auto* pItf = static_cast<ICmpOrimDeviceDiag*>(pInstance->QueryInterface(pInstance, kClassIdPhyGeb, &r));
  if (pItf == nullptr) return;
  pItf->ISetResetDeviceDiagState(kDeviceDiagState, false);
  // The queried interface is given back after use, and the pointer must not be used any more.
  pItf->Release(pItf);
}

void CL_PhyGeb::ResetDiag() {
  ResetDiagVez2();
  // Withdrawn for the length of the reset. Each way out sets it again, here or at the end of the
  // detection task.
  b_bInitReady = 0;
  CL_DiagProperties::ResetDiag();
  m_bSinCosDetectError = 0;
  m_bADConvErrorAndTolbusError = 0;
  m_bWaitForResetDiag = 0;
  if (m_pErrorController != nullptr) m_pErrorController->Reset();
  if (m_pPhyGebMemory == nullptr) {
    b_bInitReady = 1;
    return;
  }
  m_pPhyGebMemory->m_lStatus = 0;
  // Only an encoder stopped by a fault, with state 0, is detected again. One on a terminal without
  // a real bus address has nothing to detect.
  if (m_lState != 0 || (m_pTolbusVQ5Enc1 != nullptr && !m_pTolbusVQ5Enc1->TestIsRealBusAddr())) {
    b_bInitReady = 1;
    return;
  }
  // One re-detection at a time: the one running re-detects the same
  // encoder, a second would program the interface beside it.
  if (m_bAsyncRunning != 0) return;
  // Set before the task is started, because the task may run and clear it before taskSpawn
  // returns.
  m_bAsyncRunning = 1;
  // The floating-point option keeps the task's floating-point registers across task switches. If
  // no task can be created, the flags are set back so that a later reset can try again.
  if (taskSpawn("IncPhyGeb_Async", 101, VX_FP_TASK, 10000, reinterpret_cast<FUNCPTR>(&AsyncResetDiagWrapper),
                reinterpret_cast<_Vx_usr_arg_t>(this)) == TASK_ID_ERROR) {
    printf("CL_PhyGeb 0x%x: no task for the re-initialisation\n", static_cast<unsigned>(GibLogAdr()));
    m_bAsyncRunning = 0;
    b_bInitReady = 1;
  }
}

void CL_PhyGeb::AsyncResetDiag() {
  // Runs in the task started by ResetDiag. Both flags follow on any outcome, because the detection
  // has several early returns.
  RedetectAfterReset();
  b_bInitReady = 1;
  m_bAsyncRunning = 0;
}

void CL_PhyGeb::RedetectAfterReset() {
  if (m_pPhyGebMemory == nullptr) return;
  m_pPhyGebMemory->m_lStatus = 0;
  // Checked again, since the state may have changed between the start of the task and this point.
  if (m_lState != 0) return;
  if (m_pPhyGebMemory->Init() == 0) {
    // After a good initialisation the jobs are asked for in this order: reset the encoder, get its
    // type, read its position.
    m_sJob.StartResetEncoder(false);
    m_sJob.StartGetType(false);
    m_sJob.StartReadPosition(false);
  } else if (m_bWaitForResetDiag == 0 && m_bEnable != 0) {
    Report(224);
    m_bWaitForResetDiag = 1;
  }
}

void CL_PhyGeb::SetDiag(S_DiagMessage* pMsg) {
  CL_DiagProperties::SetDiag(pMsg);
  // Messages from other module types need no further handling here.
  if (pMsg == nullptr || pMsg->stSource.ulModuleType != kModuleType) return;
  if (CL_Kel7Identifizierbar::CompareStLogicalAddress(pMsg->stSource, GibStLogAdr())) m_lState = 0;
  // From error class 2 on, a message for this object's address also sets the device's diagnosis
  // state, the counterpart of ResetDiagVez2.
  if (g_pDiag != nullptr && g_pDiag->ConvertInternalCodeToErrorClass(pMsg->lCode) >= 2 &&
      IsEqualToObjectLogicalAddress(pMsg->stSource)) {
    ICM* pCM = CL_Vez2::GetIComponentManagerRef();
    if (pCM == nullptr) return;
    RTS_RESULT r = 99999;
    IBase* pInstance = pCM->ICMGetInstance(kClassIdPhyGeb, static_cast<OBJID>(GibStLogAdr().ulInstance), &r);
    if (pInstance == nullptr) return;
    auto* pItf = static_cast<ICmpOrimDeviceDiag*>(pInstance->QueryInterface(pInstance, kClassIdPhyGeb, &r));
    if (pItf == nullptr) return;
    pItf->ISetResetDeviceDiagState(kDeviceDiagState, true);
    pItf->Release(pItf);
  }
}

void CL_PhyGeb::SetDiagCodeToChildren(int lDiagCode) {
  // Codes other than 0, 1 and 3 are ignored, as are calls for a disabled encoder or one without a
  // real terminal.
  if (lDiagCode != 0 && lDiagCode != 1 && lDiagCode != 3) return;
  if (!OnRealTerminal() || m_bEnable == 0) return;
  // State 0 lets the next ResetDiag detect the encoder again. The converter flag is set even if a
  // fault is already latched; only the message is held back then.
  m_lState = 0;
  m_bADConvErrorAndTolbusError = 1;
  if (m_bWaitForResetDiag == 0) {
    Report(224);
    m_bWaitForResetDiag = 1;
  }
}

void CL_PhyGeb::ProcessPowerStatusADConverterStatus() {
  CL_TolbusVQ5Enc1Itf* pT = m_pTolbusVQ5Enc1;
  // The status bits are looked at only when the encoder is on and ready and the terminal has a
  // real address and is in state 3.
  if (m_bEnable == 0 || b_bInitReady == 0 || pT == nullptr || !pT->TestIsRealBusAddr() || pT->GetState() != 3)
    return;
  const bool bDetected = CL_TolbusProtocol::GetEnc1SinCosDetected(pT->m_ucStatusReg1, m_lEnc1Number);
  const bool bPower = CL_TolbusProtocol::GetEnc1PowerOk(pT->m_ucStatusReg1, m_lEnc1Number);
  // Missing power counts only while an encoder signal is detected. The entry in the error
  // controller is made on each call, the message only once until the reset.
  if (!bPower && bDetected) {
    if (m_pErrorController != nullptr) m_pErrorController->InsertMsg(kBitPowerFail, "PowerFail");
    if (m_bWaitForResetDiag == 0) {
      Report(224);
      m_bWaitForResetDiag = 1;
    }
  }
  // Has its own flag, so it is reported once but does not set the latch that makes Cycle coast.
  if (!bDetected && m_bSinCosDetectError == 0) {
    Report(267);
    m_bSinCosDetectError = 1;
  }
  // If the power fault above has just set the latch, the converter error is passed over in this
  // call and in later ones until the reset.
  if (CL_TolbusProtocol::GetEnc1ADConverterError(pT->m_uwStatusReg3, m_lEnc1Number) && m_bWaitForResetDiag == 0) {
    Report(224, "ADC");
    m_bADConvErrorAndTolbusError = 1;
    m_bWaitForResetDiag = 1;
  }
}

// ---- shell -----------------------------------------------------------------------

void CL_PhyGeb::Show() {
  // Reads the words without a lock, so values in one printout may come from different cycles.
  printf("CL_PhyGeb::Show\n==================================\n");
  printf("LogAdr 0x%x Name %s\n", static_cast<unsigned>(GibLogAdr()), GibName() != nullptr ? GibName() : "");
  printf("m_lEncoderType 0x%x m_ulRevolutionEnc %u mc_ulSinCosPeriodPerRevoEnc %u mc_ulInkrPerRevoEnc %u\n",
         static_cast<unsigned>(m_lEncoderType), m_ulRevolutionEnc, mc_ulSinCosPeriodPerRevoEnc, mc_ulInkrPerRevoEnc);
  printf("mc_ulInkrProUmdr %u mc_ulInkrProUmdr19Bit %u mc_ulRevolutionMask19Bit 0x%x shifts %d %d\n",
         mc_ulInkrProUmdr, mc_ulInkrProUmdr19Bit, mc_ulRevolutionMask19Bit, m_lPositionRightShiftTo19Bit,
         m_lSerialPositionRightShiftTo19Bit);
  printf("mc_dUmdrProInkr %g mc_dUmdrProInkr19Bit %g mc_dFactorVelocity24_8 %g m_rFeedConstant %f\n",
         mc_dUmdrProInkr, mc_dUmdrProInkr19Bit, mc_dFactorVelocity24_8, static_cast<double>(m_rFeedConstant));
  printf("InitPosition %u EncoderPositionInkr %d Position %f m_ulPosition %u m_ulLastPosition %u m_lIncr19Bit %d\n",
         InitialPosition(), m_lEncoderPositionInkr19Bit, GetEncoderPosition(), m_ulPosition, m_ulLastPosition,
         m_lIncr19Bit);
  printf("m_lVelocity24p8 %d Velocity %f m_rErrorDeceleration %f\n", m_lVelocity24p8, GetVelocity(),
         static_cast<double>(m_rErrorDeceleration));
  printf("m_bEnable %u m_bDirection %u m_bCheckOff %u m_bFirstCycle %u m_bHwDetected %u b_bInitReady %u\n", m_bEnable,
         m_bDirection, m_bCheckOff, m_bFirstCycle, m_bHwDetected, static_cast<unsigned>(b_bInitReady));
  printf("m_bWaitForResetDiag %u m_bSinCosDetectError %u m_bADConvErrorAndTolbusError %u m_lState %d\n",
         m_bWaitForResetDiag, m_bSinCosDetectError, m_bADConvErrorAndTolbusError, static_cast<int>(m_lState));
  printf("m_pQuorvane %p m_pTolbusVQ5Enc1 %p m_lEnc1Number %d m_pSerial %p m_pPhyGebMemory %p\n",
         static_cast<void*>(m_pQuorvane), static_cast<void*>(m_pTolbusVQ5Enc1), m_lEnc1Number,
         static_cast<void*>(m_pSerial), static_cast<void*>(m_pPhyGebMemory));
  printf("m_lSignalQualityLimit %d window %d %d ADW %d %d\n", m_lSignalQualityLimit, m_lSignalQualityMinLimitInternal,
         m_lSignalQualityMaxLimitInternal, m_lADWValueMin, m_lADWValueMax);
  // Asks the protocol for the status bit directly. GetZeroTrackDetected would acknowledge the
  // event and take it away from Cycle.
  printf("GetZeroTrackDetected %d m_ucCmdState %u m_slEncCountOnQuorvaneCon %d\n",
         m_pTolbusVQ5Enc1 != nullptr && CL_TolbusProtocol::GetEnc1ZeroTrack(m_pTolbusVQ5Enc1->m_ucStatusReg2,
                                                                            m_lEnc1Number)
             ? 1
             : 0,
         m_sJob.m_ucCmdState, m_slEncCountOnQuorvaneCon);
  if (m_pErrorController != nullptr) m_pErrorController->ShowErrorController();
  if (m_pFilter != nullptr) m_pFilter->ShowFilter();
  if (m_pPhyGebMemory != nullptr) m_pPhyGebMemory->Show();
  CL_DiagProperties::ShowProperties();
}
