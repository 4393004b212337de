#pragma once
// The type controller of one object type: its objects sit at the index
// instance byte - 1; the controller itself has the type address (instance
// byte 0) and the short type name. Every per-type controller derives
// from it and adds its objects in its constructor.

#include <cstdint>

#include "ObjVerwBasisContr.h"

class CL_ObjVerwParNameContr;

class CL_ObjVerwIdContr : public CL_ObjVerwBasisContr {
 public:
  CL_ObjVerwIdContr(int32_t lLogAdr, int32_t lMaxAnzahl);
  ~CL_ObjVerwIdContr() override;

  // The type address names the controller (at most 9 characters, else
  // -203); an instance address its object: -201 for an index outside the
  // used ones, -204 for an empty entry.
  int32_t SchreibName(int lLogAdr, const char* pcName) override;
  // The controller's name for the type address, the object's for an
  // instance; null for a bad index or an empty entry.
  const char* LeseName(int lLogAdr) const override;
  using CL_Kel7Identifizierbar::LeseName;
  // Parent and children of every entry.
  void ShowParentChildren() override;
  int GibIndex(int lLogAdr) const override;

  using CL_ObjVerwBasisContr::AddObjekt;
  // Enters the object at the next free index and returns its address
  // (type byte, instance byte index + 1, parameter 0), which the caller
  // stores in the object; -1 when nothing was entered.
  virtual int32_t AddObjekt(CL_Kel7ParZugriffe* pObj);

  // The parameter-name table of the object at the address when it has
  // parameters; null otherwise.
  CL_ObjVerwParNameContr* GetObjVerwParNameContrRef(int32_t lLogAdr);

  static constexpr size_t kTypNameMax = 9;
};
