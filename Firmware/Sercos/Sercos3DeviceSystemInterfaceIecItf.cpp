/*
 * Generates the fallback body of each handler from the function list: a null record is ignored,
 * otherwise only its result becomes the failure value.
 */
#include "Sercos3DeviceSystemInterfaceIecItf.h"

CL_Sercos3DeviceSystemInterfaceIecItf::~CL_Sercos3DeviceSystemInterfaceIecItf() = default;

#define SERCOS3_DEVICE_IEC_DEFAULT(Name, Access, Selection, Combine)   \
  void CL_Sercos3DeviceSystemInterfaceIecItf::Name(Name##_struct* p) { \
    if (p != nullptr) SetSercos3IecFailure(p->Result);                 \
  }
SERCOS3_DEVICE_IEC_FUNCTIONS(SERCOS3_DEVICE_IEC_DEFAULT)
#undef SERCOS3_DEVICE_IEC_DEFAULT
