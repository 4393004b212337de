#pragma once
// The bases of digital inputs, input groups, outputs and output groups:
// each registers the object's "Name" under the parameter class of its
// kind, so that every input (group, output, output group) has one plan of
// parameter numbers whatever object type carries it.

#include <cstdint>

#include "Kel7LogicalAddress.h"
#include "Kel7ObjMitPar.h"

class CL_ObjVerwIdContr;

class CL_IOGIn : public CL_Kel7ObjMitPar {
 public:
  static constexpr int32_t kClass = 0x3C000000;
  static constexpr int32_t kNamePar = 24;
  // The base-type address of an input from the I/O configuration.
  static constexpr uint32_t kBaseModuleType = 0x803C;
  CL_IOGIn(int32_t lLogAdr, int32_t lParAnzahl, CL_ObjVerwIdContr* pContr);
  CL_IOGIn(S_LogicalAddress stLogAdr, int32_t lParAnzahl);
  ~CL_IOGIn() override;
};

class CL_IOGInGrp : public CL_Kel7ObjMitPar {
 public:
  static constexpr int32_t kClass = 0x46000000;
  static constexpr int32_t kNamePar = 19;
  CL_IOGInGrp(int32_t lLogAdr, int32_t lParAnzahl, CL_ObjVerwIdContr* pContr);
  CL_IOGInGrp(S_LogicalAddress stLogAdr, int32_t lParAnzahl);
  ~CL_IOGInGrp() override;
};

class CL_IOGOut : public CL_Kel7ObjMitPar {
 public:
  static constexpr int32_t kClass = 0x3F000000;
  static constexpr int32_t kNamePar = 7;
  CL_IOGOut(int32_t lLogAdr, int32_t lParAnzahl, CL_ObjVerwIdContr* pContr);
  CL_IOGOut(S_LogicalAddress stLogAdr, int32_t lParAnzahl);
  ~CL_IOGOut() override;
};

class CL_IOGOutGrp : public CL_Kel7ObjMitPar {
 public:
  static constexpr int32_t kClass = 0x3D000000;
  static constexpr int32_t kNamePar = 8;
  CL_IOGOutGrp(int32_t lLogAdr, int32_t lParAnzahl, CL_ObjVerwIdContr* pContr);
  CL_IOGOutGrp(S_LogicalAddress stLogAdr, int32_t lParAnzahl);
  ~CL_IOGOutGrp() override;
};

namespace io_base {
// Registers "Name" (41 bytes, "ED", bound to the object's name) at
// lClass | lNummer; with bReplace the object's type byte is the class's
// for the time of the registration.
void RegisterName(CL_Kel7ObjMitPar* pObj, int32_t lClass, int32_t lNummer, bool bReplace);
// Frees the "Name" parameter registered above.
void FreeName(CL_Kel7ObjMitPar* pObj, int32_t lNummer);
}  // namespace io_base
