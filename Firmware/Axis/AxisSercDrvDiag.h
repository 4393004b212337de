#pragma once
// The diagnosis of a generic Sercos drive's axis. A drive of another
// maker has no table of its own bits, so its task reports whole words:
// a message when the class word (S-0-0011, S-0-0012, class 3) gains a
// bit, and another when the manufacturer's detail word (S-0-0129,
// S-0-0181, S-0-0182) does, each with the word as text.

#include <cstdint>

#include "SercosDiag.h"

class CL_Axis;
class CL_DriveSercDrv;

class CL_AxisSercDrvDiag : public CL_SercosDiag {
 public:
  static constexpr int kExtTextSize = 15;
  static constexpr uint16_t kIdnUserClass1 = 129;
  static constexpr uint16_t kIdnUserClass2 = 181;
  static constexpr uint16_t kIdnUserClass3 = 182;

  CL_AxisSercDrvDiag(int lLogAdr, CL_Kel7ObjMitPar* pOwner, bool bSetDiagInfo, int lClassMin, int lClassMax,
                     int lClassInit, int lClassAdr, const char* pcClassAccess, const char* pcClassName, int lCodeMin,
                     int lCodeMax, int lCodeInit, int lCodeAdr, const char* pcCodeAccess, const char* pcCodeName,
                     int lMsgLen, int lMsgAdr, const char* pcMsgAccess, const char* pcMsgName, const char* pcMsgInit,
                     int lExtLen, int lExtAdr, const char* pcExtAccess, const char* pcExtName, const char* pcExtInit,
                     int lSourceAdr, const char* pcSourceAccess, const char* pcSourceName, int lFilterMask,
                     CL_Axis* pAxis, CL_DriveSercDrv* pDrive);

  void Run() override;
  void ResetDiagCallback() override;
  // The manufacturer's detail word of a class word with its bit 15 set,
  // read in phase 4 from a connected drive; 0 otherwise or when the read
  // fails.
  uint32_t GetUserClass(unsigned int uiClass, unsigned short uwIdn);
  // Reports one class: code lCode when the class word gains a bit, then
  // lDetailCode when the detail word does; stores what it compared.
  void CheckNewZK(unsigned int uiClass, unsigned int uiUserClass, unsigned int* puiClass, unsigned int* puiUserClass,
                  int lCode, int lDetailCode);

  CL_Axis* m_pAxis;
  CL_DriveSercDrv* m_pDrive;
  unsigned int m_uiUserClass1 = 0;
  unsigned int m_uiUserClass2 = 0;
  unsigned int m_uiUserClass3 = 0;

 private:
  void Report(int lCode, unsigned int uiWord);
  void AcknowledgeWords();
};
