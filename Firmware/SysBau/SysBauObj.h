#pragma once
// The system functions over the maker's objects: parameters and names by
// logical address, positions, velocities and position exchange of
// logical encoders, sum encoders, sum-encoder inputs and axes, the master
// encoder of encoder-driven objects, and the cubic spline calculators.
// None keeps state: each looks its object up, and tests the global
// pointer of its type controller, at every call, so an object that the
// configuration lacks gives the failure value and changes nothing.
//
// Addresses, sizes and buffers come from programs. A size is never taken
// beyond what the caller said its buffer holds.

#include <cstdint>
#include <memory>
#include <new>

#include "Kel7LogicalAddress.h"

class CL_SyncDataOut;

// The callees of other subsystems that are reached through a link of
// their provider; null until it is built.
struct CL_SysBauObjNeighbours {
  // The incremental encoder outputs: the master of the output at the
  // target; -1 for another type or no such output.
  static int32_t (*m_pfnIncOutSetMasterEncoder)(S_LogicalAddress stTarget, S_LogicalAddress stMaster);
  // The controller synchronisation: the encoder whose position the data
  // output publishes.
  static int32_t (*m_pfnSetMasterEncoderSyncDataOut)(CL_SyncDataOut* pOut, int32_t lMasterAdr);
  // The data output itself (g_pSyncDataOut), linked in the image: the
  // position setting's module that holds it needs the axes' generators.
  static CL_SyncDataOut* (*m_pfnSyncDataOut)();
};

/* ---- parameters and names by logical address ---- */
// The I/O configuration's object at the address first, else the object
// registry. Reading: 0, -1 when the buffer is too small, -99 on any other
// refusal; parameter 4 of a logical encoder (a double) read with size 4
// gives a float. Writing: 0 or -99.
int32_t GetParameterIec(S_LogicalAddress stLogAdr, void* pBuffer, int32_t lSize);
int32_t SetParameterIec(S_LogicalAddress stLogAdr, void* pValue, int32_t lSize);
// The invalid address without registry or object of that name.
S_LogicalAddress GetObjLogAdrByNameIec(const char* pcName);
// 0 with the name and its zero in the buffer; -2 (buffer emptied) when
// it has no room for both; -99 for a null buffer, a size below 1, an
// invalid address or an object without name.
int32_t GetObjNameByLogAdrIec(S_LogicalAddress stLogAdr, int32_t lSize, char* pcName);

/* ---- positions, velocities, position exchange ---- */
// By the type byte of the packed address: 0x0D logical encoder, 0x21 sum
// encoder, 0x22 sum-encoder input (position only), 0x84, 0x97, 0x66 the
// axis's drive. Any other address or a missing object: 0.0, null, -99.
double GetPositionIec(int32_t lLogAdr);
double GetPositionIec(S_LogicalAddress stLogAdr);
double* GetPositionAddrIec(S_LogicalAddress stLogAdr);
// Sum encoders and axes give their velocity rounded to a float.
double GetVelocityIec(S_LogicalAddress stLogAdr);
// Logical encoders and axes: the last exchanged position and velocity,
// the counter now and the sample's age in µs; an output left null is
// skipped.
int32_t PosVelTimeGetIec(S_LogicalAddress stLogAdr, double* pdPos, double* pdVel, uint32_t* pulTsc, double* pdAgeUs);
// 1 switches the exchange on, any other value off; 0.
int32_t PosVelTimeEnableIec(S_LogicalAddress stLogAdr, uint8_t byEnable);

/* ---- master encoders ---- */
// Slave 0x800D: the logical encoder's master (-1 without encoders);
// 0x8070: the synchronisation data output's (-1 without it); any other
// type: an incremental encoder output's (-1 while outputs are missing).
int32_t SetMasterEncoderIec(S_LogicalAddress stSlave, S_LogicalAddress stMaster);

extern "C" {
// Packed addresses: type byte 0x0D with the mode; 0x70 only the one data
// output 0x70010000; any other an incremental output, without the mode.
int SetMasterEncoder2(int lSlaveAdr, int lMasterAdr, int lMode);
// The registry stores every customer parameter: 0, or -99.
int SysSaveParameterIec(void);

/* ---- cubic splines: one calculator for one call ---- */
int CSplineIec(char* pcInputName, char* pcOutputName);
int CSpline2Iec(char* pcInputName, char* pcOutputName);
int CSpline3Iec(int lType, int lN, double dStartSlope, double dEndSlope, double* pdX, double* pdY);

/* ---- shell ---- */
// Position, velocity and position address of the object at the address
// on the console; 0, or -1 when no object holds a position there.
int ShowPosition(unsigned int ulModuleType, unsigned int ulInstance, unsigned int ulParameterId);
// GetParameterIec and SetParameterIec by the three words of the address.
int SysBauGetParameter(unsigned int ulModuleType, unsigned int ulInstance, unsigned int ulParameterId, void* pBuffer,
                       int lSize);
int SysBauSetParameter(unsigned int ulModuleType, unsigned int ulInstance, unsigned int ulParameterId, void* pValue,
                       int lSize);
// GetObjNameByLogAdrIec; the name on the console when there is one.
int SysBauGetObjName(unsigned int ulModuleType, unsigned int ulInstance, int lSize, char* pcName);
}  // extern "C"

// No spline object outlives its call; a calculator is made on the heap,
// since the point-file tables are too large for a task's stack. -9
// without memory.
template <class TCalculator, class... TArgs>
int32_t SysBauSplineOnce(TArgs... args) {
  std::unique_ptr<TCalculator> p(new (std::nothrow) TCalculator());
  if (p == nullptr) return -9;
  return p->CSpline(args...);
}
