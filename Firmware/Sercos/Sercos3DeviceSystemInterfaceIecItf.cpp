#include "Sercos3DeviceSystemInterfaceIecItf.h"

namespace {

void Fail(int32_t& r) { r = -1; }
void Fail(uint8_t& r) { r = 0xFF; }
void Fail(uint16_t& r) { r = 0xFFFF; }
void Fail(double& r) { r = -1.0; }

}  // namespace

CL_Sercos3DeviceSystemInterfaceIecItf::~CL_Sercos3DeviceSystemInterfaceIecItf() = default;

#define SERCOS3_DEVICE_IEC_DEFAULT(Name, Access, Selection, Combine)             \
  void CL_Sercos3DeviceSystemInterfaceIecItf::Name(Name##_struct* p) { \
    if (p != nullptr) Fail(p->Result);                                           \
  }
SERCOS3_DEVICE_IEC_FUNCTIONS(SERCOS3_DEVICE_IEC_DEFAULT)
#undef SERCOS3_DEVICE_IEC_DEFAULT
