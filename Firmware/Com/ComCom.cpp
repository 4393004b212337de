/*
 * Turns a port's parameters into driver settings and reads from the port without waiting. The
 * constructor ties each setting's parameter object to a member, and Open takes those members,
 * picks the device and sends the settings as a series of requests. Reading, counting and flushing
 * rely on the descriptor Open stores and answer kNotOpen without one. Writing and closing are left
 * to the base class.
 */
#include "ComCom.h"

#include <fcntl.h>

#include <new>

#include "Global.h"
#include "I8250.h"
#include "Kel7NumPar.h"
#include "Kel7StringPar.h"
#include "iosLib.h"
#include "sioLib.h"

namespace {

constexpr int32_t kType = 0x17000000;
constexpr int32_t kParCount = 7;
constexpr unsigned kNameSize = 41;
// The tty driver's requests as the board numbers them.
constexpr int kFionread = 1;
constexpr int kFioflush = 2;
constexpr int kFiosetoptions = 3;
constexpr int kFiorflush = 26;
constexpr int kFiowflush = 27;

}  // namespace

CL_ComCom::CL_ComCom(S_LogicalAddress stLogAdr) : CL_Kel7ObjMitPar(stLogAdr, kParCount) {
  SchreibName(kType, "COMCOM");
  // The parameters sit under the type byte of the type name, not the
  // device component's module type.
  const int32_t lOwn = m_lLogAdr;
  // Only the top byte changes: 0x80000001 would become 0x17000001. The own address comes back once
  // the parameters are made.
  m_lLogAdr = static_cast<int32_t>((static_cast<uint32_t>(lOwn) & 0x00FFFFFFu) | static_cast<uint32_t>(kType));
  struct Row {
    int32_t lMin, lMax, lDefault;
    const char* pcName;
    int32_t* plVar;
  } const rows[] = {
      {2, 2, 2, "Device", &m_lDevice},   {0, 7, 5, "Baudrate", &m_lBaudrate}, {0, 2, 0, "StopBits", &m_lStopBits},
      {0, 2, 1, "Parity", &m_lParity},   {0, 1, 1, "Bits", &m_lBits},         {0, 2, 1, "SSType", &m_lSSType},
  };
  int i = 0;
  for (const Row& r : rows) {
    // The row order fixes the addresses: Device gets 0x17000001 and SSType 0x17000006. The name
    // follows the loop with i at 6 and gets 0x17000007, so a row moved or inserted renumbers the
    // others.
    m_apPar[i] = new (std::nothrow) CL_Kel7Int32Par(r.lMin, r.lMax, r.lDefault, kType | (i + 1), "EF", r.pcName, this,
                                                    r.plVar, nullptr, nullptr, nullptr, nullptr);
    ++i;
  }
  m_apPar[i] = new (std::nothrow) CL_Kel7StringPar(kNameSize, kType | (i + 1), "ED", "Name", this,
                                                   const_cast<char*>(GibName()), nullptr, nullptr, nullptr, nullptr);
  m_lLogAdr = lOwn;
  for (CL_Kel7Par* p : m_apPar)
    if (p == nullptr) _assert_suspend("CL_ComCom: no memory for a parameter\n");
}

CL_ComCom::~CL_ComCom() {
  for (int i = 0; i < kParCount; ++i) {
    // Parameter numbers start at 1, array places at 0. The entry is set to null before its object
    // is deleted.
    SetzeInstanz(i + 1, nullptr);
    delete m_apPar[i];
  }
}

// The defaults give CS8 | PARENB: eight bits, even parity, one stop bit. Odd parity needs PARENB
// as well as PARODD.
uint32_t CL_ComCom::HwOptions() const {
  uint32_t ul = m_lBits != 0 ? CS8 : CS7;
  if (m_lStopBits == 1) ul |= STOPB;
  if (m_lParity == 1) ul |= PARENB;
  if (m_lParity == 2) ul |= PARENB | PARODD;
  return ul;
}

int32_t CL_ComCom::LineType() const {
  if (m_lSSType == 0) return I8250_LINE_RS232;
  if (m_lSSType == 2) return I8250_LINE_RS485_2WIRE;
  return I8250_LINE_RS485_4WIRE;
}

int32_t CL_ComCom::Open() {
  // Opening again closes the old descriptor first, which would otherwise be lost when m_iFd is
  // overwritten.
  if (IsOpen()) Close();
  const char* pcDevice = m_lDevice == 1 ? "/tyCo/0" : m_lDevice == 2 ? "/tyCo/1" : nullptr;
  if (pcDevice == nullptr) return kNotOpen;
  const int iFd = vx::open(pcDevice, O_RDWR);
  if (iFd < 0) return kNotOpen;
  m_iFd = iFd;
  // An index outside the table falls back to entry 5, 9600 baud.
  const int32_t lRate = m_lBaudrate >= 0 && m_lBaudrate < 8 ? lBaudrateTab[m_lBaudrate] : lBaudrateTab[5];
  const struct {
    int iRequest;
    intptr_t lArg;
  } steps[] = {
      {SIO_BAUD_SET, lRate},
      {SIO_HW_OPTS_SET, static_cast<intptr_t>(HwOptions())},
      {kFiosetoptions, 0},  // raw: no line editing, echo or translation
      {SIO_TYPE_SET, LineType()},
      {SIO_FIFO_PURGE, 0},
      {kFioflush, 0},
  };
  // The driver's own error numbers are results, not failures.
  for (const auto& s : steps)
    if (vx::ioctl(m_iFd, s.iRequest, s.lArg) == -1) return kNotOpen;
  return 0;
}

int32_t CL_ComCom::Waiting() {
  int n = 0;
  // The driver stores the count through the address passed as the argument.
  if (vx::ioctl(m_iFd, kFionread, reinterpret_cast<intptr_t>(&n)) == -1) return kNotOpen;
  return n;
}

int32_t CL_ComCom::Read(char* pcBuffer, int32_t lLength) {
  if (!IsOpen()) return kNotOpen;
  if (lLength < 1) return 0;
  const int32_t n = Waiting();
  // Stopping at zero keeps the call from blocking in the read below; a failed count passes on as
  // -2.
  if (n <= 0) return n;
  const ssize_t r = vx::read(m_iFd, pcBuffer, static_cast<size_t>(lLength));
  return r < 0 ? kNotOpen : static_cast<int32_t>(r);
}

int32_t CL_ComCom::GetReadCount() {
  if (!IsOpen()) return kNotOpen;
  return Waiting();
}

int32_t CL_ComCom::Flush(bool bReceive, bool bTransmit) {
  if (!IsOpen()) return kNotOpen;
  // Each side is cleared twice, by the serial driver's FIFO request and by the tty's flush. Their
  // results do not change the answer.
  if (bReceive) {
    vx::ioctl(m_iFd, SIO_RX_FIFO_PURGE, 0);
    vx::ioctl(m_iFd, kFiorflush, 0);
  }
  if (bTransmit) {
    vx::ioctl(m_iFd, SIO_TX_FIFO_PURGE, 0);
    vx::ioctl(m_iFd, kFiowflush, 0);
  }
  return 0;
}
