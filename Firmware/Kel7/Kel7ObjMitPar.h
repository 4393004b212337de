#pragma once
// An object with a table of parameters: numbers 1 to m_lMaxParAnzahl,
// each with a variable address, read and write methods, the instances
// they are called on and the parameter object. Operations taking an int
// use only its low 16 bits as the number, so a packed address passes
// unchanged.

#include <cstdint>

#include "GlobalSeams.h"
#include "Kel7ParZugriffe.h"

class CL_ObjVerwIdContr;
class CL_ObjVerwParNameContr;
struct tagIoConfigConnector;

class CL_Kel7ObjMitPar : public CL_Kel7ParZugriffe {
 public:
  CL_Kel7ObjMitPar(int32_t lLogAdr, int32_t lMaxParAnzahl, CL_ObjVerwIdContr* pObjVerwIdContr);
  CL_Kel7ObjMitPar(S_LogicalAddress stLogAdr, int32_t lMaxParAnzahl);
  CL_Kel7ObjMitPar(S_LogicalAddress stLogAdr, S_LogicalAddress stLogAdrBaseType, int32_t lMaxParAnzahl);
  ~CL_Kel7ObjMitPar() override;

  // A parameter number in range names a parameter (-220 without a name
  // table), else an instance byte names the object, else the type (-203
  // above 9 characters).
  int32_t SchreibName(int lLogAdr, const char* pcName) override;
  int32_t SchreibName(const char* pcName);
  void ShowProperties(int lLogAdr) override;
  const char* LeseName(S_LogicalAddress stLogAdr) const override;
  using CL_Kel7Identifizierbar::LeseName;
  S_LogicalAddress GetParLogAdrByName(const char* pcName) override;

  int32_t SchreibPar(int lPar, void* pBuffer) override;
  int32_t LesePar(int lPar, void* pBuffer) override;
  // Sized write: -105 without parameter object or size, -104 when the
  // size is not the parameter's.
  int32_t SchreibParCom(int lPar, void* pBuffer, int* plSize) override;
  // Sized read: the size becomes the parameter's when the buffer holds
  // it; a smaller buffer gets the first bytes and -1300.
  int32_t LeseParCom(int lPar, void* pBuffer, int* plSize) override;
  void* ErmittleParAdr(int lPar) const override;
  int32_t ErmittleParTypCode(int lPar) const override;
  Kel7ParMethode ErmittleSchreibParMethAdr(int lPar) const override;
  Kel7ParMethode ErmittleLeseParMethAdr(int lPar) const override;
  CL_Kel7Par* ErmittleParInstanz(int lPar) const override;
  CL_Kel7AnyObjekt* ErmittleLeseMethInstanz(int lPar) const override;
  CL_Kel7AnyObjekt* ErmittleSchreibMethInstanz(int lPar) const override;
  int32_t ErmittleBitnummer(int lPar) const override;
  void ShowParTab(int lId1, int lId2) override;

  virtual int32_t SchreibPar(S_LogicalAddress stLogAdr, void* pBuffer);
  // Partial read of ulBitLen bits from bit ulBitOffset: whole bytes from
  // the byte of the offset; -104 when they lie beyond the value.
  virtual int32_t LesePar(int lPar, void* pBuffer, unsigned long ulBitLen, unsigned long ulBitOffset);
  virtual int32_t LesePar(S_LogicalAddress stLogAdr, void* pBuffer, unsigned long ulBitLen,
                          unsigned long ulBitOffset);
  virtual void Show();
  // A derived class creates its parameters here.
  virtual void RegisterBaseParameter();

  int32_t LesePar(S_LogicalAddress stLogAdr, void* pBuffer);
  int32_t SchreibParCom(S_LogicalAddress stLogAdr, void* pBuffer, int* plSize);
  CL_Kel7Par* ErmittleParInstanz(S_LogicalAddress stLogAdr) const;

  // One slot of one table: 0, or -102 outside 1 to m_lMaxParAnzahl.
  int32_t SetzeParAdr(int lPar, void* pParAdr);
  int32_t SetzeLeseParMethAdr(int lPar, Kel7ParMethode pfn);
  int32_t SetzeSchreibParMethAdr(int lPar, Kel7ParMethode pfn);
  int32_t SetzeInstanzPar(int lPar, CL_Kel7Par* pPar);
  int32_t SetzeLeseMethInstanz(int lPar, CL_Kel7AnyObjekt* pInst);
  int32_t SetzeSchreibMethInstanz(int lPar, CL_Kel7AnyObjekt* pInst);
  // Parameter object and both instances.
  int32_t SetzeInstanz(int lPar, CL_Kel7Par* pPar);
  // A whole table to one value.
  int32_t InitParAdr(void* pParAdr);
  int32_t InitLeseParMethAdr(Kel7ParMethode pfn);
  int32_t InitSchreibParMethAdr(Kel7ParMethode pfn);
  int32_t InitInstanz(CL_Kel7Par* pPar);
  int32_t InitLeseMethInstanz(CL_Kel7AnyObjekt* pInst);
  int32_t InitSchreibMethInstanz(CL_Kel7AnyObjekt* pInst);

