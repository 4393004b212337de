#include "Kel7Parameter.h"

#include <fcntl.h>

#include <cstring>

#include "Kel7ParameterNeighbours.h"
#include "TimeDiff.h"
#include "iosLib.h"
#include "memPartLib.h"

char g_pcEthernetContrName[8] = "fei0";
const char g_szKernalVersion[] = "V01.00.00 Mx00 KEl7";

namespace {

using N = CL_Kel7ParameterNeighbours;

void Put32(void* pBuffer, uint32_t ul) { memcpy(pBuffer, &ul, sizeof(ul)); }

}  // namespace

int32_t CL_Kel7Parameter::LeseTimer1(void* pBuffer) {
  if (N::m_pfnRtpGibZeitInMs != nullptr) Put32(pBuffer, static_cast<uint32_t>(N::m_pfnRtpGibZeitInMs()));
  return 0;
}

int32_t CL_Kel7Parameter::LeseTimer10(void* pBuffer) {
  if (N::m_pfnRtpGibZeitInMs != nullptr) Put32(pBuffer, static_cast<uint32_t>(Timer10()));
  return 0;
}

int32_t CL_Kel7Parameter::Timer10() {
  if (N::m_pfnRtpGibZeitInMs == nullptr) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(N::m_pfnRtpGibZeitInMs() / 10));
}

int32_t CL_Kel7Parameter::LeseFastTimer(void* pBuffer) {
  double dUs = static_cast<double>(CL_TimeDiff::GetTsc64()) * CL_TimeDiff::GetNsPerClock() / 1000.0;
  Put32(pBuffer, static_cast<uint32_t>(static_cast<uint64_t>(dUs)));
  return 0;
}

int32_t CL_Kel7Parameter::LeseMemoryfree(void* pBuffer) {
  MEM_PART_STATS stats;
  Put32(pBuffer, memPartInfoGet(memSysPartId, &stats) == OK ? static_cast<uint32_t>(stats.numBytesFree) : 0);
  return 0;
}

int32_t CL_Kel7Parameter::LeseDynIECDataFree(void* pBuffer) {
  PART_ID part = N::m_pfnGetDynIECDataPartId != nullptr ? N::m_pfnGetDynIECDataPartId() : nullptr;
  MEM_PART_STATS stats;
  if (part == nullptr)
    Put32(pBuffer, N::m_pfnGetDynIECDataSize != nullptr ? N::m_pfnGetDynIECDataSize() : 0);
  else
    Put32(pBuffer, memPartInfoGet(part, &stats) == OK ? static_cast<uint32_t>(stats.numBytesFree) : 0);
  return 0;
}

int32_t CL_Kel7Parameter::LeseDynIECDataCounter(void* pBuffer) {
  PART_ID part = N::m_pfnGetDynIECDataPartId != nullptr ? N::m_pfnGetDynIECDataPartId() : nullptr;
  MEM_PART_STATS stats;
  Put32(pBuffer,
        part != nullptr && memPartInfoGet(part, &stats) == OK ? static_cast<uint32_t>(stats.numBlocksAlloc) : 0);
  return 0;
}

int32_t CL_Kel7Parameter::LeseDiskFree(void* pBuffer) {
  Put32(pBuffer, GibDiskSpace("ide0:"));
  return 0;
}

int32_t CL_Kel7Parameter::LeseRamDiskFree(void* pBuffer) {
  Put32(pBuffer, GibDiskSpace("ram0:") / 1024);
  return 0;
}

int32_t CL_Kel7Parameter::LeseIECRetainFree(void* pBuffer) {
  uint32_t ul = 0;
  if (N::m_pfnVezIsStarted != nullptr && N::m_pfnVezIsStarted()) {
    if (N::m_pfnVezGetIECRetainSizeFree != nullptr) ul = N::m_pfnVezGetIECRetainSizeFree();
  } else if (N::m_pfnVezUserGetIECRetainSizeFree != nullptr) {
    ul = N::m_pfnVezUserGetIECRetainSizeFree();
  }
  Put32(pBuffer, ul);
  return 0;
}

uint32_t CL_Kel7Parameter::GibDiskSpace(const char* pcDevice) {
  int fd = vx::open(pcDevice != nullptr ? pcDevice : "ide0:", O_RDONLY);
  if (fd < 0) return 0;
  unsigned long ulFree = 0;
  int r = vx::ioctl(fd, FIONFREE, reinterpret_cast<intptr_t>(&ulFree));
  vx::close(fd);
  if (r != 0) return 0;
  // A host disk has more than 4 GiB free: cut at the top rather than wrap.
  return ulFree > 0xFFFFFFFFul ? 0xFFFFFFFFu : static_cast<uint32_t>(ulFree);
}
