#pragma once
// A parameter: one value of an owning object, readable and, where its
// access code allows, writable by logical address. A typed parameter's
// constructor registers it in the owner's tables.
//
// Access codes: A read-only, E writable; second letter D or K (variable
// and optional read method), F or S (read method only, required; "AS"
// not traceable), for E also F or R (as D) and S (write method
// required).

#include <cstdint>

#include "GlobalSeams.h"
#include "Kel7AnyObjekt.h"
#include "Kel7LogicalAddress.h"

class CL_Kel7ObjMitPar;
class CL_ErrorController;

enum : int32_t {
  KEL7PAR_TYP_INT32 = 0,
  KEL7PAR_TYP_FLOAT = 1,
  KEL7PAR_TYP_DFLOAT = 2,
  KEL7PAR_TYP_BOOL = 3,
  KEL7PAR_TYP_STRING = 4,
  KEL7PAR_TYP_INT16 = 5,
  KEL7PAR_TYP_UINT16 = 6,
  KEL7PAR_TYP_INT8 = 7,
  KEL7PAR_TYP_UINT8 = 8,
  KEL7PAR_TYP_LOGICAL_ADDRESS = 9,
};

// Debug log place of the parameters.
constexpr int kKel7ParDebugComponent = 25;

class CL_Kel7Par : public CL_Kel7AnyObjekt {
 public:
  ~CL_Kel7Par() override;

  virtual int32_t GibTypCode() const = 0;
  virtual void* GibParAdr() const = 0;
  virtual int32_t GibGroesse() const = 0;
  virtual int32_t GibBitnummer() const;
  virtual int32_t LesePar(void* pBuffer) = 0;
  virtual int32_t SchreibPar(void* pBuffer) = 0;
  // -106: the parameter has no bit number.
  virtual int32_t SetBitnummer(int lBitnummer);
  virtual void SetParAdr(void* pParAdr) = 0;
  virtual const char* GetAccessType() const;
  // False only for "AS".
  virtual bool IsTraceable() const;
  virtual void ShowProperties();

  // Enters the parameter into its owner's tables as its access code says,
  // then forms its full address and saves its name. Failures are reported
  // and leave what the table of failures says.
  void RegisterParameter(int32_t lLogAdr, const char* pcAccess, const char* pcName, CL_Kel7ObjMitPar* pOwner,
                         Kel7ParMethode pfnLese, Kel7ParMethode pfnSchreib, bool bNoLeseMeth, bool bNoSchreibMeth,
                         CL_Kel7AnyObjekt* pLeseInst, CL_Kel7AnyObjekt* pSchreibInst);
  // The owner's address with its instance byte put into lLogAdr; 0 after
  // a report when none can be formed.
  int32_t ConstructLogAdr(int32_t lLogAdr, CL_Kel7ObjMitPar* pOwner);
  // True for a code of exactly two characters.
  bool ValidateAccess(const char* pcAccess, CL_Kel7ObjMitPar* pOwner, int32_t lLogAdr);
  void SaveParName(int32_t lLogAdr, const char* pcName, CL_Kel7ObjMitPar* pOwner);

  int32_t GibLogAdr() const { return m_lLogAdr; }

  static CL_ErrorController* GetErrorControllerRef() { return m_spErrorController; }
  // Reports a registration error as error bit 0 of the shared error
  // controller from the source address; nothing while it does not exist.
  static void Report(int32_t lSource, const char* pcFormat, ...) __attribute__((format(printf, 2, 3)));

  // Made by the first parameter constructed once the error controllers'
  // module has linked itself in (m_spfnNewErrorController).
  static CL_ErrorController* m_spErrorController;
  // Set by the error controllers' module: makes the shared controller,
  // and reports one text through it.
  using PFN_NEW_ERROR_CONTROLLER = CL_ErrorController* (*)();
  using PFN_REPORT = void (*)(CL_ErrorController* pController, int32_t lSource, const char* pcText);
  static PFN_NEW_ERROR_CONTROLLER m_spfnNewErrorController;
  static PFN_REPORT m_spfnReport;

 protected:
  CL_Kel7Par();
  // For typed constructors: a method not given becomes the parameter's
  // own LesePar or SchreibPar with its flag set, an instance not given
  // the parameter itself.
  void Registriere(int32_t lLogAdr, const char* pcAccess, const char* pcName, CL_Kel7ObjMitPar* pOwner,
                   Kel7ParMethode pfnLese, Kel7ParMethode pfnSchreib, CL_Kel7AnyObjekt* pLeseInst,
                   CL_Kel7AnyObjekt* pSchreibInst);
  // The head of every typed dump: an empty line, the class line, the
  // base block.
  void ShowKopf(const char* pcKlasse);

 private:
  int32_t m_lLogAdr = 0;
  char m_acAccessCode[3] = {0, 0, 0};
};

extern "C" {
// Shell: the global debug switch and the parameters' debug level.
int Kel7ParameterDebugOff(void);
int Kel7ParameterDebugLowOn(void);
// Shell: heap state around two allocations of 100 bytes.
int testnewdelete(void);
}
