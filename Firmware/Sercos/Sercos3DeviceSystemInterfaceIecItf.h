/*
 * Defines one packed parameter record per IEC function, fixes its byte layout at compile time and
 * pairs it with a virtual handler of the same name. A call presets the record's result through
 * SetSercos3IecFailure, then hands the same record to the handler of each device found, which
 * answers in place. The function list at the end generates the default bodies as well as the
 * global functions, so a function needs a record, a handler and a list entry whose names match.
 * The handlers return nothing, so the record carries both the arguments and the outcome.
 */
#pragma once
// The interface through which IEC programs reach a Sercos III device: one
// handler per IEC function, each taking the function's parameter record.
// The record starts with the logical address the program gave; its
// arguments follow from byte 12 and its result comes last. A default
// writes only the failure value into the result: -1 for a 32-bit result,
// 0xFF for a byte, 0xFFFF for 16 bits, -1.0 for a double.
//
// The records are laid out as IEC code lays them out: 64-bit floats on
// 4-byte boundaries, addresses 32 bits wide (firmware memory lies below
// 2 GiB). What an argument means is the business of the device type that
// reads it.

#include <cstddef>
#include <cstdint>

#include "Addr32.h"
#include "Kel7LogicalAddress.h"

#pragma pack(push, 4)

// The smallest form of record: 12 address bytes and a 32-bit result, 16 bytes in all. In a group
// call the devices share this one record and are called one after the other on it.
struct AxisBufClear_struct {
  // IecWalk copies the address before it calls the first device, so what a handler does to this
  // field cannot redirect a walk that is under way.
  S_LogicalAddress stLogAdr;
  // Holds -1 before the first handler runs, so a zero here has to come from a handler.
  int32_t Result;
};
// The result is one byte at 12, followed by three bytes of padding up to 16. Presetting the
// failure value writes only that byte, so reading the result as 32 bits would mix in whatever the
// padding held.
struct AxisBufGetEmpty_struct {
  S_LogicalAddress stLogAdr;
  uint8_t Result;
};
struct AxisBufGetFull_struct {
  S_LogicalAddress stLogAdr;
  uint8_t Result;
};
struct AxisBufGetMaxEntries_struct {
  S_LogicalAddress stLogAdr;
  int32_t Result;
};
// A group call does not add up the counts: with one device writing 3 and the next writing 5, the
// record ends with 5.
struct AxisBufGetNumberOfEntries_struct {
  S_LogicalAddress stLogAdr;
  int32_t Result;
};
struct AxisBufSetMaxEntries_struct {
  S_LogicalAddress stLogAdr;
  // An input for every device of a group call. A handler that changed it would pass the changed
  // number on to the next device.
  int32_t lNumberOfEntries;
  int32_t Result;
};
// The double sits directly behind the address at 12 and ends at 20, where the three floats begin.
// This holds only under the 4-byte packing.
struct AxisYOffsetStart_struct {
  S_LogicalAddress stLogAdr;
  double dPosition;
  float fVelocity;
  float fAcceleration;
  float fDeceleration;
  // Ends at 34; two bytes of padding bring the result to its 4-byte boundary at 36.
  uint16_t uwMode;
  int32_t Result;
};
// Its deceleration lies at 12, where the start record has its position, so the two records cannot
// stand in for each other.
struct AxisYOffsetStop_struct {
  S_LogicalAddress stLogAdr;
  float fDeceleration;
  int32_t Result;
};
struct BrakeReleaseSet_struct {
  S_LogicalAddress stLogAdr;
  uint32_t ulValue;
  int32_t Result;
};
// The job number fills bytes 12 to 15, so both limits fall on multiples of 8 even without the
// packing.
struct CamMasterRSetXLim2_struct {
  S_LogicalAddress stLogAdr;
  int32_t lMasterJobId;
  double dLowerLimit;
  double dUpperLimit;
  // The two 16-bit modes share the four bytes at 32, which leaves no gap before the result at 36.
  uint16_t uwLowerLimitMode;
  uint16_t uwUpperLimitMode;
  int32_t Result;
};
// By far the largest record, 480 bytes, because both encoder lists are stored in it rather than
// pointed to. The lists are kept as raw bytes, so the compiler checks their place and size but not
// the layout of an entry.
struct CamMasterRStartGroup_struct {
  S_LogicalAddress stLogAdr;
  // A second full address, stored by value. The walk looks only at stLogAdr; finding the master is
  // left to the handler.
  S_LogicalAddress stMaster;
  int32_t lProfilId;
  double dXOffset;
  double dYOffset;
  double dXScale;
  double dYScale;
  double dLowerXLimit;
  double dUpperXLimit;
  uint16_t uwLowerLimitMode;
  uint16_t uwUpperLimitMode;
  // Two encoder lists of eight 24-byte entries, each with its count.
  uint8_t abyStartEncoderList[192];
  // Comes after its list, at 80 + 192 = 272. The array has room for 192 / 24 = 8 entries, whatever
  // number stands here.
  int32_t lStartEncoderCount;
  uint8_t abyLimitEncoderList[192];
  int32_t lLimitEncoderCount;
  // Part of the input area: the result has its own field behind it, at 476.
  int32_t lJobId;
  int32_t Result;
};
struct ControllerEnableReset_struct {
  S_LogicalAddress stLogAdr;
  int32_t Result;
};
struct ControllerEnableSet_struct {
  S_LogicalAddress stLogAdr;
  int32_t Result;
};
struct ControllerStopReset_struct {
  S_LogicalAddress stLogAdr;
  int32_t Result;
};
// The only stop record with arguments: two floats at 12 and 16 push the result to 20, while the
// reset record has it at 12.
struct ControllerStopSet2_struct {
  S_LogicalAddress stLogAdr;
  float fDeceleration;
  float fValue2;
  int32_t Result;
};
// Argument and result are both 16 bits wide and share one 4-byte unit, at 12 and 14. Writing the
// result as 32 bits would run past the end of the record.
struct FC_DcBusDischarge_struct {
  S_LogicalAddress stLogAdr;
  uint16_t uwValue;
  uint16_t Result;
};
// With no argument in front of it, the 16-bit result moves to 12, and the last two bytes are
// padding.
struct FC_DcBusDischargeState_struct {
  S_LogicalAddress stLogAdr;
  uint16_t Result;
};
struct DiagConfigFatalErrorRead_struct {
  S_LogicalAddress stLogAdr;
  // The value read goes through this 32-bit address, while Result only tells whether the read
  // worked. In a group call all devices get the same target, so a later write replaces an earlier
  // one.
  Ptr32<int32_t> plValue;
  int32_t Result;
};
struct DiagConfigFatalErrorSet_struct {
  S_LogicalAddress stLogAdr;
  // Holds the value itself where the read record holds an address. Both fields are four bytes at
  // 12, so the layout checks cannot tell the two records apart.
  int32_t lValue;
  int32_t Result;
};
// Sercos3DeviceDiagConfigSubClassRead fills this record with the address of a local variable and
// copies the value out only when Result is 0. The target is gone once that function returns, so a
// handler must write it during the call and not keep the address.
struct DiagConfigSubClassRead_struct {
  S_LogicalAddress stLogAdr;
  // Two bytes of padding follow, since the 32-bit address behind it starts at 16.
  uint16_t uwDiagNumber;
  Ptr32<int32_t> plSubClass;
  int32_t Result;
};
// Matches the read record in size and offsets, but carries the sub-class itself at 16 instead of
// an address.
struct DiagConfigSubClassSet_struct {
  S_LogicalAddress stLogAdr;
  uint16_t uwDiagNumber;
  int32_t lSubClass;
  int32_t Result;
};
struct DrvEncPositionGetState_struct {
  S_LogicalAddress stLogAdr;
  int32_t Result;
};
// The position ends at 20 and the result follows at once, giving 24 bytes without any padding.
struct DrvEncSetPosition_struct {
  S_LogicalAddress stLogAdr;
  double dPosition;
  int32_t Result;
};
struct FanTempGet_struct {
  S_LogicalAddress stLogAdr;
  int32_t Result;
};
struct FanTempSet_struct {
  S_LogicalAddress stLogAdr;
  int32_t lValue;
  int32_t Result;
};
struct GetAxisState_struct {
  S_LogicalAddress stLogAdr;
  int32_t Result;
};
// The result is itself a double and runs from 12 to 20. Its failure value is -1.0, not an error
// code, and it has no separate status field.
struct GetRefPosition_struct {
  S_LogicalAddress stLogAdr;
  double Result;
};
struct JobClear_struct {
  S_LogicalAddress stLogAdr;
  int32_t Result;
};
struct OverloadState_struct {
  S_LogicalAddress stLogAdr;
  int32_t Result;
};
struct OverloadLimit_struct {
  S_LogicalAddress stLogAdr;
  double dLowerLimit;
  double dUpperLimit;
  int32_t Result;
};
struct OverloadOff_struct {
  S_LogicalAddress stLogAdr;
  int32_t Result;
};
struct OverloadOn_struct {
  S_LogicalAddress stLogAdr;
  int32_t Result;
};
// The argument is unsigned but the result is signed, so that -1 can be stored as the failure
// value.
struct OverloadErrorQuit_struct {
  S_LogicalAddress stLogAdr;
  uint32_t ulValue;
  int32_t Result;
};
struct OverloadWithTime_struct {
  S_LogicalAddress stLogAdr;
  double dTorque;
  double dLowerLimit;
  double dUpperLimit;
  // The only 16-bit field among the doubles. It ends at 38, and two bytes of padding put the
  // result at 40.
  uint16_t uwTime;
  int32_t Result;
};
// Position first, then six floats from 20 to 44, then mode, job number and result. The mode takes
// two bytes and is followed by two of padding, so the job number starts at 48.
struct PosStart3_struct {
  S_LogicalAddress stLogAdr;
  double dPosition;
  float fVelocity;
  float fEndVelocity;
  float fAcceleration;
  float fDeceleration;
  float fValue6;
  float fJerk;
  uint16_t uwMode;
  uint32_t ulJobId;
  int32_t Result;
};
// Byte for byte the layout of PosStart3_struct. Only the name of the float at 40 differs, so a
// record passed to the wrong handler by a cast would go unnoticed by size or offset.
struct PosStart4_struct {
  S_LogicalAddress stLogAdr;
  double dPosition;
  float fVelocity;
  float fEndVelocity;
  float fAcceleration;
  float fDeceleration;
  float fValue6;
  float fSmoothing;
  uint16_t uwMode;
  uint32_t ulJobId;
  int32_t Result;
};
struct PosTerminate2_struct {
  S_LogicalAddress stLogAdr;
  // Signed here, while the start records hold their job number unsigned; both are 32 bits, so the
  // bit pattern carries over unchanged.
  int32_t lJobId;
  int32_t Result;
};
struct PowerStageFrequencySet_struct {
  S_LogicalAddress stLogAdr;
  uint32_t ulFrequency;
  int32_t Result;
};
// Three results travel by address and only the status by value: the data, the actual length and
// the maximum length each have a 32-bit target address in the record.
struct FC_SercosReadServiceData_struct {
  S_LogicalAddress stLogAdr;
  uint32_t ulIDN;
  int32_t lElement;
  Ptr32<uint16_t> puwData;
  // A 16-bit input between two addresses; the padding behind it puts the next address at 28.
  uint16_t uwLength;
  Ptr32<uint16_t> puwActLength;
  Ptr32<uint16_t> puwMaxLength;
  int32_t Result;
};
// Equal to the read record up to byte 26. Without the two length addresses the result comes at 28
// instead of 36.
struct FC_SercosWriteServiceData_struct {
  S_LogicalAddress stLogAdr;
  uint32_t ulIDN;
  int32_t lElement;
  Ptr32<uint16_t> puwData;
  uint16_t uwLength;
  int32_t Result;
};
// Despite the name it has no input field: the address selects the device, and the double at 12 is
// what the handler gives back.
struct SetRefPosFromPos_struct {
  S_LogicalAddress stLogAdr;
  double Result;
};
struct TestMasterBuffer_struct {
  S_LogicalAddress stLogAdr;
  uint8_t Result;
};
struct TorqueCamGet_struct {
  S_LogicalAddress stLogAdr;
  int32_t Result;
};
struct TorqueCamSet_struct {
  S_LogicalAddress stLogAdr;
  double dTorque1;
  double dTorque2;
  double dTorque3;
  int32_t Result;
};
// Holds an address and, separately, eight raw bytes. The byte array needs no alignment of its own
// but fills 16 to 24 exactly, so the doubles follow without a gap.
struct TorqueProfile_struct {
  S_LogicalAddress stLogAdr;
  Ptr32<void> pPoints;
  uint8_t abyPoints[8];
  double dLow;
  double dHigh;
  int32_t Result;
};
struct TorqueProfileLimit_struct {
  S_LogicalAddress stLogAdr;
  double dLow;
  double dHigh;
  int32_t Result;
};
struct TorqueProfileOff_struct {
  S_LogicalAddress stLogAdr;
  int32_t Result;
};
struct TorqueProfileOn_struct {
  S_LogicalAddress stLogAdr;
  int32_t Result;
};
struct TorqueProfileState_struct {
  S_LogicalAddress stLogAdr;
  int32_t Result;
};
struct FC_UserRefGeneratorStart_struct {
  S_LogicalAddress stLogAdr;
  // A 32-bit address without a type. The record says nothing about the signature, so the handler
  // has to know how to call it.
  Ptr32<void> pEventCallback;
  int32_t lRefAccMode;
  int32_t lJobId;
  int32_t Result;
};
// Has the same layout as GetRefPosition_struct, yet stays a type of its own because the function
// macros build the record name from the function name.
struct GetRefPositionLastCycle_struct {
  S_LogicalAddress stLogAdr;
  double Result;
};

