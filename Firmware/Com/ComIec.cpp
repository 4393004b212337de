#include "ComIec.h"

#include <cstdio>
#include <new>

#include "Addr32.h"
#include "Com.h"
#include "Global.h"
#include "I8250.h"
#include "Kel7StringPar.h"
#include "checkedCopy.h"
#include "iosLib.h"

namespace {

constexpr int32_t kType = 0x18000000;
constexpr int32_t kNamePar = 0xAD;
constexpr unsigned kNameSize = 41;
// What one call moves between the program and the port at a time: the
// program's buffer is copied through it, so a bad address in a program
// ends the call with -2 instead of faulting under the tty driver's lock.
constexpr int32_t kChunk = 512;

// Requests that store an int through their argument.
bool FillsResultCell(int32_t lRequest) {
  switch (lRequest) {
    case 1:  // FIONREAD as the board numbers it
    case FIONREAD:
    case FIONWRITE:
    case SIO_BAUD_GET:
    case SIO_HW_OPTS_GET:
    case SIO_MODE_GET:
    case SIO_AVAIL_MODES_GET:
    case SIO_RX_FIFO_GET:
    case SIO_TX_FIFO_GET:
    case SIO_TYPE_GET:
    case SIO_FLUSH_TICKS_GET:
    case SIO_DCD_GET:
    case SIO_RI_GET:
    case SIO_DSR_GET:
    case SIO_CTS_GET:
    case SIO_PROTOCOLTYPE_GET:
      return true;
    default:
      return false;
  }
}

void* ProgramAddress(int32_t l) { return reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<uint32_t>(l))); }

}  // namespace

CL_ComIec::CL_ComIec(S_LogicalAddress stLogAdr) : CL_Kel7ObjMitPar(stLogAdr, kNamePar) {
  const int32_t lOwn = m_lLogAdr;
  m_lLogAdr = static_cast<int32_t>((static_cast<uint32_t>(lOwn) & 0x00FFFFFFu) | static_cast<uint32_t>(kType));
  m_pNamePar = new (std::nothrow) CL_Kel7StringPar(kNameSize, kType | kNamePar, "ED", "Name", this,
                                                   const_cast<char*>(GibName()), nullptr, nullptr, nullptr, nullptr);
  m_lLogAdr = lOwn;
  if (m_pNamePar == nullptr) _assert_suspend("CL_ComIec: no memory for the name parameter\n");
}

CL_ComIec::~CL_ComIec() {
  SetzeInstanz(kNamePar, nullptr);
  delete m_pNamePar;
}

// A parent of another kind is no port: taking it for one would call into
// an object that has none of these operations.
CL_Com* CL_ComIec::GetCom() const { return dynamic_cast<CL_Com*>(GetObjParent()); }

int32_t CL_ComIec::ComIecOpen() {
  CL_Com* p = GetCom();
  return p == nullptr ? kNoneBound : p->Open();
}

int32_t CL_ComIec::ComIecClose() {
  CL_Com* p = GetCom();
  return p == nullptr ? kNoneBound : p->Close();
}

int32_t CL_ComIec::ComIecGetReadCount() {
  CL_Com* p = GetCom();
  return p == nullptr ? kNoneBound : p->GetReadCount();
}

int32_t CL_ComIec::ComIecRead(uint8_t* pbyBuffer, int32_t lLength) {
  CL_Com* p = GetCom();
  if (p == nullptr) return kNoneBound;
  char ac[kChunk];
  const int32_t r = p->Read(ac, lLength < kChunk ? lLength : kChunk);
  if (r > 0 && !host::copyChecked(pbyBuffer, ac, static_cast<size_t>(r))) return CL_Com::kNotOpen;
  return r;
}

int32_t CL_ComIec::ComIecWrite(const uint8_t* pbyBuffer, int32_t lLength) {
  CL_Com* p = GetCom();
  if (p == nullptr) return kNoneBound;
  if (lLength < 1) return p->Write(nullptr, lLength);
  int32_t lDone = 0;
  while (lDone < lLength) {
    char ac[kChunk];
    const int32_t n = lLength - lDone < kChunk ? lLength - lDone : kChunk;
    if (!host::copyChecked(ac, pbyBuffer + lDone, static_cast<size_t>(n))) return lDone > 0 ? lDone : CL_Com::kNotOpen;
    const int32_t w = p->Write(ac, n);
    if (w < 0) return lDone > 0 ? lDone : w;
    lDone += w;
    if (w < n) break;
  }
  return lDone;
}

int32_t CL_ComIec::ComIecIoctl(int32_t lRequest, int32_t lArgument) {
  CL_Com* p = GetCom();
  if (p == nullptr) return kNoneBound;
  if (!FillsResultCell(lRequest) || lArgument == 0) return p->Ioctl(lRequest, lArgument);
  // The driver fills a cell of its own; the program's is written checked.
  int iCell = 0;
  uint32_t ulCell = 0;
  // The firmware's memory lies below 2 GiB: the cell's address fits.
  const bool bLow = Addr32From(&iCell, &ulCell);
  const int32_t r = p->Ioctl(lRequest, bLow ? static_cast<int32_t>(ulCell) : 0);
  if (r == 0 && !host::copyChecked(ProgramAddress(lArgument), &iCell, sizeof iCell)) return CL_Com::kNotOpen;
  return r;
}

int32_t CL_ComIec::ComIecFlush(uint8_t byFirst, uint8_t bySecond) {
  CL_Com* p = GetCom();
  return p == nullptr ? kNoneBound : p->Flush(byFirst == 1, bySecond == 1);
}

void CL_ComIec::Show() {
  printf("CL_ComIec:: Show\n");
  printf("----------------------------------------\n");
  printf("Log Addr      =0x%x\n", static_cast<unsigned>(GibLogAdr()));
  printf("Name      =%s\n", GibName());
  CL_Com* p = GetCom();
  printf("GetCom()      =%lx\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)));
  if (p != nullptr) {
    auto* pParent = dynamic_cast<CL_Kel7ObjMitPar*>(GetObjParent());
    printf("Parent Log Addr      =0x%x\n", static_cast<unsigned>(pParent->GibLogAdr()));
    printf("Parent Name      =%s\n", pParent->GibName());
  }
}
