#pragma once
// The object registry: the root of the maker's objects, its table indexed
// by type byte. Its constructor is the whole start-up of the object
// world: it waits for the runtime's first communication cycle, counts the
// configured objects, creates the singletons and one controller per
// configured type, and runs the seven phases of the start-up handshake
// in lockstep with the main component's first cycle hook (start n given
// here, end n given there), then starts the applications.

#include <cstdint>
#include <cstdio>

#include "GlobalSeams.h"
#include "Kel7LogicalAddress.h"
#include "ObjVerwBasisContr.h"
#include "ObjVerwObjDescSruct.h"
#include "semLib.h"

class CL_FileSysHeader;
class CL_FileSysKonfigFile;
class CL_FileSysParFile;
class CL_Kel7Name;

// The customer parameters that SavePar stores.
struct S_OBJVERW_CUSTOMER_PAR {
  uint32_t ulCount;
  const S_LogicalAddress* pstLogAddr;
};
extern const S_OBJVERW_CUSTOMER_PAR g_ParConfigDefsGHCustomerPar;

class CL_ObjVerwObjektContr : public CL_ObjVerwBasisContr {
 public:
  static constexpr int32_t kMaxTypes = 152;
  static constexpr int kPhases = 7;
  static constexpr int32_t kLogAdrQuorvane = 0x3A000000;
  // Boot states, in the order the start-up writes them.
  static constexpr uint16_t kBootStates[] = {0x0A, 0x65, 0x66, 0x3FC, 0x67, 0x0B, 0x0C, 0x0D, 0x83,
                                             0x84, 0x0E, 0x0F, 0x97, 0x10, 0x11, 0x12, 0x13, 0x14};
  // Batch start levels run during the start-up.
  static constexpr int kBatchAfterNewObject = 500003;
  static constexpr int kBatchBeforeSetParFirst = 500004;
  static constexpr int kBatchBeforeIecProgLoaded = 500002;

  // The start-up; returns when the applications have been started.
  explicit CL_ObjVerwObjektContr(int32_t lLogAdr);
  ~CL_ObjVerwObjektContr() override;

  int GibIndex(int lLogAdr) const override;
  void ShowParentChildren() override;
  using CL_ObjVerwBasisContr::ShowTab;
  virtual void ShowTab(int lLogAdr);
  void ShowActivKonfig();

  // The profile table and what reaches it; once, whoever comes first.
  static void ProfilContrErzeugen();
  void ObjekteErzeugen();
  void ZeigerTabBelegen();
  void InitConfigStruct();
  int GetHwIndex() const;
  const char* GetActualTargetName() const;
  S_OBJVERW_CONFIGABLE_OBJECT* GetConfigableObjectRefFromLogAddr(uint32_t ulLogAdr) const;
  int32_t GetActualCountByLogAddr(int32_t lLogAdr);
  int32_t RemoveObjectFromAllConfigurableObjects(int32_t lLogAdr);
  // The object a device component made for a configured type becomes the
  // type's row object (instance 0 of the component's class).
  void CreateSingleObjectWithVez2CompMgr(S_OBJVERW_CONFIGABLE_OBJECT* pIgnored, uint32_t ulTypLogAdr,
                                         uint32_t ulClassId);

  void VaterObjSetzen();
  int32_t SetParentObject(S_LogicalAddress stChild, S_LogicalAddress stParent);
  void SetChildrenObjects(CL_Kel7ParZugriffe* pObj);
  int32_t ObjNameSetzen();
  void SetzeCycleTime();

  int32_t SchreibObjTypName(int lLogAdr, const char* pcName);
  int32_t SchreibObjIdName(S_LogicalAddress stLogAdr, const char* pcName);
  int32_t SchreibParIdName(int lLogAdr, const char* pcName);
  int32_t LeseParVez(int lLogAdr, void* pBuffer) { return LesePar(lLogAdr, pBuffer); }
  int32_t SchreibParVez(int lLogAdr, void* pBuffer) { return SchreibPar(lLogAdr, pBuffer); }
  bool TestLogAdr(int lLogAdr) const;
  // The next instance address of the type; -210 past its configured count
  // or without row.
  int32_t GibTypeParAdr(int32_t lLogAdr, bool bReset);
  void SetVaterSohnDiagMsg(int lIgnored, int32_t lParentLogAdr, int32_t lSourceLogAdr, char cChar);

