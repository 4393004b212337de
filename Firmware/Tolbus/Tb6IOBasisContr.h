#pragma once
// The base of the type controllers of the digital terminals' I/O objects
// (inputs, input groups, outputs, output groups): it numbers the objects
// 1 .. count, gives each its terminal module (index / 16) and its bit
// within the module's 16 points, and binds them once the bus master has
// assigned the terminals' slots. Which terminal an object's bits belong
// to is decided by its parent chain, not by the module number.

#include <cstdint>

#include "ObjVerwIdContr.h"

class CL_Kel7ObjMitPar;

class CL_Tb6IOBasisContr : public CL_ObjVerwIdContr {
 public:
  static constexpr int32_t kModules = 4;
  static constexpr int32_t kPointsPerModule = 16;
  // Four modules of 16 points; a larger count would index past the
  // module table.
  static constexpr int32_t kMaxObjects = kModules * kPointsPerModule;
  static constexpr int32_t kNoStart = 99999999;
  static constexpr int32_t kErrNotSupported = -1055;

  // One row of SetParAddr: objects lFirstObject .. + lCount - 1 on
  // consecutive bits of the byte area from bit lFirstBit on.
  struct S_Tb6ParAddr {
    uint8_t* pucArea;
    int32_t lFirstBit;
    int32_t lCount;
    int32_t lFirstObject;
  };

  // A count below 1 makes no objects; above kMaxObjects only kMaxObjects.
  CL_Tb6IOBasisContr(int32_t lAnzahl, int32_t lTypLogAdr, const char* pcName, int32_t lParAnzahl);
  ~CL_Tb6IOBasisContr() override;
  CL_Tb6IOBasisContr(const CL_Tb6IOBasisContr&) = delete;
  CL_Tb6IOBasisContr& operator=(const CL_Tb6IOBasisContr&) = delete;

  // Binds one object to its module (1 to 4) and bit.
  virtual int32_t Init(CL_Kel7ParZugriffe* pObj, int32_t lModule, int32_t lBit) = 0;
  // SetBusAddr2Obj, then Init of every object of every used module; 0.
  int32_t Init();
  void SetBusAddr2Obj();
  // The first and last object index of module 0 to 3; kNoStart / 0 for
  // an unused module, -1 for a module outside 0 to 3.
  int32_t GetOutputStartValue(int32_t lModule) const;
  int32_t GetOutputStopValue(int32_t lModule) const;
  // The bus address of the terminal that object number lObjNr (1-based)
  // reaches through its parents: -1 when the chain is broken, 0 for a
  // number outside the table, an empty entry or a type without objects.
  int32_t GetBusAddr(int32_t lObjNr);
  // Parameter 1 of object lObjNr of the point types (0x30, 0x31, 0x32);
  // 0 for the group types.
  int32_t CalcLogAdr(int32_t lObjNr) const;
  // Moves parameter 1 of the rows' objects onto bits of byte areas; 0.
  int32_t SetParAddr(const S_Tb6ParAddr* pRows, int32_t lRows);
  int32_t SetAbsIOAddr(void* pArea, int32_t lSize);
  void Show();

  // The object at index i, null outside the used ones.
  CL_Kel7ObjMitPar* Objekt(int32_t lIndex) const;
  int32_t GetObjCount() const { return m_lLetzteObjIndex + 1; }
  int32_t GetParAnzahl() const { return m_lParAnzahl; }
  uint8_t GetTypeByte() const { return static_cast<uint8_t>(static_cast<uint32_t>(GibLogAdr()) >> 24); }

  int32_t m_lBusAddrArea[kModules][2];

 protected:
  // Makes the objects 1 .. count from the derived constructor:
  // neu(packed address of the object) answers the new object, null for
  // no memory (the task is suspended, no more are made).
  template <class Neu>
  void Anlegen(Neu neu) {
    const uint32_t ulTyp = static_cast<uint32_t>(GibLogAdr()) & 0xFF000000u;
    for (int32_t k = 1; k <= m_lAnzahl; ++k) {
      CL_Kel7ObjMitPar* p = neu(static_cast<int32_t>(ulTyp | (static_cast<uint32_t>(k) << 16)));
      if (!Aufnehmen(p)) return;
    }
  }
  // The bus address of an object of this type through its parents.
  virtual int32_t ObjBusAddr(CL_Kel7ParZugriffe* pObj) = 0;

 private:
  bool Aufnehmen(CL_Kel7ObjMitPar* p);

  int32_t m_lAnzahl;
  int32_t m_lParAnzahl;
};

// The packed address of object number k of a type byte.
inline int32_t Tb6ObjLogAdr(uint8_t ucTyp, int32_t lNr) {
  return static_cast<int32_t>(static_cast<uint32_t>(ucTyp) << 24 | static_cast<uint32_t>(lNr & 0xFF) << 16);
}

// The terminal I/O controllers' part of the field bus's start-up, after
// the terminals' slots and telegrams: every controller that exists, in
// the order inputs, outputs, input groups, touch-probe input groups,
// touch-probe inputs, output groups.
namespace tb6_io {
void InitControllers();
// The first controller made for a type byte (0x2D to 0x32) that still
// exists; null without one.
CL_Tb6IOBasisContr* Controller(uint8_t ucTyp);
}  // namespace tb6_io
