#pragma once
// The controller's one profile table: it owns every loaded cam profile,
// hands out a profile id for each, and is the only way in which profiles
// are loaded, evaluated, changed and deleted. An id carries the table
// index and a check value, so that the id of a deleted profile is known
// as stale after its entry has been reused. Every access runs through a
// small state machine per entry: a profile is never deleted while it is
// evaluated or changed, and an evaluation never waits (the real-time task
// takes the task lock for two short moments per evaluation).

#include <cstddef>
#include <cstdint>

#include "Addr32.h"
#include "GlobalSeams.h"
#include "Kel7ObjMitPar.h"
#include "Profil.h"
#include "semLib.h"

class CL_Kel7Par;

enum E_PROFILE_STATE : int32_t {
  PROFILE_STATE_FREE = 0,
  PROFILE_STATE_RESERVED = 1,
  PROFILE_STATE_READY = 2,
  PROFILE_STATE_COMPUTING = 3,
  PROFILE_STATE_ACCESSED = 4,
  PROFILE_STATE_COMPUTING_ACCESSED = 5,
  PROFILE_STATE_DELETING = 6,
};

enum E_PROFILE_EVENT : int32_t {
  PROFILE_EVENT_NONE = 0,
  PROFILE_EVENT_RESERVE = 1,
  PROFILE_EVENT_LOADED = 2,
  PROFILE_EVENT_DELETE = 3,
  PROFILE_EVENT_DELETE_ABORT = 4,
  PROFILE_EVENT_DELETED = 5,
  PROFILE_EVENT_COMPUTE_BEGIN = 6,
  PROFILE_EVENT_COMPUTE_END = 7,
  PROFILE_EVENT_ACCESS_BEGIN = 8,
  PROFILE_EVENT_ACCESS_END = 9,
};

// Answers of the state machine; the operations translate them.
constexpr int32_t PROFILE_REFUSED_STATE = -100;      // wrong state for evaluation or access
constexpr int32_t PROFILE_REFUSED_IN_USE = -200;     // not ready for deletion
constexpr int32_t PROFILE_REFUSED_ID = -300;         // id 0, index outside the table, id mismatch
constexpr int32_t PROFILE_REFUSED_NO_OBJECT = -400;  // the entry holds no object

// Codes of the profile operations.
constexpr int32_t ERR_PROFIL_NO_SUCH_ID = -1;
constexpr int32_t ERR_PROFIL_TABLE_FULL = -2;
constexpr int32_t ERR_PROFIL_OUT_OF_RANGE = -2;
constexpr int32_t ERR_PROFIL_NO_TABLE = -90;

// One table entry: four 32-bit words.
struct S_PROFILE_ELEMENT {
  Ptr32<CL_Profil> lProfileInstance;  // null when the entry is free
  int32_t lCurrentState;
  int32_t lCheckValue;  // 1 to 4094 while the entry is filled
  int32_t lProfileID;   // 0 when the entry is free
};
static_assert(sizeof(S_PROFILE_ELEMENT) == 16, "a profile element is four 32-bit words");
static_assert(offsetof(S_PROFILE_ELEMENT, lProfileID) == 12, "profile element order");

class CL_ProfilContr : public CL_Kel7ObjMitPar {
 public:
  static constexpr int32_t kLogAdr = 0x10010000;
  static constexpr int32_t kTypLogAdr = 0x10000000;
  static constexpr int32_t m_lMaxNumberOfProfiles = 4000;
  static constexpr int32_t kMaxCheckValue = 4094;
  static constexpr int32_t kSegmentOnlyBit = 0x1000;
  static constexpr int32_t kParAnzahl = 503;  // numbers 0 to 502

  // Sets g_pProfilContr; allocates the table and the stack, registers the
  // read-only parameters and creates the container semaphore.
  CL_ProfilContr();
  // Deletes the semaphore, the table and the stack, no profile objects.
  ~CL_ProfilContr() override;

  // Entry management.
  int32_t ReserveProfileElement(int32_t* plIndex);
  int32_t ReleaseProfileElement(int32_t lIndex);
  int32_t AddObjekt(CL_Profil* pProfil, bool bSegmentOnly);
  int32_t DelObjekt(int32_t lProfileID);
  int32_t ResetTab();
  int32_t SetProfileState(E_PROFILE_EVENT eEvent, int32_t lProfileID, CL_Profil** ppProfil);
  static int32_t ProfilGetIndex(int32_t lProfileID);

