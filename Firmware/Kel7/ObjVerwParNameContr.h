#pragma once
// The parameter names of one object type: one name per parameter number,
// written once, through the type address or its first instance.

#include <cstdint>

#include "Kel7LogicalAddress.h"

class CL_Kel7Name;

class CL_ObjVerwParNameContr {
 public:
  explicit CL_ObjVerwParNameContr(int32_t lAnzahl);
  virtual ~CL_ObjVerwParNameContr();
  CL_ObjVerwParNameContr(const CL_ObjVerwParNameContr&) = delete;
  CL_ObjVerwParNameContr& operator=(const CL_ObjVerwParNameContr&) = delete;

  // 0 (also when the instance byte is above 1: nothing stored), -219 for
  // a number outside 1 to the count, -1191 when the name is already
  // written, -1190 when it does not fit.
  virtual int32_t SchreibName(int32_t lLogAdr, const char* pcName);
  // The name of the parameter number; null outside 1 to the count.
  const char* LeseName(S_LogicalAddress stLogAdr) const;
  // The lowest number with the name, 0 when none has it.
  int32_t GetParIdByName(const char* pcName) const;
  void ShowProperties() const;
  void ShowParameterName(int32_t lLogAdr) const;
  int32_t GibAnzahl() const { return m_lAnzahl; }

 private:
  CL_Kel7Name** m_ppName = nullptr;
  int32_t m_lAnzahl;
};