  // Queries by address; fixed names answer for the IEC tasks (0x8013),
  // the runtime (0x8012), the field-bus cards (0x20, 0x22, 0x65, 0x78)
  // and the Sercos slaves (type byte 0xFE).
  // The type name, or null.
  const char* LeseObjTypName(S_LogicalAddress stLogAdr) const;
  // The object name; the empty text when nothing is found.
  const char* LeseObjIdName(S_LogicalAddress stLogAdr) const;
  // The parameter name, or null.
  const char* LeseParIdName(S_LogicalAddress stLogAdr) const;
  // Into a buffer of at least 81 characters, emptied first: 0, -1 for no
  // name (or parameter 0 or all, or instance all), -2 above 80 characters.
  static int32_t SysBauGetParNameByLogAdr(S_LogicalAddress stLogAdr, char* pcName);
  // Into a buffer of lSize bytes, emptied first: 0, -1 for no name, -2
  // when the name does not fit.
  static int32_t SysBauGetObjInstanceNameByLogAdr(int32_t lLogAdr, int32_t lSize, char* pcName);
  // The configuration's connectors of the module type when there are any,
  // else the registry's count; -1 without registry.
  static int32_t SysBauGetActualCountByLogAddr(S_LogicalAddress stLogAdr);
  // At most 255 packed child addresses; the number of children or -1.
  static int32_t GetChildrenLogAdr(int32_t lLogAdr, int32_t* plChildren);
  // The parent's address; the invalid address without one.
  static S_LogicalAddress GetParentLogAdr(S_LogicalAddress stLogAdr);
  int32_t StartIECTasks();
  void WaitForSercosRunUp();

  // Configuration and parameter values from the I/O configuration; the
  // file arguments are not read (the I/O configuration is the only
  // source).
  int32_t KonfigDateiAuswerten(CL_FileSysKonfigFile* pKonfigFile);
  int32_t SetConfigObjCountCheckLogAdrGap(bool* pbGaps, int32_t lResult, S_LogicalAddress stLogAdr);
  int32_t TestMinMaxObjekte();
  int32_t ParDateiAuswerten(CL_FileSysParFile* pParFile);
  int32_t ParSetzenVez2();
  void ProcessResultSetPar(int32_t lResult, int32_t lLogAdr);
  // The record files on the card: of these only the reader's status and
  // the header's type version (2) are checked.
  // 0 for type version 2, -211 for another, -1130 without header.
  static int32_t TestKonfigVersion(const CL_FileSysHeader* pHeader);
  // 0 for type version 2, else -212.
  static int32_t TestParVersion(const CL_FileSysHeader* pHeader);
  // Checks nothing; 0.
  static int32_t TestDuplicateInt32(CL_FileSysParFile* pParFile, int32_t lLogAdr1, int32_t lValue1, const char* pcText,
                                    int32_t lLogAdr2, int32_t lValue2, int32_t lFlag);
  // Counts the configuration again (from the I/O configuration when the
  // runtime is started and configured, else after checking the file) and
  // restores the counts; true when nothing was wrong.
  bool TestKonfig(const char* pcPath);
  // True when the parameter file is readable and of type version 2.
  bool TestPar(const char* pcPath);
  // Writes the parameter values (from the I/O configuration when the
  // runtime is started and configured); -206 for a faulty file.
  int32_t ParSetzenCom(const char* pcPath);
  // Over the complete little-endian words from byte 73 on; the stream's
  // position is kept.
  static uint32_t GetCheckSum(FILE* pFile);
  // Stores the customer parameters' current values in the main
  // component's parameter store and writes its file; the store's result.
  int32_t SavePar();

  static void SetSuccessfullyLoadedBootApps(int iCount) { s_iSuccessfullyLoadedBootApps = iCount; }
  static int GetSuccessfullyLoadedBootApps() { return s_iSuccessfullyLoadedBootApps; }

