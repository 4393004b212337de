#pragma once
// A name of at most 40 characters; an owner may raise the capacity up to
// 80 (task names).

#include <cstdint>

#include "Kel7AnyObjekt.h"

class CL_Kel7Name : public CL_Kel7AnyObjekt {
 public:
  static constexpr unsigned char kKapazitaet = 40;
  static constexpr unsigned char kMaxKapazitaet = 80;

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
  // Takes effect for the next name written; at most kMaxKapazitaet.
  void SetzeKapazitaet(unsigned char ucKapazitaet);
  unsigned char GibKapazitaet() const { return m_ucKapazitaet; }

 private:
  unsigned char m_ucKapazitaet;
  char m_acName[kMaxKapazitaet + 1];
};
