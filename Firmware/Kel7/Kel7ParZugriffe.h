#pragma once
// An object with parent, children, parameter access and the life-cycle
// and cycle operations the registry and the real-time cycle call.

#include <cstdint>
#include <vector>

#include "Kel7Identifizierbar.h"

class CL_Kel7Par;

class CL_Kel7ParZugriffe : public CL_Kel7Identifizierbar {
 public:
  CL_Kel7ParZugriffe(S_LogicalAddress stLogAdr, S_LogicalAddress stLogAdrBaseType);
  explicit CL_Kel7ParZugriffe(S_LogicalAddress stLogAdr);
  explicit CL_Kel7ParZugriffe(int32_t lLogAdr);
  ~CL_Kel7ParZugriffe() override;

  virtual int32_t SchreibPar(int lPar, void* pBuffer) = 0;
  virtual int32_t LesePar(int lPar, void* pBuffer) = 0;
  virtual int32_t SchreibParCom(int lPar, void* pBuffer, int* plSize) = 0;
  virtual int32_t LeseParCom(int lPar, void* pBuffer, int* plSize) = 0;
  virtual void* ErmittleParAdr(int lPar) const = 0;
  virtual int32_t ErmittleParTypCode(int lPar) const = 0;
  virtual Kel7ParMethode ErmittleSchreibParMethAdr(int lPar) const = 0;
  virtual Kel7ParMethode ErmittleLeseParMethAdr(int lPar) const = 0;
  virtual CL_Kel7Par* ErmittleParInstanz(int lPar) const = 0;
  virtual CL_Kel7AnyObjekt* ErmittleLeseMethInstanz(int lPar) const = 0;
  virtual CL_Kel7AnyObjekt* ErmittleSchreibMethInstanz(int lPar) const = 0;
  virtual int32_t ErmittleBitnummer(int lPar) const;
  // An object has no sub-objects; type controllers and the registry do.
  virtual CL_Kel7ParZugriffe* ErmittleInstanzVonLogAdr(int lLogAdr);
  virtual int32_t InitAfterNewObject();
  virtual int32_t InitAfterSetFatherObject();
  virtual int32_t InitAfterSetParFirst();
  virtual int32_t InitAfterSetPar();
  virtual int32_t InitAfterIecProgLoaded();
  virtual void ShowTab();
  virtual void ShowParTab(int lId1, int lId2);
  virtual void Cycle();
  virtual void RTDataReadCycle();
  virtual void RTDataWriteCycle();
  virtual void IOMInCycle();
  virtual void ShowParentChildren();
  // Passes the code on to the children while enabled.
  virtual void SetDiagCodeToChildren(int lDiagCode);

  void SetObjParent(CL_Kel7ParZugriffe* pParent);
  // Adds a child; one already in the set stays once.
  void SetObjChildren(CL_Kel7ParZugriffe* pChild);
  int32_t GetObjChildrenCount() const;
  // Writes at most 255 packed addresses and returns the number of
  // children; -1 without a child set.
  int32_t GetObjChildrenLogAddr(int* plLogAdr) const;
  int32_t GetObjChildrenLogAddr(S_LogicalAddress* pstLogAdr) const;
  // 0; -1 (nothing written) without a child set or when the array of
  // ulSizeBytes bytes holds fewer pointers than there are children.
  int32_t GetObjChildrenRef(CL_Kel7ParZugriffe** ppChildren, unsigned int ulSizeBytes) const;
  CL_Kel7ParZugriffe* GetObjParent() const { return m_pkel7parzugrParent; }

  static constexpr int kMaxChildrenLogAddr = 255;

  CL_Kel7ParZugriffe* m_pkel7parzugrParent = nullptr;
  std::vector<CL_Kel7ParZugriffe*>* m_prwsetChildren;
  bool m_bEnableSetDiagCodeToChildren = false;
  bool m_bInitAfterNewObjectDone = false;
  bool m_bInitAfterSetFatherObjectDone = false;
  bool m_bInitAfterSetParFirstDone = false;
  bool m_bInitAfterSetParDone = false;
  bool m_bInitAfterIecProgLoadedDone = false;
};