  // Creates the controller (or single object) of a configured type; null
  // for a type whose class is not built yet. Replaceable by tests.
  using PFN_ERZEUGE_TYP = CL_Kel7ParZugriffe* (*)(const S_OBJVERW_CONFIGABLE_OBJECT& stRow);
  static PFN_ERZEUGE_TYP m_pfnErzeugeTyp;
  // Makes the singletons of the Sercos device model (the default record
  // of the last IEC call); null until that module is linked in.
  static void (*m_pfnErzeugeSercosObjekte)();
  // Makes the type controller of the generic Sercos drives' axes (type
  // byte 0x66), which their device component owns; null until that
  // component is linked in.
  static CL_Kel7ParZugriffe* (*m_pfnErzeugeSercDrvContr)();
  // Make and delete the drive shell's monitor with the registry; null
  // until the drive shell's module is linked in.
  static void (*m_pfnErzeugeSercosSlaveShell)();
  static void (*m_pfnLoescheSercosSlaveShell)();
  // Makes the profile table unless it exists (bMake), and gives it; null
  // when it cannot be made, without bMake when there is none, or while
  // the profiles are not linked in.
  static CL_Kel7ParZugriffe* (*m_pfnProfilContr)(bool bMake);
  // Starts the calendar from the board's clock; null without the clock.
  static void (*m_pfnKalenderStarten)();
  // The Sercos III master's rule for the cycle time, applied to the
  // configured value; null without the master.
  static int32_t (*m_pfnCorrectCycleTime)(int32_t& rlNs);
  // Whether the Sercos III bus's first run-up is still under way; null
  // without the master's application object.
  static bool (*m_pfnSercosRunUpInProgress)();
  // The controller object; null while it does not exist or is not linked
  // in.
  static CL_Kel7ParZugriffe* (*m_pfnController)();
  // Starts the boot applications the main component held back while the
  // objects they reach by address did not exist; null without that
  // component.
  static void (*m_pfnStartHeldBootprojects)();
  // Whether the board FPGA object exists: the registry's start-up then
  // starts the diagnosis task (without it the boot does); null: no such
  // object.
  static bool (*m_pfnFpgaExists)();
  // The front display's start (its key task), once, before the objects
  // and the microcontroller's timers.
  static void (*m_pfnLcdInit)();
  // The board microcontroller's step once the objects are made; null
  // without its driver.
  static void (*m_pfnPicInitAfterNewObject)();
  // Its shutdown timers set up for a controller without UPS object: 0
  // once done (or nothing to do), else tried again; null without it.
  static int (*m_pfnPicInitShutdownTimerWithoutUsv)();
  // 1 while the microcontroller runs its boot loader: the IEC tasks are
  // then not started; null without its driver.
  static int (*m_pfnPicIsBootloaderActive)();
  // Makes the IEC programs' file object with the other objects; null
  // until the file service's module is linked in.
  static void (*m_pfnErzeugeIECFile)();
  // Sets the system RAM disk up once the stored parameters have given its
  // size; null until the RAM disk's module is linked in.
  static void (*m_pfnRamDiskInit)();
  // The field bus's start-up once the objects have their stored
  // parameters (module slots, cyclic telegrams, the bus started); null
  // until the field bus's master is linked in.
  static int32_t (*m_pfnTolbusInitAfterSetParFirst)();
  // The bus terminals' firmware update, after boot status 151 (hardware
  // type 0 only; the update answers 10 on any other).
  static int32_t (*m_pfnSearchAndUpdateAllVQ5_PC)();
  // The status LED takes the system clock's rate, which the boot has set
  // by now; null until the LED's module is linked in.
  static void (*m_pfnLedSetSysClk)();
  // Set by the boot when the runtime has no main component or did not
  // finish its start: the registry then runs without the main
  // component's side.
  static bool m_bNoHandshake;
  // A started runtime with the main component to talk to.
  static bool WithRuntime();

  SEM_ID m_pSemParZugriff = nullptr;
  CL_Kel7Name* m_pSlaveName = nullptr;
  S_OBJVERW_ALL_CONFIGABLE_OBJECTS* m_pAllConfigableObjects = nullptr;
  SEM_ID m_pSemErsterZyklus = nullptr;
  SEM_ID m_pSemPhaseStart[kPhases] = {};
  SEM_ID m_pSemPhaseEnde[kPhases] = {};

  static int32_t s_lSercosCycleTime;
  static int32_t s_lSercosCycleTimeNs;
  static int s_iSuccessfullyLoadedBootApps;

 private:
  S_OBJVERW_TARGET_CONFIGABLE_OBJECTS* Target() const;
  // Every row's object, in row order.
  template <class F>
  void ForEachRowObject(F f) const;
  void RunPhase(int lPhase, void (CL_ObjVerwObjektContr::*pfnShare)());
  // A phase whose share is one life-cycle step on every row object.
  void RunRowPhase(int lPhase, bool CL_Kel7ParZugriffe::*pbDone, int32_t (CL_Kel7ParZugriffe::*pfnStep)());
  void ParDateiAuswertenShare();
  void Boot(uint16_t uwState);
  bool RuntimeReady() const;
  bool FullBoot() const;
  // The entry at an address, resolved through its type controller.
  CL_Kel7ParZugriffe* ObjektVonLogAdr(int32_t lLogAdr);

  uint32_t m_ulGibTypeParAdrCount = 1;
  // The main component plays its side of the handshake only when the
  // runtime was started.
  bool m_bHandshake = false;
};

extern CL_ObjVerwObjektContr* g_pObjVerwObjektContr;

// The registry's queries as the IEC system library and the web data call
// them; each answers "nothing" while the registry does not exist.
S_LogicalAddress GetParLogAdrByNameIec(const char* pcName);
S_LogicalAddress GetObjInstanceLogAdrByNameIec(const char* pcName);
int32_t GetParNameByLogAdrIec(S_LogicalAddress stLogAdr, char* pcName);
// The caller's array holds 255 entries; no more are written.
int32_t GetChildrenLogAdrIec(S_LogicalAddress stLogAdr, S_LogicalAddress* pstChildren);
S_LogicalAddress GetParentLogAdrIec(S_LogicalAddress stLogAdr);
int32_t GetActualCountByLogAddrIec(S_LogicalAddress stLogAdr);

extern "C" {
// Shell: each prints "No g_pObjVerwObjektContr!" without registry.
int ShowActivConfig(void);
int ShowTab(int lLogAdr, int lFlag);
int ShowParTab(int lLogAdr, int lMode);
int ShowPar(int lLogAdr);
int ShowParent(int lLogAdr);
int ObjVerwDebugObjNameSetzen(void);
}