#pragma pack(pop)

// Records without arguments: the result right after the address.
#define SERCOS3_IEC_RESULT_AT_12(T) \
  static_assert(sizeof(T) == 16 && offsetof(T, Result) == 12, #T)
SERCOS3_IEC_RESULT_AT_12(AxisBufClear_struct);
// A one-byte result ends at 13. The size of 16 holds because the address gives the record an
// alignment of 4.
SERCOS3_IEC_RESULT_AT_12(AxisBufGetEmpty_struct);
SERCOS3_IEC_RESULT_AT_12(AxisBufGetFull_struct);
SERCOS3_IEC_RESULT_AT_12(AxisBufGetMaxEntries_struct);
SERCOS3_IEC_RESULT_AT_12(AxisBufGetNumberOfEntries_struct);
SERCOS3_IEC_RESULT_AT_12(ControllerEnableReset_struct);
SERCOS3_IEC_RESULT_AT_12(ControllerEnableSet_struct);
SERCOS3_IEC_RESULT_AT_12(ControllerStopReset_struct);
// Here the result ends at 14, and the same rounding to a multiple of 4 gives 16.
SERCOS3_IEC_RESULT_AT_12(FC_DcBusDischargeState_struct);
SERCOS3_IEC_RESULT_AT_12(DrvEncPositionGetState_struct);
SERCOS3_IEC_RESULT_AT_12(FanTempGet_struct);
SERCOS3_IEC_RESULT_AT_12(GetAxisState_struct);
SERCOS3_IEC_RESULT_AT_12(JobClear_struct);
SERCOS3_IEC_RESULT_AT_12(OverloadState_struct);
SERCOS3_IEC_RESULT_AT_12(OverloadOff_struct);
SERCOS3_IEC_RESULT_AT_12(OverloadOn_struct);
SERCOS3_IEC_RESULT_AT_12(TestMasterBuffer_struct);
SERCOS3_IEC_RESULT_AT_12(TorqueCamGet_struct);
SERCOS3_IEC_RESULT_AT_12(TorqueProfileOff_struct);
SERCOS3_IEC_RESULT_AT_12(TorqueProfileOn_struct);
SERCOS3_IEC_RESULT_AT_12(TorqueProfileState_struct);
#undef SERCOS3_IEC_RESULT_AT_12

// Records with one 32-bit argument at 12 and the result at 16.
#define SERCOS3_IEC_ARG_AT_12(T, A) \
  static_assert(sizeof(T) == 20 && offsetof(T, A) == 12 && offsetof(T, Result) == 16, #T)
// The argument takes 12 to 16 and the result 16 to 20, whether the argument is an integer, a float
// or an address.
SERCOS3_IEC_ARG_AT_12(AxisBufSetMaxEntries_struct, lNumberOfEntries);
SERCOS3_IEC_ARG_AT_12(AxisYOffsetStop_struct, fDeceleration);
SERCOS3_IEC_ARG_AT_12(BrakeReleaseSet_struct, ulValue);
// Also proves that Ptr32 takes four bytes where native pointers take eight; a plain pointer would
// move the result.
SERCOS3_IEC_ARG_AT_12(DiagConfigFatalErrorRead_struct, plValue);
SERCOS3_IEC_ARG_AT_12(DiagConfigFatalErrorSet_struct, lValue);
SERCOS3_IEC_ARG_AT_12(FanTempSet_struct, lValue);
SERCOS3_IEC_ARG_AT_12(OverloadErrorQuit_struct, ulValue);
SERCOS3_IEC_ARG_AT_12(PosTerminate2_struct, lJobId);
SERCOS3_IEC_ARG_AT_12(PowerStageFrequencySet_struct, ulFrequency);
#undef SERCOS3_IEC_ARG_AT_12

// Records whose double result follows the address.
static_assert(sizeof(GetRefPosition_struct) == 20 && offsetof(GetRefPosition_struct, Result) == 12);
// If doubles were aligned to 8 bytes, the result would move from 12 to 16 and the record would
// grow from 20 to 24.
static_assert(sizeof(GetRefPositionLastCycle_struct) == 20 && offsetof(GetRefPositionLastCycle_struct, Result) == 12);
static_assert(sizeof(SetRefPosFromPos_struct) == 20 && offsetof(SetRefPosFromPos_struct, Result) == 12);

// Shows what the packing is worth: with doubles aligned to 8 bytes, the position would start at
// 16, the result at 40, and the size would be 48 instead of 40.
static_assert(sizeof(AxisYOffsetStart_struct) == 40 && offsetof(AxisYOffsetStart_struct, dPosition) == 12 &&
              offsetof(AxisYOffsetStart_struct, fVelocity) == 20 &&
              offsetof(AxisYOffsetStart_struct, fAcceleration) == 24 &&
              offsetof(AxisYOffsetStart_struct, fDeceleration) == 28 &&
              offsetof(AxisYOffsetStart_struct, uwMode) == 32 && offsetof(AxisYOffsetStart_struct, Result) == 36);
static_assert(sizeof(CamMasterRSetXLim2_struct) == 40 && offsetof(CamMasterRSetXLim2_struct, lMasterJobId) == 12 &&
              offsetof(CamMasterRSetXLim2_struct, dLowerLimit) == 16 &&
              offsetof(CamMasterRSetXLim2_struct, dUpperLimit) == 24 &&
              offsetof(CamMasterRSetXLim2_struct, uwLowerLimitMode) == 32 &&
              offsetof(CamMasterRSetXLim2_struct, uwUpperLimitMode) == 34 &&
              offsetof(CamMasterRSetXLim2_struct, Result) == 36);
// The sum is 80 bytes up to the first list, two blocks of 192 + 4 bytes up to 472, then job number
// and result up to 480. A change in the size of S_LogicalAddress would count twice here, as the
// record holds two.
static_assert(sizeof(CamMasterRStartGroup_struct) == 480 && offsetof(CamMasterRStartGroup_struct, stMaster) == 12 &&
              offsetof(CamMasterRStartGroup_struct, lProfilId) == 24 &&
              offsetof(CamMasterRStartGroup_struct, dXOffset) == 28 &&
              offsetof(CamMasterRStartGroup_struct, dYOffset) == 36 &&
              offsetof(CamMasterRStartGroup_struct, dXScale) == 44 &&
              offsetof(CamMasterRStartGroup_struct, dYScale) == 52 &&
              offsetof(CamMasterRStartGroup_struct, dLowerXLimit) == 60 &&
              offsetof(CamMasterRStartGroup_struct, dUpperXLimit) == 68 &&
              offsetof(CamMasterRStartGroup_struct, uwLowerLimitMode) == 76 &&
              offsetof(CamMasterRStartGroup_struct, uwUpperLimitMode) == 78 &&
              offsetof(CamMasterRStartGroup_struct, abyStartEncoderList) == 80 &&
              offsetof(CamMasterRStartGroup_struct, lStartEncoderCount) == 272 &&
              offsetof(CamMasterRStartGroup_struct, abyLimitEncoderList) == 276 &&
              offsetof(CamMasterRStartGroup_struct, lLimitEncoderCount) == 468 &&
              offsetof(CamMasterRStartGroup_struct, lJobId) == 472 &&
              offsetof(CamMasterRStartGroup_struct, Result) == 476);
static_assert(sizeof(ControllerStopSet2_struct) == 24 && offsetof(ControllerStopSet2_struct, fDeceleration) == 12 &&
              offsetof(ControllerStopSet2_struct, fValue2) == 16 && offsetof(ControllerStopSet2_struct, Result) == 20);
// The one record whose result is checked at an offset that is not a multiple of 4.
static_assert(sizeof(FC_DcBusDischarge_struct) == 16 && offsetof(FC_DcBusDischarge_struct, uwValue) == 12 &&
              offsetof(FC_DcBusDischarge_struct, Result) == 14);
// The gap from 14 to 16 is pinned by the offset of the address behind it, not by a field of its
// own.
static_assert(sizeof(DiagConfigSubClassRead_struct) == 24 &&
              offsetof(DiagConfigSubClassRead_struct, uwDiagNumber) == 12 &&
              offsetof(DiagConfigSubClassRead_struct, plSubClass) == 16 &&
              offsetof(DiagConfigSubClassRead_struct, Result) == 20);
static_assert(sizeof(DiagConfigSubClassSet_struct) == 24 && offsetof(DiagConfigSubClassSet_struct, uwDiagNumber) == 12 &&
              offsetof(DiagConfigSubClassSet_struct, lSubClass) == 16 &&
              offsetof(DiagConfigSubClassSet_struct, Result) == 20);
static_assert(sizeof(DrvEncSetPosition_struct) == 24 && offsetof(DrvEncSetPosition_struct, dPosition) == 12 &&
              offsetof(DrvEncSetPosition_struct, Result) == 20);
static_assert(sizeof(OverloadLimit_struct) == 32 && offsetof(OverloadLimit_struct, dLowerLimit) == 12 &&
              offsetof(OverloadLimit_struct, dUpperLimit) == 20 && offsetof(OverloadLimit_struct, Result) == 28);
// Three doubles of 8 bytes from 12 end at 36; the 16-bit time and its padding take the next four.
static_assert(sizeof(OverloadWithTime_struct) == 44 && offsetof(OverloadWithTime_struct, dTorque) == 12 &&
              offsetof(OverloadWithTime_struct, dLowerLimit) == 20 &&
              offsetof(OverloadWithTime_struct, dUpperLimit) == 28 &&
              offsetof(OverloadWithTime_struct, uwTime) == 36 && offsetof(OverloadWithTime_struct, Result) == 40);
static_assert(sizeof(PosStart3_struct) == 56 && offsetof(PosStart3_struct, dPosition) == 12 &&
              offsetof(PosStart3_struct, fVelocity) == 20 && offsetof(PosStart3_struct, fEndVelocity) == 24 &&
              offsetof(PosStart3_struct, fAcceleration) == 28 && offsetof(PosStart3_struct, fDeceleration) == 32 &&
              offsetof(PosStart3_struct, fValue6) == 36 && offsetof(PosStart3_struct, fJerk) == 40 &&
              offsetof(PosStart3_struct, uwMode) == 44 && offsetof(PosStart3_struct, ulJobId) == 48 &&
              offsetof(PosStart3_struct, Result) == 52);
// Repeats the offsets of the previous check on purpose for the caller's view: both position
// records must keep the result at 52.
static_assert(sizeof(PosStart4_struct) == 56 && offsetof(PosStart4_struct, dPosition) == 12 &&
              offsetof(PosStart4_struct, fVelocity) == 20 && offsetof(PosStart4_struct, fEndVelocity) == 24 &&
              offsetof(PosStart4_struct, fAcceleration) == 28 && offsetof(PosStart4_struct, fDeceleration) == 32 &&
              offsetof(PosStart4_struct, fValue6) == 36 && offsetof(PosStart4_struct, fSmoothing) == 40 &&
              offsetof(PosStart4_struct, uwMode) == 44 && offsetof(PosStart4_struct, ulJobId) == 48 &&
              offsetof(PosStart4_struct, Result) == 52);
// After the length at 24 come two addresses of four bytes each, at 28 and 32, which puts the
// result at 36.
static_assert(sizeof(FC_SercosReadServiceData_struct) == 40 && offsetof(FC_SercosReadServiceData_struct, ulIDN) == 12 &&
              offsetof(FC_SercosReadServiceData_struct, lElement) == 16 &&
              offsetof(FC_SercosReadServiceData_struct, puwData) == 20 &&
              offsetof(FC_SercosReadServiceData_struct, uwLength) == 24 &&
              offsetof(FC_SercosReadServiceData_struct, puwActLength) == 28 &&
              offsetof(FC_SercosReadServiceData_struct, puwMaxLength) == 32 &&
              offsetof(FC_SercosReadServiceData_struct, Result) == 36);
static_assert(sizeof(FC_SercosWriteServiceData_struct) == 32 &&
              offsetof(FC_SercosWriteServiceData_struct, ulIDN) == 12 &&
              offsetof(FC_SercosWriteServiceData_struct, lElement) == 16 &&
              offsetof(FC_SercosWriteServiceData_struct, puwData) == 20 &&
              offsetof(FC_SercosWriteServiceData_struct, uwLength) == 24 &&
              offsetof(FC_SercosWriteServiceData_struct, Result) == 28);
static_assert(sizeof(TorqueCamSet_struct) == 40 && offsetof(TorqueCamSet_struct, dTorque1) == 12 &&
              offsetof(TorqueCamSet_struct, dTorque2) == 20 && offsetof(TorqueCamSet_struct, dTorque3) == 28 &&
              offsetof(TorqueCamSet_struct, Result) == 36);
// Pins the byte array to 16 up to 24, so changing its length would fail here instead of shifting
// both limits unseen.
static_assert(sizeof(TorqueProfile_struct) == 44 && offsetof(TorqueProfile_struct, pPoints) == 12 &&
              offsetof(TorqueProfile_struct, abyPoints) == 16 && offsetof(TorqueProfile_struct, dLow) == 24 &&
              offsetof(TorqueProfile_struct, dHigh) == 32 && offsetof(TorqueProfile_struct, Result) == 40);
static_assert(sizeof(TorqueProfileLimit_struct) == 32 && offsetof(TorqueProfileLimit_struct, dLow) == 12 &&
              offsetof(TorqueProfileLimit_struct, dHigh) == 20 && offsetof(TorqueProfileLimit_struct, Result) == 28);
// Four fields of four bytes from 12 to 28, the callback address included, so there is no padding.
static_assert(sizeof(FC_UserRefGeneratorStart_struct) == 28 &&
              offsetof(FC_UserRefGeneratorStart_struct, pEventCallback) == 12 &&
              offsetof(FC_UserRefGeneratorStart_struct, lRefAccMode) == 16 &&
              offsetof(FC_UserRefGeneratorStart_struct, lJobId) == 20 &&
              offsetof(FC_UserRefGeneratorStart_struct, Result) == 24);

// The failure value of each kind of result.
inline void SetSercos3IecFailure(int32_t& r) { r = -1; }
// The type of the Result field picks the overload. The parameters are non-const references, so a
// record with another result type, such as float, fails to compile rather than being converted.
inline void SetSercos3IecFailure(uint8_t& r) { r = 0xFF; }
// All bits set, as for the byte; read as a signed 16-bit number it would be -1.
inline void SetSercos3IecFailure(uint16_t& r) { r = 0xFFFF; }
inline void SetSercos3IecFailure(double& r) { r = -1.0; }

// The handlers in their slot order; device types override those they
// support.
class CL_Sercos3DeviceSystemInterfaceIecItf {
 public:
  // Virtual, so that deleting a device through this interface runs the destructor of the derived
  // type.
  virtual ~CL_Sercos3DeviceSystemInterfaceIecItf();

  // From here on the declarations and the function list must match. A list entry without a
  // declaration does not compile, and a declaration without an entry has no default body. A
  // handler put in between also moves the slots of those behind it, so everything that uses the
  // class has to be rebuilt together.
  virtual void AxisBufClear(AxisBufClear_struct* p);
  virtual void AxisBufGetEmpty(AxisBufGetEmpty_struct* p);
  virtual void AxisBufGetFull(AxisBufGetFull_struct* p);
  virtual void AxisBufGetMaxEntries(AxisBufGetMaxEntries_struct* p);
  // Admission 5 is 1 + 4: one device or every device, but not every device of one type. As a VALUE
  // function it leaves the last written answer.
  virtual void AxisBufGetNumberOfEntries(AxisBufGetNumberOfEntries_struct* p);
  // As an ERRORCODE function it keeps the first failure: devices answering 0, 5 and 7 leave 5 in
  // the record, and all three have been called.
  virtual void AxisBufSetMaxEntries(AxisBufSetMaxEntries_struct* p);
  // Admission 1 limits the call to a single device, so how results are combined plays no part.
  virtual void AxisYOffsetStart(AxisYOffsetStart_struct* p);
  virtual void AxisYOffsetStop(AxisYOffsetStop_struct* p);
  virtual void BrakeReleaseSet(BrakeReleaseSet_struct* p);
  virtual void CamMasterRSetXLim2(CamMasterRSetXLim2_struct* p);
  virtual void CamMasterRStartGroup(CamMasterRStartGroup_struct* p);
  // Selection 0xF00FF is 0xFF plus 0xF0000, so a call to every device reaches more kinds than
  // ControllerStopReset and ControllerStopSet2, which are limited to 0xFF.
  virtual void ControllerEnableReset(ControllerEnableReset_struct* p);
  virtual void ControllerEnableSet(ControllerEnableSet_struct* p);
  virtual void ControllerStopReset(ControllerStopReset_struct* p);
  virtual void ControllerStopSet2(ControllerStopSet2_struct* p);
  // Selection 0xF0000 has no bit in common with 0xFF, so the kinds that serve the axis functions
  // are not reached by this one.
  virtual void FC_DcBusDischarge(FC_DcBusDischarge_struct* p);
  virtual void FC_DcBusDischargeState(FC_DcBusDischargeState_struct* p);
  virtual void DiagConfigFatalErrorRead(DiagConfigFatalErrorRead_struct* p);
  virtual void DiagConfigFatalErrorSet(DiagConfigFatalErrorSet_struct* p);
  // In a group call the result is that of the last device writing it. A last device that keeps the
  // default handler leaves -1 even when an earlier one has delivered a sub-class.
  virtual void DiagConfigSubClassRead(DiagConfigSubClassRead_struct* p);
  // Admission 7 also takes every device of one type, which the read, with 5, does not.
  virtual void DiagConfigSubClassSet(DiagConfigSubClassSet_struct* p);
  virtual void DrvEncPositionGetState(DrvEncPositionGetState_struct* p);
  virtual void DrvEncSetPosition(DrvEncSetPosition_struct* p);
  // Unlike FanTempSet, with which it shares admission and selection, it combines as VALUE: a
  // reading other than zero is an answer, not an error to be kept.
  virtual void FanTempGet(FanTempGet_struct* p);
  virtual void FanTempSet(FanTempSet_struct* p);
  virtual void GetAxisState(GetAxisState_struct* p);
  virtual void GetRefPosition(GetRefPosition_struct* p);
  virtual void JobClear(JobClear_struct* p);
  virtual void OverloadState(OverloadState_struct* p);
  virtual void OverloadLimit(OverloadLimit_struct* p);
  virtual void OverloadOff(OverloadOff_struct* p);
  virtual void OverloadOn(OverloadOn_struct* p);
  virtual void OverloadErrorQuit(OverloadErrorQuit_struct* p);
  virtual void OverloadWithTime(OverloadWithTime_struct* p);
  virtual void PosStart3(PosStart3_struct* p);
  virtual void PosStart4(PosStart4_struct* p);
  virtual void PosTerminate2(PosTerminate2_struct* p);
  // An override has to write 0 on success, since a group call takes any other number for a failure
  // and keeps it over later results.
  virtual void PowerStageFrequencySet(PowerStageFrequencySet_struct* p);
  // Serves the widest selection, 0xF00F00FF, shared only with the write handler: the 0xF00FF kinds
  // plus those of the top four bits.
  virtual void FC_SercosReadServiceData(FC_SercosReadServiceData_struct* p);
  virtual void FC_SercosWriteServiceData(FC_SercosWriteServiceData_struct* p);
  virtual void SetRefPosFromPos(SetRefPosFromPos_struct* p);
  virtual void TestMasterBuffer(TestMasterBuffer_struct* p);
  virtual void TorqueCamGet(TorqueCamGet_struct* p);
  virtual void TorqueCamSet(TorqueCamSet_struct* p);
  virtual void TorqueProfile(TorqueProfile_struct* p);
  virtual void TorqueProfileLimit(TorqueProfileLimit_struct* p);
  virtual void TorqueProfileOff(TorqueProfileOff_struct* p);
  virtual void TorqueProfileOn(TorqueProfileOn_struct* p);
  virtual void TorqueProfileState(TorqueProfileState_struct* p);
  virtual void FC_UserRefGeneratorStart(FC_UserRefGeneratorStart_struct* p);
  virtual void GetRefPositionLastCycle(GetRefPositionLastCycle_struct* p);
};

// The IEC functions of the handlers, in slot order: name, admission (1 one
// device, 2 every device of a type, 4 every device), selection (the device
// kinds served), and how a group call combines the devices' results:
// ERRORCODE keeps the first non-zero result (every device is still
// called), VALUE leaves what the last device wrote.
#define SERCOS3_DEVICE_IEC_FUNCTIONS(X)                          \
  X(AxisBufClear, 5, 0xFF, ERRORCODE)                            \
  X(AxisBufGetEmpty, 5, 0xFF, VALUE)                             \
  X(AxisBufGetFull, 5, 0xFF, VALUE)                              \
  X(AxisBufGetMaxEntries, 5, 0xFF, VALUE)                        \
  X(AxisBufGetNumberOfEntries, 5, 0xFF, VALUE)                   \
  X(AxisBufSetMaxEntries, 5, 0xFF, ERRORCODE)                    \
  X(AxisYOffsetStart, 1, 0xFF, VALUE)                            \
  X(AxisYOffsetStop, 1, 0xFF, VALUE)                             \
  X(BrakeReleaseSet, 1, 0xFF, VALUE)                             \
  X(CamMasterRSetXLim2, 1, 0xFF, VALUE)                          \
  X(CamMasterRStartGroup, 1, 0xFF, VALUE)                        \
  X(ControllerEnableReset, 7, 0xF00FF, ERRORCODE)                \
  X(ControllerEnableSet, 7, 0xF00FF, ERRORCODE)                  \
  X(ControllerStopReset, 7, 0xFF, ERRORCODE)                     \
  X(ControllerStopSet2, 7, 0xFF, ERRORCODE)                      \
  X(FC_DcBusDischarge, 1, 0xF0000, VALUE)                        \
  X(FC_DcBusDischargeState, 1, 0xF0000, VALUE)                   \
  X(DiagConfigFatalErrorRead, 5, 0xF00FF, VALUE)                 \
  X(DiagConfigFatalErrorSet, 5, 0xF00FF, ERRORCODE)              \
  X(DiagConfigSubClassRead, 5, 0xF00FF, VALUE)                   \
  X(DiagConfigSubClassSet, 7, 0xF00FF, ERRORCODE)                \
  X(DrvEncPositionGetState, 1, 0xFF, VALUE)                      \
  X(DrvEncSetPosition, 1, 0xFF, VALUE)                           \
  X(FanTempGet, 7, 0xF00FF, VALUE)                               \
  X(FanTempSet, 7, 0xF00FF, ERRORCODE)                           \
  X(GetAxisState, 1, 0xFF, VALUE)                                \
  X(GetRefPosition, 1, 0xFF, VALUE)                              \
  X(JobClear, 1, 0xFF, VALUE)                                    \
  X(OverloadState, 1, 0xFF, VALUE)                               \
  X(OverloadLimit, 1, 0xFF, VALUE)                               \
  X(OverloadOff, 1, 0xFF, VALUE)                                 \
  X(OverloadOn, 1, 0xFF, VALUE)                                  \
  X(OverloadErrorQuit, 1, 0xFF, VALUE)                           \
  X(OverloadWithTime, 1, 0xFF, VALUE)                            \
  X(PosStart3, 1, 0xFF, VALUE)                                   \
  X(PosStart4, 1, 0xFF, VALUE)                                   \
  X(PosTerminate2, 1, 0xFF, VALUE)                               \
  X(PowerStageFrequencySet, 7, 0xFF, ERRORCODE)                  \
  X(FC_SercosReadServiceData, 1, 0xF00F00FF, VALUE)              \
  X(FC_SercosWriteServiceData, 1, 0xF00F00FF, VALUE)             \
  X(SetRefPosFromPos, 1, 0xFF, VALUE)                            \
  X(TestMasterBuffer, 1, 0xFF, VALUE)                            \
  X(TorqueCamGet, 1, 0xFF, VALUE)                                \
  X(TorqueCamSet, 1, 0xFF, VALUE)                                \
  X(TorqueProfile, 1, 0xFF, VALUE)                               \
  X(TorqueProfileLimit, 1, 0xFF, VALUE)                          \
  X(TorqueProfileOff, 1, 0xFF, VALUE)                            \
  X(TorqueProfileOn, 1, 0xFF, VALUE)                             \
  X(TorqueProfileState, 1, 0xFF, VALUE)                          \
  X(FC_UserRefGeneratorStart, 1, 0xFF, VALUE)                    \
  X(GetRefPositionLastCycle, 1, 0xFF, VALUE)
