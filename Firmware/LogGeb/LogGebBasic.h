#pragma once
// The base of every object that follows a master encoder: the master's
// 24.8 increment word it reads each cycle, the master's name as a
// read-only parameter, the master axis's drive and the master's delay
// source. The coupling is chosen by the type byte of the master's
// address; a master that is not found leaves the old coupling in place.

#include <cstdint>

#include "EncSource.h"
#include "Kel7ObjMitPar.h"

class CL_Axis;
class CL_DriveOrim;
class CL_Kel7StringPar;

// What a master axis gives the encoders that follow it.
struct S_LogGebAxisMaster {
  int32_t* plWord;        // its 24.8 reference velocity word
  CL_DriveOrim* pDrive;   // its drive
  // The drive as delay source and its shaft delay, taken where the drive's
  // class is known: the encoders' own module reads no member of it.
  CL_EncSource* pEncSource;
  const double* pdShaftDelay;
  const char* pcName;     // its object name
};

class CL_LogGebBasic : public CL_Kel7ObjMitPar, public CL_EncSource {
 public:
  CL_LogGebBasic(int32_t lLogAdr, int32_t lMaxParAnzahl, unsigned ulNameSize, int32_t lNameParAdr,
                 const char* pcAccess, const char* pcName, CL_ObjVerwIdContr* pContr);
  CL_LogGebBasic(S_LogicalAddress stLogAdr, int32_t lMaxParAnzahl, unsigned ulNameSize, int32_t lNameParAdr,
                 const char* pcAccess, const char* pcName);
  ~CL_LogGebBasic() override;
  CL_LogGebBasic(const CL_LogGebBasic&) = delete;
  CL_LogGebBasic& operator=(const CL_LogGebBasic&) = delete;

  // SetMasterEncoder2 with mode 3.
  virtual int32_t SetMasterEncoder(int32_t lMasterAdr);
  // 0 coupled; -2 master not found (nothing changed but the drive
  // pointer); -3 an axis master with a mode other than 3 or 5 (nothing
  // changed but the drive pointer).
  virtual int32_t SetMasterEncoder2(int32_t lMasterAdr, int32_t lMode);
  virtual void SetDelays(double dSamplingDelayMs, double dShaftDelayMs);
  // A constant of the cycle time; the master's source is not asked.
  double GetPosDelayMS() override;

  // The pointer changes under the task lock: the real-time cycle reads
  // either the old or the new word, never a torn one.
  void PutMasterAdr(int32_t* plWord);
  void DisconnectAttachedMaster();
  void ConnectAttachedMaster();

  // The axis at a packed address with its drive and word; false when
  // there is none or it has no drive or word. Linked by the Sercos
  // device registry's side of the encoders.
  static bool (*m_pfnFindAxisMaster)(int32_t lLogAdr, S_LogGebAxisMaster* pMaster);
  // The 24.8 increment word and name of the incremental input at a packed
  // address; false when there is none. Linked by the incremental inputs.
  static bool (*m_pfnFindIncIn)(int32_t lLogAdr, int32_t** pplWord, const char** ppcName);
  // The same for a physical encoder; linked by the physical encoders.
  static bool (*m_pfnFindPhyGeb)(int32_t lLogAdr, int32_t** pplWord, const char** ppcName);
  // The same for a multi-input sum encoder; linked by its controller.
  static bool (*m_pfnFindSumMEnc)(int32_t lLogAdr, int32_t** pplWord, const char** ppcName);
  // The velocity word and name of the controller's encoder data
  // subscriber at a packed address; false when there is none. Linked by
  // the controller synchronisation.
  static bool (*m_pfnFindSyncDataIn)(int32_t lLogAdr, int32_t** pplWord, const char** ppcName);
  // The 24.8 reference velocity word of an axis; linked by the axes.
  static int32_t* (*m_pfnAxisVelocityRef)(CL_Axis* pAxis);

  CL_DriveOrim* m_pMasterDrive = nullptr;
  const double* m_pdMasterShaftDelay = nullptr;  // the master drive's shaft delay
  int32_t* m_plMasterVelocity;
  int32_t* m_plAttachedMasterVelocity;
  bool m_bMasterConnected = true;
  int32_t m_lNoMasterVelocity = 0;
  CL_Kel7StringPar* m_pMasterNamePar = nullptr;
  CL_EncSource* m_pMasterEncSource;
  CL_EncSource m_sNoMasterEncSource;

 private:
  void NeuNamePar(unsigned ulNameSize, int32_t lNameParAdr, const char* pcAccess, const char* pcName);
  void SetMasterName(const char* pcName);
  char* m_pcMasterName = nullptr;
  unsigned m_ulMasterNameSize = 0;
};
