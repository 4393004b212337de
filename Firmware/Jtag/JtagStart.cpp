// The start of a run: the file opened and positioned behind its header,
// the player run over it, the transport given back.
#include <chrono>
#include <cstdio>

#include "GlobalDebug.h"
#include "GlobalSeams.h"
#include "Jtag.h"
#include "JtagBusTerminals.h"
#include "JtagInternal.h"
#include "QuorvanePCFpga.h"
#include "card.h"

GLOBAL_SEAM_DEFINE(CL_JtagNeighbours, m_pfnJtagBusTerminals, "Tolbus master", 23, E_SeamNeed::WhenProviderBuilt);

namespace {

void Trace(const char* pcFormat, const char* pcArg) {
  if (CL_GlobalDebug::m_bGlobalDebug) CL_GlobalDebug::Insert(62, 1, 0, __LINE__, pcFormat, pcArg);
}

bool FpgaJtagPort() { return g_pQuorvanePCFpga != nullptr && g_pQuorvanePCFpga->m_pUpdateEepromReg != nullptr; }

// Steps 2 to 5 of a start; lHeaderBytes < 0: the shell's variant (any
// file of at least one byte, from byte 0).
int Play(char* pcFile, unsigned char ucModule, int lHeaderBytes, double* pdMs) {
  ulPacketCounterSend = ulPacketCounterReceive = ulPacketCRCError = ulWrongPacketError = 0;
  iInitializeJTAG = 0;
  iJtagError = 0;
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::Insert(62, 1, 1, __LINE__, "JTAG: module %u, transport %d\n", ucModule, ttTarget);
  if (pcFile == nullptr || *pcFile == '\0') {
    Trace("%s", "File Not Found.\n");
    return XSVF_ERROR_NOFILE;
  }
  // The window's base is set to 0 by every bus-terminal update: the
  // legacy card is not driven there.
  if (ttTarget == kJtagLegacyCard && base_port == 0) {
    std::printf("startJtag: no window of the legacy card (base 0)\n");
    std::fflush(stdout);
    return XSVF_ERROR_UNKNOWN;
  }
  FILE* pf = vx::fopen(pcFile, "rb");
  if (pf == nullptr) {
    Trace("ERROR:  Cannot open file %s\n", pcFile);
    return XSVF_ERROR_NOFILE;
  }
  std::fseek(pf, 0, SEEK_END);
  const long lSize = std::ftell(pf);
  const long lSkip = lHeaderBytes < 0 ? 0 : lHeaderBytes;
  if (lSize < 0 || !(lSkip < lSize) || std::fseek(pf, lSkip, SEEK_SET) != 0) {
    std::fclose(pf);
    return XSVF_ERROR_UNKNOWN;
  }
  fposFileSize = lSize - lSkip;
  fposFilePos = 0;
  lProgressPerCent = loldProgressPerCent = 0;
  g_pXsvfIn = pf;
  setPort(kPinTms, 1);
  const auto t0 = std::chrono::steady_clock::now();
  const int r = xsvfExecute();
  const auto t1 = std::chrono::steady_clock::now();
  *pdMs = std::chrono::duration<double, std::milli>(t1 - t0).count();
  g_pXsvfIn = nullptr;
  std::fclose(pf);
  return r;
}

}  // namespace

int startJtag(char* pcFile, unsigned char ucModule, int lHeaderBytes) {
  double dMs = 0;
  const int r = Play(pcFile, ucModule, lHeaderBytes < 0 ? 0 : lHeaderBytes, &dMs);
  if (CL_GlobalDebug::m_bGlobalDebug) CL_GlobalDebug::Insert(62, 1, 0, __LINE__, "Execution Time = %.3f msec\n", dMs);
  ttTarget = kJtagNone;
  return r;
}

int startJtag(char* pcFile, unsigned int, unsigned char ucModule) {
  double dMs = 0;
  const int r = Play(pcFile, ucModule, -1, &dMs);
  if (CL_GlobalDebug::m_bGlobalDebug) CL_GlobalDebug::Insert(62, 1, 0, __LINE__, "Execution Time = %.3f msec\n", dMs);
  ttTarget = kJtagNone;
  return r;
}

int startQuorvanePCUpdate(char* pcFile, int lHeaderBytes) {
  // Without the board FPGA's JTAG block nothing would be clocked and the
  // first compare would fail as if the device were wrong.
  if (!FpgaJtagPort()) {
    std::printf("startQuorvanePCUpdate: no JTAG port on this board\n");
    std::fflush(stdout);
    ttTarget = kJtagNone;
    return XSVF_ERROR_UNKNOWN;
  }
  ttTarget = kJtagBoardFpga;
  ulTest = 0;
  double dMs = 0;
  const int r = Play(pcFile, 0, lHeaderBytes < 0 ? 0 : lHeaderBytes, &dMs);
  std::printf("Execution Time = %.3f msec\n", dMs);
  std::printf("Clocks: %u\n", static_cast<unsigned>(ulTest));
  std::fflush(stdout);
  ttTarget = kJtagNone;
  return r;
}

namespace {
int StartBoardFpgaUpdate(const char* pcPath, int lHeaderLength) {
  return startQuorvanePCUpdate(const_cast<char*>(pcPath), lHeaderLength);
}
}  // namespace

GLOBAL_SEAM_LINK(CL_QuorvanePCFpgaNeighbours, m_pfnStartQuorvanePCUpdate, &StartBoardFpgaUpdate);
