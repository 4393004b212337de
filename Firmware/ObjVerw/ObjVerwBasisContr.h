#pragma once
// The container of the objects of one type (or, one level up, of the type
// controllers): a table of objects indexed by a number computed from the
// packed address, a stack of freed indexes, and the forwarding of every
// parameter access by address to the entry the address names.
//
// Adding, removing and resizing run under taskCpuLock; readers take no
// lock: an entry is one pointer, written before the object's address is
// handed out.

#include <cstdint>

#include "Kel7ParZugriffe.h"

#define ERR_OBJVERW_BAD_INDEX (-200)
#define ERR_OBJVERW_INST_IST_NULL (-204)

class CL_ObjVerwBasisContr : public CL_Kel7ParZugriffe {
 public:
  // The address that asks AddObjekt for the next free index.
  static constexpr unsigned int kFreierIndex = 0xFFFFFFFFu;

  CL_ObjVerwBasisContr(int32_t lLogAdr, int32_t lMaxAnzahl);
  // Frees the table and the stack, not the objects in it.
  ~CL_ObjVerwBasisContr() override;
  CL_ObjVerwBasisContr(const CL_ObjVerwBasisContr&) = delete;
  CL_ObjVerwBasisContr& operator=(const CL_ObjVerwBasisContr&) = delete;

  void ShowProperties(int lLogAdr) override;
  // The type-name lookup: a connector's object type name, an instance
  // name, the own name, then every entry; first hit wins.
  S_LogicalAddress GetObjLogAdrByName(const char* pcName) override;
  // "object.parameter", split at the first dot; a bare name only on a
  // container of type byte 0 (the registry), as an instance name.
  S_LogicalAddress GetParLogAdrByName(const char* pcName) override;

  // Forwarded by index: -200 for an index outside 0 to the last one,
  // -204 for an empty entry, else the entry's own result.
  int32_t SchreibPar(int lLogAdr, void* pBuffer) override;
  int32_t LesePar(int lLogAdr, void* pBuffer) override;
  int32_t SchreibParCom(int lLogAdr, void* pBuffer, int* plSize) override;
  int32_t LeseParCom(int lLogAdr, void* pBuffer, int* plSize) override;
  int32_t ErmittleParTypCode(int lLogAdr) const override;
  int32_t ErmittleBitnummer(int lLogAdr) const override;
  // A device object with the address answers first; else by index, null
  // (an empty method) for a bad index or an empty entry.
  void* ErmittleParAdr(int lLogAdr) const override;
  Kel7ParMethode ErmittleSchreibParMethAdr(int lLogAdr) const override;
  Kel7ParMethode ErmittleLeseParMethAdr(int lLogAdr) const override;
  CL_Kel7Par* ErmittleParInstanz(int lLogAdr) const override;
  CL_Kel7AnyObjekt* ErmittleLeseMethInstanz(int lLogAdr) const override;
  CL_Kel7AnyObjekt* ErmittleSchreibMethInstanz(int lLogAdr) const override;
  // The entry of the address; null for another type byte (unless this
  // container's own address is 0) or an index outside the used ones.
  CL_Kel7ParZugriffe* ErmittleInstanzVonLogAdr(int lLogAdr) override;
  void ShowTab() override;
  void ShowParTab(int lLogAdr, int lMode) override;

  // With kFreierIndex the next free index (freed ones first, the latest
  // first); else the index of the address, -1 outside the table.
  virtual int AddObjekt(CL_Kel7ParZugriffe* pObj, unsigned int ulLogAdr);
  virtual S_LogicalAddress GetObjInstanceLogAdrByName(const char* pcName);
  // The parameter object of a full address, or null.
  virtual CL_Kel7Par* ErmittleParInstanz(S_LogicalAddress stLogAdr);
  virtual int GibIndex(int lLogAdr) const = 0;

  // Removes and deletes the object at the index: 0, or -200 for an index
  // outside 0 to the last one or an empty entry (nothing changed).
  int32_t DelObjekt(int lIndex);
  // Forgets the used indexes and the freed ones; the entries stay, the
  // caller has deleted their objects.
  void ResetTab();
  bool TabOhneLuecken() const { return m_lGeloeschteIndexeTop < 0; }
  // A new, empty table of n entries; 0.
  int32_t ReSizeTab(int32_t lAnzahl);
  // The entry at an index of the table, null outside it.
  CL_Kel7ParZugriffe* ErmittleInstanzVonIndexOT(int lIndex) const;
  int32_t GibLetzteObjIndex() const { return m_lLetzteObjIndex; }
  int32_t GibMaxAnzahl() const { return m_lMaxAnzahl; }
  int32_t GibGeloeschteIndexeTop() const { return m_lGeloeschteIndexeTop; }
  int32_t GibGeloeschterIndex(int32_t lPos) const;

  // Size in bytes of the parameter at the address, through the registry;
  // -1 without registry or parameter.
  static int32_t ErmittleParSize(S_LogicalAddress stLogAdr);

  // A controller, not an object: the instance byte of its own address is 0.
  static bool IstContr(const CL_Kel7ParZugriffe* p) { return (p->GibLogAdr() & 0x00FF0000) == 0; }

 protected:
  // Prints "Assertion failed: <expression>, file <file>, line <line>" and
  // stops the calling task.
  static void AssertionFailed(const char* pcExpression, const char* pcFile, int lLine);
  // The entry at the index of the address, -200 or -204 in plResult.
  CL_Kel7ParZugriffe* EintragVonLogAdr(int lLogAdr, int32_t* plResult) const;
  // The device object that a device component made for the address.
  static CL_Kel7ParZugriffe* GeraeteObjekt(int lLogAdr);
  // Read and write through the object the look-ups find: a device object
  // with the address first, else the entry by index.
  int32_t LeseParGefunden(int lLogAdr, void* pBuffer);
  int32_t SchreibParGefunden(int lLogAdr, void* pBuffer);

  CL_Kel7ParZugriffe** m_pZeigerTab = nullptr;
  int32_t m_lLetzteObjIndex = -1;
  int32_t m_lMaxAnzahl;
  int32_t* m_pGeloeschteIndexeTab = nullptr;
  int32_t m_lGeloeschteIndexeTop = -1;

 private:
  void PushGeloescht(int32_t lIndex);
  void EntferneGeloescht(int32_t lIndex);
};
