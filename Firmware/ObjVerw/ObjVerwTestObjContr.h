#pragma once
// The type controller of the test objects: at most 16 objects at
// 0x0E010000, 0x0E020000, ...; the shared value arrays hold no more.

#include <cstdint>

#include "ObjVerwIdContr.h"

class CL_ObjVerwTestObjContr : public CL_ObjVerwIdContr {
 public:
  static constexpr int32_t kLogAdr = 0x0E000000;

  // Creates min(count, 16) test objects; sets g_pObjVerwTestObjContr.
  explicit CL_ObjVerwTestObjContr(int32_t lAnzahl);
  // Deletes every object it made.
  ~CL_ObjVerwTestObjContr() override;

  void ShowVarContent();
};

extern CL_ObjVerwTestObjContr* g_pObjVerwTestObjContr;

extern "C" {
// Shell: the controller's ShowVarContent when it exists.
int ShowTestObjectContent(void);
}
