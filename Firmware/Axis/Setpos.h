#pragma once
// Setting the actual positions of the objects others follow (drives,
// logical and sum encoders, the synchronisation output): one, two or up
// to eight at once, each in one task-locked step, so that no cycle sees
// some set and others not. A group request from an IEC program or a cam
// job is prepared into a job list of the objects found, which a cam job
// keeps until its master cam starts and applies it.
//
// Results: 0 done; -1 an address names no object; -2 a mode outside 0..8;
// -3 a group count outside 1..8. A refusal changes nothing.

#include <cstddef>
#include <cstdint>

#include "Kel7LogicalAddress.h"
#include "SetposBasis.h"
#include "seams.h"

// One entry of a request, as the IEC program lays it out (24 bytes).
struct __SetposInfo {
  S_LogicalAddress stEncoderId;
  int16_t SetPosMode;  // E_SetPosMode
  double Value;
};
static_assert(sizeof(__SetposInfo) == 24, "a request entry is 24 bytes");
static_assert(offsetof(__SetposInfo, SetPosMode) == 12 && offsetof(__SetposInfo, Value) == 16,
              "request entry order");

struct __EncoderList {
  __SetposInfo Encoder[8];
};
static_assert(sizeof(__EncoderList) == 192, "a request is eight entries");

// A prepared request: the objects found (an entry may be empty), their
// modes and values, and the entries in use (1..8; 0 for a list that sets
// nothing).
struct tSETPOS_JOB_LIST {
  CL_SetposBasis* pDevice[8];
  int16_t Mode[8];
  double Value[8];
  int32_t lCount;
};

class CL_Setpos {
 public:
  virtual ~CL_Setpos() = default;

  // The object at the address, or null.
  static CL_SetposBasis* GetDevice(S_LogicalAddress stLogAdr);
  static int32_t Setpos1(S_LogicalAddress stLogAdr, int16_t wMode, double dValue);
  // Both objects and both modes are checked before either is set.
  static int32_t Setpos2(S_LogicalAddress stLogAdr1, int16_t wMode1, double dValue1, S_LogicalAddress stLogAdr2,
                         int16_t wMode2, double dValue2);
  // Prepares lCount entries of the request into *pJob (no lock): 0; -3 a
  // count outside 1..8; -2 a mode outside 0..8. An entry whose address
  // names no object is kept without one.
  static int32_t SetposGroupPrep(__EncoderList* pList, int32_t lCount, tSETPOS_JOB_LIST* pJob);
  // Applies the list under the task lock, the sum encoders recomputed
  // after every entry; in reverse mode the relative shifts are negated.
  // An entry without object is reported (diagnosis 307), the others are
  // still applied: a cam start in the real-time task must not fail.
  static void SetposGroupSet(tSETPOS_JOB_LIST* pJob, bool bReverseMode);
  // The IEC entry: the prepared group applied, or the refusal; -1 and
  // nothing applied when an entry names no object.
  static int32_t SetposGroup(__EncoderList stList, int32_t lCount);
  // Clears the entry (the invalid address, mode 0, value 0.0); 1.
  static int32_t SetEncoderInit(__SetposInfo& rInfo, bool bRetain);

  // The drive of the axis at a packed address (type bytes 0x84, 0x97,
  // 0x66), or null. Linked with the Sercos device registry.
  static CL_SetposBasis* (*m_pfnAxisDriveFind)(int32_t lLogAdr);
  // Recomputes every sum encoder when their container exists. Linked by
  // the sum encoders.
  static void (*m_pfnSumEncCycle2)();
  // The controller's synchronisation output, whatever instance a caller
  // names; linked by the controller synchronisation.
  static CL_SetposBasis* (*m_pfnSyncDataOut)();
};

// The IEC library's entries: the modes come unsigned and are taken as the
// signed 16-bit values they carry (0xFFFF is -1).
int32_t Setpos1Iec(S_LogicalAddress stLogAdr, uint16_t uwMode, double dValue);
int32_t Setpos2Iec(S_LogicalAddress stLogAdr1, uint16_t uwMode1, double dValue1, S_LogicalAddress stLogAdr2,
                   uint16_t uwMode2, double dValue2);
int32_t SetposGroupIec(__EncoderList stList, int32_t lCount);

// Shell: the position of the object at the address into *pdPos (left as
// it is without object); 0, or -1 without object or target.
int ShowSetpos(unsigned int ulModuleType, unsigned int ulInstance, unsigned int ulParameterId, double* pdPos);
// The position setting's debug lines on (level 255) and off.
int SetposDebugOn(void);
int SetposDebugOff(void);
