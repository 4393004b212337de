// The controller object's dump and the memory speed test aid.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Quorvane.h"
#include "QuorvaneInternal.h"
#include "sysOrim.h"
#include "tscLib.h"
#include "TimeDiff.h"

namespace {

// The default source of the memory test: a word into the board's NVRAM
// window (the BAR of the last FPGA found).
constexpr uint32_t kMemPerfNvramOffset = 0x420;
constexpr int kMemPerfDefaultSize = 200;

// Turns a pointer into the integer type that the %lx formats expect.
unsigned long hexOf(const void* p) { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)); }

}  // namespace

void CL_Quorvane::Show() {
  QUORVANE_ENTRY();
  printf("CL_Quorvane::Show\n=================\n");
  printf("Logische Adresse : 0x%08x\n", static_cast<unsigned>(CL_Kel7ObjMitPar::GibLogAdr()));
  printf("TypeName : %s\n", GetTypeName());
  printf("CPUType : %d\n", GetCPUType());
  printf("DiskType : %d\n", GetDiskType());
  printf("GetAxisMaxCount: %d\n", GetAxisMaxCount(0));
  printf("GetAxisMaxCount(1): %d\n", GetAxisMaxCount(1));
  printf("GetAxisMaxCount(2): %d\n", GetAxisMaxCount(2));
  printf("GetAxisMaxCount(4): %d\n", GetAxisMaxCount(4));
  printf("MemSize : %d\n", GetMemSize());
  printf("m_lObjTypAddr : 0x%08x\n", static_cast<unsigned>(m_lObjTypAddr));
  printf("m_lIPAdrHost : 0x%08x\n", m_lIPAdrHost);
  printf("m_llokalIPAdr : 0x%08x\n", m_llokalIPAdr);
  // This line and the next repeat the getters' results under member names. GetDiskType queries the
  // card's file system at each call, so a dump asks twice.
  printf("m_pcCPUType : %d\n", GetCPUType());
  printf("m_pcDiskType : %d\n", GetDiskType());
  printf("m_pcOptRight : %s\n", m_pcOptRight);
  printf("m_pcOptLeft : %s\n", m_pcOptLeft);
  printf("m_lRetainInit : %d\n", m_lRetainInit);
  printf("m_pIECOutBereichAlt : 0x%lx\n", hexOf(m_pIECOutBereichAlt));
  printf("m_pIECInBereichAlt : 0x%lx\n", hexOf(m_pIECInBereichAlt));
  printf("m_iecbEnableLoadEff : %d\n", m_iecbEnableLoadEff);
  printf("m_lAvailableLoadPeriod : %d\n", m_lAvailableLoadPeriod);
  printf("m_pVXWMSemControllerEnable : 0x%lx\n", hexOf(m_pVXWMSemControllerEnable));
  printf("m_pKel7Parameter : 0x%lx\n", hexOf(m_pKel7Parameter));
  // A fixed zero, read from no member.
  printf("m_pKel7ParCom1UserState : 0x%lx\n", 0ul);
  printf("m_pKel7ParEnableLoadEff : 0x%lx\n", hexOf(m_pKel7ParEnableLoadEff));
  printf("m_pQuorvaneParProjectTitle : 0x%lx\n", hexOf(m_pQuorvaneParProjectTitle));
  printf("m_pQuorvaneParProjectVersion : 0x%lx\n", hexOf(m_pQuorvaneParProjectVersion));
  printf("m_pQuorvaneParProjectAuthor : 0x%lx\n", hexOf(m_pQuorvaneParProjectAuthor));
  printf("GetSerconRegBaseAddress() : 0x%lx\n", static_cast<unsigned long>(GetSerconRegBaseAddress()));
  printf("GetSerconDPMBaseAddress() : 0x%lx\n", static_cast<unsigned long>(GetSerconDPMBaseAddress()));
  printf("GetSerconIRQ() : %d\n", GetSerconIRQ());
  printf("GetConfigReg() :0x%04x\n", GetConfigReg());
  printf("CL_Quorvane::m_bSercosSyncState : %d\n", m_bSercosSyncState ? 1 : 0);
  fflush(stdout);
}

// Copies the source to the destination and back, timing the first copy as the read and the second
// as the write. The source is written too, with its own bytes, so it must be writable. Both areas
// must hold iSize bytes and must not overlap.
extern "C" void ExecMemPerfTest(char* pcSource, char* pcDestination, int iSize) {
  // Besides choosing the default, this keeps the divisions by iSize below away from zero.
  if (iSize <= 0) iSize = kMemPerfDefaultSize;
  if (pcSource == nullptr) {
    if (g_iOrimDevBaseAddr2 == 0) {
      printf("ExecMemPerfTest: no NVRAM window\n");
      return;
    }
    // The base is a signed int. Going through uint32_t keeps an address such as 0xF0000000 from
    // being sign-extended to 0xFFFFFFFFF0000000 where pointers have 64 bits.
    pcSource = reinterpret_cast<char*>(static_cast<uintptr_t>(static_cast<uint32_t>(g_iOrimDevBaseAddr2)) +
                                       kMemPerfNvramOffset);
  }
  // Stays null when the caller brings a destination, so the free at the end releases only a buffer
  // allocated here.
  char* pcOwn = nullptr;
  if (pcDestination == nullptr) {
    pcOwn = static_cast<char*>(malloc(static_cast<size_t>(iSize)));
    if (pcOwn == nullptr) return;
    pcDestination = pcOwn;
  }
  const uint64_t ull0 = CL_TimeDiff::GetTsc64();
  memcpy(pcDestination, pcSource, static_cast<size_t>(iSize));
  // One stamp both ends the read and starts the write, so nothing between the two copies goes
  // unmeasured.
  const uint64_t ull1 = CL_TimeDiff::GetTsc64();
  memcpy(pcSource, pcDestination, static_cast<size_t>(iSize));
  const uint64_t ull2 = CL_TimeDiff::GetTsc64();
  // Clock ticks times nanoseconds per tick: 6000 ticks at 0.5 ns are 3000 ns, and for 200 bytes
  // the output shows 15 ns per byte.
  const double dRead = static_cast<double>(ull1 - ull0) * CL_TimeDiff::m_dNsPerClock;
  const double dWrite = static_cast<double>(ull2 - ull1) * CL_TimeDiff::m_dNsPerClock;
  printf("Source : 0x%lx Destination : 0x%lx Size : %d\n", hexOf(pcSource), hexOf(pcDestination), iSize);
  printf("READ  : %.0f ns  READ BYTE  : %.2f ns\n", dRead, dRead / iSize);
  printf("WRITE : %.0f ns  WRITE BYTE : %.2f ns\n", dWrite, dWrite / iSize);
  fflush(stdout);
  free(pcOwn);
}
