#include "ComIec.h"

CL_ComIec::CL_ComIec(S_LogicalAddress stLogAdr) : CL_Kel7ObjMitPar(stLogAdr, 0) {}

CL_ComIec::~CL_ComIec() = default;

int32_t CL_ComIec::ComIecOpen() { return kNoneBound; }
int32_t CL_ComIec::ComIecClose() { return kNoneBound; }
int32_t CL_ComIec::ComIecGetReadCount() { return kNoneBound; }
int32_t CL_ComIec::ComIecRead(uint8_t*, int32_t) { return kNoneBound; }
int32_t CL_ComIec::ComIecWrite(const uint8_t*, int32_t) { return kNoneBound; }
int32_t CL_ComIec::ComIecIoctl(int32_t, int32_t) { return kNoneBound; }
int32_t CL_ComIec::ComIecFlush(uint8_t, uint8_t) { return kNoneBound; }
