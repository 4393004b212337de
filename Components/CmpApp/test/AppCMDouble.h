#pragma once
// The component manager of the application manager's tests: the
// operations whose veto was asked, one of them refused.
#include <vector>

#include "CM.h"
#include "CmpStubs.h"

namespace appcm {

struct CMStub : public CmpStubObject<ICM, ITFID_ICM> {
  CMP_STUBS(ICM_SLOTS)
};
struct VetoCM : public CMStub {
  RTS_RESULT ICMIsOperationDisabled(RTS_UI32 ulOperation, RTS_UINTPTR, int* pbDisabled) override {
    asked.push_back(ulOperation);
    *pbDisabled = ulOperation == disabledOperation ? disabledBy : 0;
    return ERR_OK;
  }
  void Clear() {
    asked.clear();
    disabledOperation = 0;
    disabledBy = 0;
  }
  std::vector<RTS_UI32> asked;
  RTS_UI32 disabledOperation = 0;
  int disabledBy = 0;
};

}  // namespace appcm
