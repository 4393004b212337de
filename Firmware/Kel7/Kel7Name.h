#pragma once
// A name of at most 40 characters.

#include <cstdint>

#include "Kel7AnyObjekt.h"

class CL_Kel7Name : public CL_Kel7AnyObjekt {
 public:
  static constexpr unsigned char kKapazitaet = 40;

  CL_Kel7Name();

  // 0; a longer text is stored as its first 38 characters and ".." with
  // -100.
  virtual int32_t SchreibName(int lLogAdr, const char* pcName);
  // The name, whatever the argument.
  virtual const char* LeseName(int lLogAdr) const;
  // "Name : " and the name.
  virtual void ShowProperties(int lLogAdr);

  bool CompareName(const char* pcText) const;
  const char* GibName() const { return m_acName; }

 private:
  unsigned char m_ucKapazitaet;
  char m_acName[kKapazitaet + 1];
};
