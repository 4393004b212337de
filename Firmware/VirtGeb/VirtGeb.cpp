#include "VirtGeb.h"

#include <new>

#include "EncSource.h"
#include "Global.h"
#include "Kel7BoolPar.h"
#include "Kel7NumPar.h"
#include "Kel7StringPar.h"
#include "VirtGebPar.h"

namespace {

constexpr int32_t kTyp = 0x0B000000;
constexpr unsigned kNameSize = 41;
constexpr int32_t par(int lNummer) { return kTyp | lNummer; }

}  // namespace

CL_VirtGeb::CL_VirtGeb(int32_t lLogAdr, CL_ObjVerwIdContr* pContr) : CL_Kel7ObjMitPar(lLogAdr, kParAnzahl, pContr) {
  m_pPar = new (std::nothrow) CL_VirtGebPar(this);
  if (m_pPar == nullptr) {
    _assert_suspend("CL_VirtGeb: no memory for the parameter methods\n");
    return;
  }
  const Kel7ParMethode kNone = nullptr;
  // The write methods test the values themselves; the registered limits
  // are only what a programming system shows.
  Neu(new (std::nothrow) CL_Kel7FloatPar(0.01f, 1000000.0f, 360.0f, par(1), "EF", "FeedConstant", this,
                                         &m_fFeedConstant, kNone,
                                         Kel7Methode(&CL_VirtGebPar::SchreibParNachPruefungFeedConstant), nullptr,
                                         m_pPar));
  Neu(new (std::nothrow) CL_Kel7BoolPar(true, par(2), "EF", "Enable", this, &m_ucEnable, kNone, kNone, nullptr,
                                        nullptr));
  Neu(new (std::nothrow) CL_Kel7DFloatPar(-999999.9, 999999.9, 0.0, par(3), "EF", "RefVelocity", this,
                                          &m_dRefVelocity, kNone,
                                          Kel7Methode(&CL_VirtGebPar::SchreibParNachPruefungRefVelocity), nullptr,
                                          m_pPar));
  Neu(new (std::nothrow) CL_Kel7FloatPar(1.0f, 999999.875f, 1000.0f, par(4), "EF", "Acceleration", this,
                                         &m_fAcceleration, kNone,
                                         Kel7Methode(&CL_VirtGebPar::SchreibParNachPruefungAcceleration), nullptr,
                                         m_pPar));
  Neu(new (std::nothrow) CL_Kel7DFloatPar(2.2e-308, 1.7e+308, 0.0, par(5), "AF", "Velocity", this,
                                          Kel7Methode(&CL_VirtGebPar::LeseParVelocityNachUmrechnung), kNone, m_pPar,
                                          nullptr));
  Neu(new (std::nothrow) CL_Kel7StringPar(kNameSize, par(6), "ED", "Name", this, const_cast<char*>(GibName()), kNone,
                                          kNone, nullptr, nullptr));
}

CL_VirtGeb::~CL_VirtGeb() { delete m_pPar; }

void CL_VirtGeb::Init() {
  const double dT = EncCycleTimeMs();
  // 256 for the 24.8 format, 1/1000 for milliseconds, 2^19 increments.
  m_fVelocityFactor = static_cast<float>(0.256 * dT * kEncIncrementsPerRevolution);
  m_fAccelerationFactor = static_cast<float>(static_cast<double>(m_fVelocityFactor) / 1000.0 * dT);
  m_dRefVelocity = 0.0;
  m_fAcceleration = 1000.0f;
  m_lRefVelocity24p8 = 0;
  // The start step: 1000 units/s^2 at 360 units per revolution.
  m_lAcceleration24p8 = static_cast<int32_t>(static_cast<float>(2.7777777f * m_fAccelerationFactor));
  m_lVelocity24p8 = 0;
}

void CL_VirtGeb::Cycle() {
  if (m_ucEnable == 0) {
    m_lVelocity24p8 = 0;
    return;
  }
  // In 64 bits: a step near the 32-bit limit must clamp, never wrap.
  const int64_t v = m_lVelocity24p8;
  const int64_t r = m_lRefVelocity24p8;
  const int64_t s = m_lAcceleration24p8;
  if (v < r) {
    m_lVelocity24p8 = static_cast<int32_t>(v + s > r ? r : v + s);
  } else if (v > r) {
    m_lVelocity24p8 = static_cast<int32_t>(v - s < r ? r : v - s);
  }
}
