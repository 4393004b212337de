#pragma once
// The root of every object of the maker's firmware. A parameter's read
// or write method is a member-function pointer on it taking a buffer, so
// one table can name a method of any object.

#include <cstdint>

class CL_Kel7AnyObjekt {
 public:
  virtual ~CL_Kel7AnyObjekt();
};

using Kel7ParMethode = int32_t (CL_Kel7AnyObjekt::*)(void* pBuffer);

// A method of a derived class as a table entry.
template <class T>
Kel7ParMethode Kel7Methode(int32_t (T::*pfn)(void*)) {
  return static_cast<Kel7ParMethode>(pfn);
}