  // Profile operations.
  int32_t ProfilLoad(char* pcName, bool bSegmentOnly);
  int32_t ProfilLoadIEC(char* pcName);
  int32_t ProfilDelete(int32_t lProfileID);
  int32_t ProfilDeleteIEC(int32_t lProfileID);
  int32_t ProfilDelete_WithoutSegTest(int32_t lProfileID);
  void ProfilDeleteAllData();
  int32_t ProfilCompute(int32_t lProfileID, double dX, double dX0, double dY0, double dXScale, double dYScale,
                        double* pdY);
  int32_t ProfilSetKoeff(int32_t lProfileID, double d0, double d1, double d2, double d3, double d4);
  int32_t ProfilSetParam(int32_t lProfileID, int32_t lMirror, int32_t lParamCode, double* pd1, double* pd2,
                         double* pd3, double* pd4, double* pd5, double* pd6, double* pd7);
  int32_t ProfilSetC(int32_t lProfileID, double dC);
  int32_t ProfilSetLambda(int32_t lProfileID, double dLambda);
  int32_t SetMembers(int32_t lProfileID, int32_t lN, double* pdX, double* pdA, double* pdB, double* pdC,
                     double* pdD);
  // Segmented profiles: the loads answer the new id or the refusal, and
  // a refused load leaves neither the object nor a member in the table.
  int32_t ProfilSegLoadById(int32_t* plCount, __talProfilSegId* palIds, __taProfilSegPar* paPar);
  int32_t ProfilSegLoadByName(int32_t* plCount, __tasProfileSegName* pasNames, __taProfilSegPar* paPar);
  int32_t ProfilSegSetData(int32_t* plProfileID, int32_t* plCount, __taProfilSegPar* paPar);
  // Zeroes the record; 1 (0 without one).
  int32_t ProfilSegParInit(__tProfilSegPar* pPar, uint8_t ucUnused);

  // The system function table's entries; each forwards to the one table.
  static int32_t IecProfilLoad(char* pcName);
  static int32_t IecProfilDelete(int32_t lProfileID);
  static int32_t IecProfilSetLambda(int32_t lProfileID, double dLambda);
  static int32_t IecProfilSetC(int32_t lProfileID, double dC);
  static int32_t IecProfilSetParam(int32_t lProfileID, int32_t lMirror, int32_t lParamCode, double* pd1,
                                   double* pd2, double* pd3, double* pd4, double* pd5, double* pd6, double* pd7);
  static int32_t IecProfilCompute(int32_t lProfileID, double dX, double dX0, double dY0, double dXScale,
                                  double dYScale, double* pdY);
  static int32_t IecProfilSetKoeff(int32_t lProfileID, double d0, double d1, double d2, double d3, double d4);
  static int32_t IecProfilSegLoadById(int32_t* plCount, __talProfilSegId* palIds, __taProfilSegPar* paPar);
  static int32_t IecProfilSegLoadByName(int32_t* plCount, __tasProfileSegName* pasNames, __taProfilSegPar* paPar);
  static int32_t IecProfilSegSetData(int32_t* plProfileID, int32_t* plCount, __taProfilSegPar* paPar);
  static int32_t IecProfilSegParInit(__tProfilSegPar* pPar, uint8_t ucUnused);

  // Shell dumps.
  void ShowAll();
  int32_t ShowProfil(int32_t lProfileID);

  // The controller object's clock rate for the deletion's waits; null:
  // the system's own. The boot sets it with the table.
  static int (*m_pfnSysClkRate)();

  int32_t m_lInstanzZaehler = 0;  // live profile objects
  SEM_ID m_pSemProfilContr = nullptr;
  S_PROFILE_ELEMENT* m_pProfileTable = nullptr;
  int32_t* m_plFreeIndexStack = nullptr;
  int32_t m_lCurrentStackProfileIndexPointer = 0;
  int32_t m_lNumberOfUsedProfiles = 0;
  int32_t m_lNextCheckValue = 1;

 private:
  void RegisterTableParameters();
  void NeuPar(CL_Kel7Par* pPar);
  int32_t Delete(int32_t lProfileID, bool bTestNotDeletable);
  // A shape change inside the access bracket; f returns the profile's
  // answer.
  template <class F>
  int32_t Access(int32_t lProfileID, F f);

  CL_Kel7Par** m_apPar = nullptr;
  int32_t m_nPar = 0;
};

extern CL_ProfilContr* g_pProfilContr;

extern "C" {
// Shell: -1 without a table.
int GetAddrOfProfileElementByIndex(int lIndex);
int GetAddrOfProfileNameByIndex(int lIndex);
int SetStateOfProfileElementeByIndex(int lIndex, int lState);
int ProfilContrShowAll(void);
int ProfilContrShow(int lProfileID);
}
