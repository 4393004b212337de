#pragma once
// The diagnosis an object shows in its own parameters: DiagClass,
// DiagCode, DiagMsg, DiagExtMsg and DiagSource hold the most severe
// message of class 2 to 4 that concerns the object since the last
// acknowledgement. Every properties object is registered with the
// register, through which the diagnosis task reaches it.

#include <cstdint>

#include "DiagMessage.h"
#include "Kel7LogicalAddress.h"
#include "RWCollectable.h"

class CL_ErrorController;
class CL_Kel7Int32Par;
class CL_Kel7LogicalAddressPar;
class CL_Kel7ObjMitPar;
class CL_Kel7StringPar;

class CL_DiagProperties : public RWCollectable {
 public:
  static constexpr RWClassID kClassId = 202;

  // Default object: no address, no parameters, SetDiag-Info set.
  CL_DiagProperties();
  CL_DiagProperties(int lLogAdr, CL_Kel7ObjMitPar* pOwner, bool bSetDiagInfo,
                    int lClassMin, int lClassMax, int lClassInit, int lClassAdr, const char* pcClassAccess,
                    const char* pcClassName,
                    int lCodeMin, int lCodeMax, int lCodeInit, int lCodeAdr, const char* pcCodeAccess,
                    const char* pcCodeName,
                    int lMsgLen, int lMsgAdr, const char* pcMsgAccess, const char* pcMsgName, const char* pcMsgInit,
                    int lExtLen, int lExtAdr, const char* pcExtAccess, const char* pcExtName, const char* pcExtInit,
                    int lSourceAdr, const char* pcSourceAccess, const char* pcSourceName, int lFilterMask);
  ~CL_DiagProperties() override;
  CL_DiagProperties(const CL_DiagProperties&) = delete;
  CL_DiagProperties& operator=(const CL_DiagProperties&) = delete;

  RWCollectable* newSpecies() const override;
  // A new object with the same field values (its parameters are not
  // copied: they belong to the owner's table).
  RWCollectable* copy() const override;
  RWClassID isA() const override { return kClassId; }
  // 0 for null, foreign or equal; flagged objects first, then by packed
  // address ascending.
  int compareTo(const RWCollectable* pOther) const override;
  bool isEqual(const RWCollectable* pOther) const override { return pOther == this; }
  unsigned hash() const override { return static_cast<unsigned>(m_lLogAdr); }

  virtual void SetDiag(S_DiagMessage* pMsg);
  virtual void SetDiag(S_DiagMessage* pMsg, int lMask);
  virtual void ResetDiag();
  // Called on every object after all were reset; for derived classes.
  virtual void ResetDiagEnd();

  // Only for the own address: DiagExtMsg empty, DiagMsg the code-0 text.
  void ResetParInit(int lLogAdr);
  // False (and a report) when a text or code parameter address of this
  // object coincides with one of the other's, or for the object itself.
  bool CheckParLogAdr(const RWCollectable* pOther) const;
  void ShowProperties() const;

  int32_t GetLogAdr() const { return m_lLogAdr; }
  bool GetSetDiagInfo() const { return m_bSetDiagInfo; }
  int32_t GetFilterMask() const { return m_lFilterMask; }
  // 0 without the parameter.
  int32_t GetDiagCode() const;
  int32_t GetDiagClass() const;
  const char* GetDiagMsg() const { return m_pcDiagMsg != nullptr ? m_pcDiagMsg : ""; }
  const char* GetDiagExtMsg() const { return m_pcDiagExtMsg != nullptr ? m_pcDiagExtMsg : ""; }
  S_LogicalAddress GetDiagSource() const;

  // Shared by all properties: bit 0 reports their faults as 307.
  static CL_ErrorController* m_spErrorController;

 // Enters the creator of class id 202 into the factory (once).
  static void RegisterCreator();

 private:
  bool ValidateDiagParameter(int lCodeAdr, int lMsgAdr, int lExtAdr);
  void WriteText(CL_Kel7StringPar* pPar, const char* pcText);
  static int CompareLogAdr(int32_t lOwn, int32_t lOther);

  char* m_pcDiagMsg = nullptr;
  char* m_pcDiagExtMsg = nullptr;
  int32_t m_lLogAdr = 0;
  S_LogicalAddress m_stLogAdr = cstLogicalAddressInvalid;
  CL_Kel7StringPar* m_pDiagMsg = nullptr;
  CL_Kel7Int32Par* m_pDiagClass = nullptr;
  CL_Kel7Int32Par* m_pDiagCode = nullptr;
  CL_Kel7StringPar* m_pDiagExtMsg = nullptr;
  CL_Kel7LogicalAddressPar* m_pDiagSource = nullptr;
  int32_t m_lFilterMask = 0;
  bool m_bSetDiagInfo = true;
};
