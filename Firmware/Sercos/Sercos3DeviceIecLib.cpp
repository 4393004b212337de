#include "Sercos3DeviceIecLib.h"

#include <utility>

#include "DiagNeighbours.h"
#include "GlobalSeams.h"
#include "SercosDevice.h"

namespace {

// One IEC function: the result preset to the failure value, then the
// handler on every device found. With a group address all devices write
// into the one record; for an error code the first failure stays, so a
// later device's success cannot hide it. Each device's call starts from
// the failure value, so a device that leaves the result untouched counts
// as failed rather than repeating its predecessor's answer.
template <bool bErrorCode, class R>
void IecWalk(R* p, uint32_t ulAccessMask, uint32_t ulSelectionMask,
             void (CL_Sercos3DeviceSystemInterfaceIecItf::*pfn)(R*)) {
  if (p == nullptr) return;
  SetSercos3IecFailure(p->Result);
  const S_LogicalAddress stLogAdr = p->stLogAdr;
  bool bFirst = true;
  auto visit = [&](CL_SercosDevice* pDevice) {
    CL_Sercos3DeviceSystemInterfaceIecItf* pItf = pDevice;
    if constexpr (bErrorCode) {
      const auto prev = p->Result;
      SetSercos3IecFailure(p->Result);
      (pItf->*pfn)(p);
      if (!bFirst && prev != 0) p->Result = prev;
      bFirst = false;
    } else {
      (pItf->*pfn)(p);
    }
    return true;
  };
  CL_SercosDeviceStaticContr::ForEachSercosDevice(stLogAdr, ulAccessMask, ulSelectionMask, std::move(visit));
}

}  // namespace

#define SERCOS3_COMBINE_ERRORCODE true
#define SERCOS3_COMBINE_VALUE false
#define SERCOS3_DEVICE_IEC_DEFINE(Name, Access, Selection, Combine)                                         \
  void Name(Name##_struct* p) {                                                                             \
    IecWalk<SERCOS3_COMBINE_##Combine>(p, Access, Selection, &CL_Sercos3DeviceSystemInterfaceIecItf::Name); \
  }
SERCOS3_DEVICE_IEC_FUNCTIONS(SERCOS3_DEVICE_IEC_DEFINE)
#undef SERCOS3_DEVICE_IEC_DEFINE
#undef SERCOS3_COMBINE_ERRORCODE
#undef SERCOS3_COMBINE_VALUE

int Sercos3DeviceDiagConfigSubClassSet(S_LogicalAddress stLogAdr, int lDisplayNumber, int lSubClass) {
  DiagConfigSubClassSet_struct r{};
  r.stLogAdr = stLogAdr;
  r.uwDiagNumber = static_cast<uint16_t>(lDisplayNumber);
  r.lSubClass = lSubClass;
  DiagConfigSubClassSet(&r);
  return r.Result;
}

int Sercos3DeviceDiagConfigSubClassRead(S_LogicalAddress stLogAdr, int lDisplayNumber, int* plSubClass) {
  int32_t lSubClass = 0;
  DiagConfigSubClassRead_struct r{};
  r.stLogAdr = stLogAdr;
  r.uwDiagNumber = static_cast<uint16_t>(lDisplayNumber);
  // The record holds 32-bit addresses: a task stack out of their reach
  // refuses the read rather than cutting the address.
  if (!r.plSubClass.set(&lSubClass)) return -1;
  DiagConfigSubClassRead(&r);
  if (r.Result == 0 && plSubClass != nullptr) *plSubClass = lSubClass;
  return r.Result;
}

namespace {

// The diagnosis manager reaches the devices' sub-classes through the walk,
// which needs nothing but the I/O configuration: linked in, it is there.
GLOBAL_SEAM_LINK(CL_DiagNeighbours, m_pfnDiagConfigSubClassSet, Sercos3DeviceDiagConfigSubClassSet);
GLOBAL_SEAM_LINK(CL_DiagNeighbours, m_pfnDiagConfigSubClassRead, Sercos3DeviceDiagConfigSubClassRead);

}  // namespace