  // The four forms of the dispatch: method and instance of the slot,
  // -101 when either is missing, else the method's own result.
  int32_t MethodenAufruf(int lPar, void* pBuffer, Kel7ParMethode* pMethTab, CL_Kel7AnyObjekt** pInstTab);
  int32_t MethodenAufruf(S_LogicalAddress stLogAdr, void* pBuffer, Kel7ParMethode* pMethTab,
                         CL_Kel7AnyObjekt** pInstTab);
  int32_t MethodenAufruf(int lPar, void* pBuffer, unsigned long ulBitLen, unsigned long ulBitOffset,
                         Kel7ParMethode* pMethTab, CL_Kel7AnyObjekt** pInstTab);
  int32_t MethodenAufruf(S_LogicalAddress stLogAdr, void* pBuffer, unsigned long ulBitLen,
                         unsigned long ulBitOffset, Kel7ParMethode* pMethTab, CL_Kel7AnyObjekt** pInstTab);

  // With 0 the parameters register under the own type byte; else under
  // the argument's, m_lLogAdr restored afterwards.
  int32_t RegisterParameter(int lLogAdr);
  // Takes the connector; its logical-address parameter becomes the
  // object's address source.
  void SetConnectorWithParRef(tagIoConfigConnector* pConnector);
  // Attaches the type's parameter-name table.
  void SetNameContr(CL_ObjVerwIdContr* pObjVerwIdContr);

  int32_t GibParAnzahl() const { return m_lMaxParAnzahl; }
  CL_ObjVerwParNameContr* GetNameContr() const { return m_pObjVerwParNameContr; }
  const char* GibTypName() const;

  // The I/O manager's value of a connector's parameter, set once the
  // runtime adapter exists; null answers "none".
  static void* (*m_pfnIoMgrConfigGetParameterValue)(tagIoConfigConnector* pConnector, uint32_t ulParameterId);
  // The type controller's GetObjVerwParNameContrRef, set by the type
  // controllers once one exists; null answers "none".
  static CL_ObjVerwParNameContr* (*m_pfnGetObjVerwParNameContrRef)(CL_ObjVerwIdContr* pContr, int32_t lLogAdr);

  static constexpr uint32_t kParIdLogicalAddress = 0x10000003;

  tagIoConfigConnector* m_pIoDrvConnector = nullptr;
  tagIoConfigConnector* m_pConnector = nullptr;
  int32_t m_lMaxParAnzahl;
  void** m_pParAdrTab = nullptr;
  Kel7ParMethode* m_pLeseParMethAdrTab = nullptr;
  Kel7ParMethode* m_pSchreibParMethAdrTab = nullptr;
  CL_Kel7Par** m_pInstanzTab = nullptr;
  CL_Kel7AnyObjekt** m_pLeseMethInstanzTab = nullptr;
  CL_Kel7AnyObjekt** m_pSchreibMethInstanzTab = nullptr;
  CL_Kel7Name* m_pKel7TypName = nullptr;
  CL_ObjVerwParNameContr* m_pObjVerwParNameContr = nullptr;
  CL_ObjVerwIdContr* m_pObjVerwIdContr = nullptr;
  bool m_bShowParTabOff = false;
  bool m_bShowPropertiesOff = false;

  // Keeps a parameter object the object made for itself: it is deleted
  // with the object, after the derived classes' destructors. A null one
  // (no memory) suspends the calling task.
  void Neu(CL_Kel7Par* pPar);
  int32_t GibEigeneParAnzahl() const { return m_lEigenePar; }

 private:
  CL_Kel7Par** m_apEigenePar = nullptr;
  int32_t m_lEigenePar = 0;
  int32_t m_lEigeneParMax = 0;

  void AllocTables(CL_ObjVerwIdContr* pObjVerwIdContr);
  // The table index of a number, -1 outside 1 to m_lMaxParAnzahl.
  int Slot(uint32_t ulPar) const;
  int32_t TeilLesen(int iSlot, void* pBuffer, unsigned long ulBitLen, unsigned long ulBitOffset,
                    Kel7ParMethode* pMethTab, CL_Kel7AnyObjekt** pInstTab);
  int32_t Aufruf(int iSlot, void* pBuffer, Kel7ParMethode* pMethTab, CL_Kel7AnyObjekt** pInstTab);
  void ShowParameter(int32_t lLogAdr);
};

// Parameter number of an int argument: its low 16 bits.
inline uint32_t Kel7ParNummer(int lPar) { return static_cast<uint32_t>(lPar) & 0xFFFF; }
