#pragma once
// The diagnosis component: a member of the device component family that
// drives no device. It makes no driver instance and no object; its own
// interface answers under 0x2022, not its class id.

#include "CmpOrimDevice.h"

#define CMPID_CmpOrimDiag 0x10032020
#define CLASSID_CCmpOrimDiag 0x2020
#define ITFID_ICmpOrimDiag 0x2022

struct S_CmpOrimDiagRow : public S_CmpOrimDeviceRowDefaults {
  static constexpr CLASSID kClassId = CLASSID_CCmpOrimDiag;
  static constexpr ITFID kItfId = ITFID_ICmpOrimDiag;
  static constexpr const char* kName = "CmpOrimDiag";
  static constexpr int kDebugModule = 118;
  static constexpr bool kNoObject = true;
};

using ICmpOrimDiag = ICmpOrimDevice;
using CCmpOrimDiag = CCmpOrimDevice<S_CmpOrimDiagRow>;

CMP_DECLARE_ENTRY(CmpOrimDiag)
