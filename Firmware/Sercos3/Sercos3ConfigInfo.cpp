/*
 * Keeps a snapshot table of the devices on the bus and writes it as XML or as console text. Phase
 * 2 clears the table and fills one entry per slave, phase 3 adds its start time, and phase 1 drops
 * the links to the slave objects. Save and Show print from a heap copy taken under the semaphore,
 * so the lock is not held during slow output. Both outputs run through the same writer functions,
 * which keeps their fields and order alike. Each entry owns its module code array, so tables must
 * be duplicated and emptied with CopySCI and ClearSCI, not by plain assignment.
 */
#include "Sercos3ConfigInfo.h"

#include <cinttypes>
#include <cstring>
#include <new>

#include "GlobalDebug.h"
#include "GlobalSeams.h"
#include "Sercos3.h"
#include "Sercos3Slave.h"
#include "SercosDevice.h"
#include "SercosSlave.h"
#include "TimeConvert.h"
#include "card.h"
#include "semLib.h"
#include "taskLib.h"

namespace {

// The parentheses zero the new table. CopySCI clears its destination first and so frees every list
// pointer in it, which is why those pointers must start as null. The texts alone take about 800
// bytes per entry, over 160,000 bytes for 200 entries, so the table goes on the heap and not on a
// task's stack.
tSercos3ConfigInfo* AllocateTable() { return new (std::nothrow) tSercos3ConfigInfo(); }

}  // namespace

GLOBAL_SEAM_DEFINE_DEFAULT(CL_Sercos3ConfigInfo, m_pfnTableAllocate, AllocateTable, "Sercos III configuration info",
                           10);

namespace {

constexpr int kDebugModule = 4;
constexpr int kTimeText = 80;
constexpr uint32_t kFirstFWVersionWithoutFirstModule = 54;
constexpr size_t kModuleListBytes = sizeof(uint64_t) * kSercos3ConfigInfoModules;
static_assert(kModuleListBytes == 2040, "255 module type codes");

// Copies at most the buffer's size less one characters.
template <size_t N>
void CopyText(char (&acDest)[N], const char* pcSource) {
  // A null source becomes an empty text, so FillEntry can pass on getter results without checking
  // each one.
  if (pcSource == nullptr) {
    acDest[0] = '\0';
    return;
  }
  // The search stops at N - 1, so a long or unterminated source is not read further and the
  // terminator fits. A 50-character text for a 41-byte field gives n = 40 and the terminator lands
  // in acDest[40]. The cut may split a UTF-8 character; the XML output then shows its leftover
  // bytes as '?'.
  const size_t n = strnlen(pcSource, N - 1);
  std::memcpy(acDest, pcSource, n);
  acDest[n] = '\0';
}

// FillEntry uses this to decide who gets motor data and WriteEntry to decide who prints it, so
// both stay in step.
bool IsDrive(int32_t lDeviceType) {
  return lDeviceType == CL_SercosSlave::DEVICE_DRIVE_MODEL_7 || lDeviceType == CL_SercosSlave::DEVICE_DRIVE_MODEL_11;
}

// The length of the well-formed UTF-8 sequence at p (at most n bytes), or
// 0 when the byte there starts none.
size_t Utf8Sequence(const unsigned char* p, size_t n) {
  const unsigned char c = p[0];
  size_t len = 0;
  uint32_t min = 0;
  uint32_t cp = 0;
  // The lead byte fixes the length, the smallest code point allowed for that length and the first
  // payload bits. C0 and C1 are left out because they could only start overlong forms of ASCII,
  // and F5 upwards would lie beyond 0x10FFFF.
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2, min = 0x80, cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3, min = 0x800, cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4, min = 0x10000, cp = c & 0x07;
  } else {
    return 0;
  }
  // Checked before the following bytes are read, so a sequence cut off by the end of the text is
  // refused without reading past it.
  if (len > n) return 0;
  for (size_t i = 1; i < len; i++) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  // Refuses overlong forms, surrogates and values beyond Unicode. E2 82 AC builds 0x2, 0x82,
  // 0x20AC and passes with length 3; E0 80 80 builds 0, below the minimum 0x800, and ED A0 80
  // builds the surrogate 0xD800, so both give 0.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// Where the table goes: the XML file (attributes) or the console (one
// line per field).
class Out {
 public:
  // The file is borrowed: the caller opens and closes it. Single writes are not checked here; Save
  // asks for the stream's error state once at the end.
  Out(FILE* pFile, bool bXml) : m_pFile(pFile), m_bXml(bXml) {}

  // A text attribute. Slaves and configurations supply these texts, so
  // the markup characters are escaped and a byte no XML reader accepts
  // (a control character, a byte outside well-formed UTF-8) becomes '?'.
  void Text(const char* pcName, const char* pcValue) {
    if (!m_bXml) {
      std::fprintf(m_pFile, "%s = %s\n", pcName, pcValue);
      return;
    }
    std::fprintf(m_pFile, " %s=\"", pcName);
    const auto* p = reinterpret_cast<const unsigned char*>(pcValue);
    size_t n = std::strlen(pcValue);
    while (n > 0) {
      const unsigned char c = *p;
      size_t step = 1;
      switch (c) {
        case '&': std::fputs("&amp;", m_pFile); break;
        case '<': std::fputs("&lt;", m_pFile); break;
        case '>': std::fputs("&gt;", m_pFile); break;
        case '"': std::fputs("&quot;", m_pFile); break;
        case '\'': std::fputs("&apos;", m_pFile); break;
        default:
          // Tab and line feed fall in here too, so an attribute value stays on one line.
          if (c < 0x20) {
            std::fputc('?', m_pFile);
          } else if (c < 0x80) {
            std::fputc(c, m_pFile);
          } else if ((step = Utf8Sequence(p, n)) != 0) {
            std::fwrite(p, 1, step, m_pFile);
          } else {
            // Utf8Sequence has just set step to 0. Without this reset the loop would not advance
            // past the bad byte and would never end.
            step = 1;
            std::fputc('?', m_pFile);
          }
          break;
      }
      p += step;
      n -= step;
    }
    std::fputc('"', m_pFile);
  }
  void Number(const char* pcName, long long llValue) {
    char ac[24];
    // The longest value, the most negative 64-bit number, has 20 characters with its sign, so 24
    // bytes are enough.
    std::snprintf(ac, sizeof ac, "%lld", llValue);
    Text(pcName, ac);
  }
  void Hex(const char* pcName, uint32_t ulValue) {
    char ac[12];
    std::snprintf(ac, sizeof ac, "0x%08x", ulValue);
    Text(pcName, ac);
  }
  void Time(const char* pcName, uint64_t udlMs) {
    char ac[kTimeText] = {};
    CL_TimeConvert time;
    time.SetTime(static_cast<unsigned long long>(udlMs));
    time.GetTimeString(ac, sizeof ac);
    Text(pcName, ac);
  }
  FILE* File() const { return m_pFile; }
  bool Xml() const { return m_bXml; }

 private:
  FILE* m_pFile;
  bool m_bXml;
};

// The module lines of an I/O entry: the first index written and the
// count, both 0 when the entry has none.
void ModuleRange(const tSercos3ConfigInfoEntry& rEntry, int* piFirst, int* piCount) {
  *piFirst = 0;
  *piCount = 0;
  // Both results are already 0, so each early return means no module lines. The count comes from
  // the device object through the slave link, so an entry whose link phase 1 has dropped prints
  // none, even if it still holds its codes.
  if (rEntry.lDeviceType != CL_Sercos3ConfigInfo::kDeviceTypeIoDevice || rEntry.paudlListOfModuleTypeCodes == nullptr ||
      rEntry.pSercos3Slave == nullptr)
    return;
  const CL_SercosDevice* pDevice = rEntry.pSercos3Slave->m_pDevice;
  S_SercosDeviceIoModules stModules{};
  if (pDevice == nullptr || !pDevice->GetIoModules(&stModules)) return;
  // The count is limited to 255 because the caller uses it as the end index into a list of that
  // length.
  const uint32_t ulCount = stModules.ulCount < static_cast<uint32_t>(kSercos3ConfigInfoModules)
                               ? stModules.ulCount
                               : static_cast<uint32_t>(kSercos3ConfigInfoModules);
  // Here the first module is skipped, from firmware 55 on; 54 still lists it. The count is an end
  // index and is not reduced: with 5 modules the caller runs j from 1 to 4 and writes four lines
  // numbered 1 to 4. With a count of 0 or 1 it writes none.
  if (rEntry.VendorCode == 1 && !stModules.bKeepFirstModule &&
      stModules.ulFirmwareVersion > kFirstFWVersionWithoutFirstModule) {
    *piFirst = 1;
    CL_GlobalDebug::InsertM(90, kDebugModule, 5, static_cast<int>(0x80000000u), __LINE__,
                            "RQ8 FW version > 54 detected\n");
  }
  *piCount = static_cast<int>(ulCount);
}

// The fields of one entry in the order of the file.
void WriteEntry(Out& o, const tSercos3ConfigInfoEntry& e) {
  const bool bDrive = IsDrive(e.lDeviceType);
  o.Hex("stLogicalAddress.udiType", e.stLogicalAddress.ulModuleType);
  o.Hex("stLogicalAddress.udiInstance", e.stLogicalAddress.ulInstance);
  o.Hex("stLogicalAddress.udiParameterId", e.stLogicalAddress.ulParameterId);
  o.Number("VendorCode", e.VendorCode);
  o.Text("VendorDeviceId", e.VendorDeviceId);
  o.Text("Name", e.Name);
  // For other devices the drive fields are left out altogether, not written empty, so a reader of
  // the file must treat them as optional.
  if (bDrive) o.Text("PowerSupply", e.PowerSupply);
  o.Number("WorkingMode", e.WorkingMode);
  o.Number("WorkingState", e.WorkingState);
  o.Number("IdentificationMode", e.IdentificationMode);
  o.Number("TopologyAddress", e.TopologyAddress);
  o.Number("ConfiguredTopologyAddress", e.ConfiguredTopologyAddress);
  o.Number("SercosAddress", e.SercosAddress);
  o.Number("ConfiguredSercosAddress", e.ConfiguredSercosAddress);
  o.Text("SerialNumberController", e.SerialNumberController);
  o.Text("ConfiguredSerialNumberController", e.ConfiguredSerialNumberController);
  o.Text("ApplicationType", e.ApplicationType);
  o.Text("ConfiguredApplicationType", e.ConfiguredApplicationType);
  if (bDrive) {
    o.Text("SerialNumberMotor", e.SerialNumberMotor);
    o.Text("ConfiguredSerialNumberMotor", e.ConfiguredSerialNumberMotor);
    o.Text("MotorType", e.MotorType);
  }
  o.Text("ControllerType", e.ControllerType);
  o.Text("FW_Version", e.FW_Version);
  o.Text("HW_Version", e.HW_Version);
  o.Text("BootloaderVersion", e.BootloaderVersion);
  o.Text("FPGA_Version", e.FPGA_Version);
  o.Number("RERRCounter", e.RERRCounter);
  o.Text("IPAddress", e.IPAddress);
  o.Text("Subnetmask", e.Subnetmask);
  o.Text("Gateway", e.Gateway);
  o.Text("MACAddress", e.MACAddress);
}

// The whole table, to the file or the console.
void WriteTable(Out& o, const tSercos3ConfigInfo& t) {
  FILE* f = o.File();
  // Limits the loop to the array, whatever count the table carries.
  const int iEntries = t.NumOfEntries < kSercos3ConfigInfoEntries ? t.NumOfEntries : kSercos3ConfigInfoEntries;
  if (o.Xml()) {
    std::fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", f);
    std::fprintf(f,
                 "<SERCOS_CONFIG_INFO_VERSION3 xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                 "xsi:noNamespaceSchemaLocation=\"%s\">\n",
                 CL_Sercos3ConfigInfo::kSchemaLocation);
    // The start tag stays open on purpose: the Number and Time calls below add their attributes to
    // it, and the '>' after them closes it.
    std::fputs("\t<SCI", f);
  } else {
    std::fputs("=== Sercos3ConfigInfo ===\n", f);
  }
  o.Number("NumOfEntries", t.NumOfEntries);
  o.Number("NumOfPhysicalDevices", t.NumOfPhysicalDevices);
  o.Number("PhaseRunUpCount", t.PhaseRunUpCount);
  o.Time("TimePhase2", t.TimePhase2);
  // The time is 0 from the clearing in phase 2 until phase 3 starts, so a table saved in between
  // has no such attribute.
  if (t.TimePhase3 != 0) o.Time("TimePhase3", t.TimePhase3);
  std::fputs(o.Xml() ? ">\n" : "\n", f);
  for (int i = 0; i < iEntries; i++) {
    const tSercos3ConfigInfoEntry& e = t.aSCIEntry[i];
    int iFirst = 0;
    int iCount = 0;
    ModuleRange(e, &iFirst, &iCount);
    if (o.Xml()) {
      std::fputs("\t\t<SCI_ENTRY", f);
    } else {
      std::fprintf(f, "+++ Entry #%i +++\n", i);
    }
    WriteEntry(o, e);
    const bool bModules = e.lDeviceType == CL_Sercos3ConfigInfo::kDeviceTypeIoDevice;
    if (o.Xml()) {
      // An I/O device gets an open element even when it has no module lines, and others are closed
      // at once. The end tag after the module loop depends on the same flag; the two must change
      // together or the XML is no longer well formed.
      std::fputs(bModules ? ">\n" : "/>\n", f);
    } else if (bModules) {
      std::fputs("ListOfModuleTypeCodes:\n", f);
    }
    // SI counts the lines written, from 1.
    for (int j = iFirst; j < iCount; j++) {
      const unsigned long long udlCode = e.paudlListOfModuleTypeCodes[j];
      const int iSI = j - iFirst + 1;
      if (o.Xml()) {
        std::fprintf(f, "\t\t\t<SCI_MODULE SI=\"%d\" ModuleTypeCode=\"0x%016llx\"/>\n", iSI, udlCode);
      } else {
        std::fprintf(f, "\tSI=%d ModuleTypeCode=0x%016llx\n", iSI, udlCode);
      }
    }
    if (o.Xml()) {
      if (bModules) std::fputs("\t\t</SCI_ENTRY>\n", f);
    } else {
      std::fputc('\n', f);
    }
  }
  if (o.Xml()) std::fputs("\t</SCI>\n</SERCOS_CONFIG_INFO_VERSION3>\n", f);
}

// Restores the calling task's priority on every way out of Save.
class PriorityGuard {
 public:
  PriorityGuard() {
    // Task id 0 means the calling task. In VxWorks 0 is the highest priority and 255 the lowest,
    // so the file is written behind all other work. A task at priority 0 is left as it is, and the
    // destructor restores only what was really changed.
    if (taskPriorityGet(0, &m_iPriority) == OK && m_iPriority != 0) {
      m_bLowered = taskPrioritySet(0, CL_Sercos3ConfigInfo::kSavePriority) == OK;
    }
  }
  ~PriorityGuard() {
    if (m_bLowered) taskPrioritySet(0, m_iPriority);
  }
  PriorityGuard(const PriorityGuard&) = delete;
  PriorityGuard& operator=(const PriorityGuard&) = delete;

 private:
  int m_iPriority = 0;
  bool m_bLowered = false;
};

// Holds the semaphore for a scope. It is a binary semaphore, which the same task cannot take
// twice: a method holding a Lock must not call another that takes one, or it waits for itself
// forever.
class Lock {
 public:
  explicit Lock(SEM_ID p) : m_p(p) { semTake(m_p, WAIT_FOREVER); }
  ~Lock() { semGive(m_p); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  SEM_ID m_p;
};

}  // namespace

void SercosConfigInfoAttribute(FILE* pFile, const char* pcName, const char* pcValue) {
  Out o(pFile, true);
  o.Text(pcName, pcValue != nullptr ? pcValue : "");
}

CL_Sercos3ConfigInfo::CL_Sercos3ConfigInfo(CL_Sercos3* pSercos3)
    : m_pSercos3(pSercos3), m_SCI(), m_pLock(semBCreate(SEM_Q_PRIORITY, SEM_FULL)) {
  // All the locking below relies on this semaphore, so an object without it must not come into
  // being.
  if (m_pLock == nullptr) throw std::bad_alloc();
}

CL_Sercos3ConfigInfo::~CL_Sercos3ConfigInfo() {
  // Clears without the lock, since the semaphore is about to go; no other task may still be using
  // the object.
  ClearUnlocked(m_SCI);
  semDelete(m_pLock);
}

// Frees the lists and zeroes the table, so that clearing twice does not free twice. The list
// pointers must be null or owned by the table, so a table with uninitialised memory must not be
// passed. The caller holds the lock where one is needed.
void CL_Sercos3ConfigInfo::ClearUnlocked(tSercos3ConfigInfo& rSCI) {
  for (tSercos3ConfigInfoEntry& e : rSCI.aSCIEntry) delete[] e.paudlListOfModuleTypeCodes;
  std::memset(&rSCI, 0, sizeof rSCI);
  rSCI.lReserved = -1;
}

void CL_Sercos3ConfigInfo::ClearSCI() { ClearSCI(m_SCI); }

void CL_Sercos3ConfigInfo::ClearSCI(tSercos3ConfigInfo& rSCI) {
  Lock lock(m_pLock);
  ClearUnlocked(rSCI);
}

void CL_Sercos3ConfigInfo::CopySCI(const tSercos3ConfigInfo& rSource, tSercos3ConfigInfo& rDestination) {
  // Copying a table onto itself would clear the source before it was read.
  if (&rSource == &rDestination) return;
  // Must come before the Lock below, because ClearSCI takes the same semaphore itself.
  ClearSCI(rDestination);
  Lock lock(m_pLock);
  std::memcpy(&rDestination, &rSource, sizeof rDestination);
  for (int i = 0; i < kSercos3ConfigInfoEntries; i++) {
    const uint64_t* pSource = rSource.aSCIEntry[i].paudlListOfModuleTypeCodes;
    uint64_t*& rpDest = rDestination.aSCIEntry[i].paudlListOfModuleTypeCodes;
    // The memcpy has also copied the source's pointer. It is dropped before anything else, or two
    // tables would own and free the same array.
    rpDest = nullptr;
    if (pSource == nullptr) continue;
    rpDest = new (std::nothrow) uint64_t[kSercos3ConfigInfoModules];
    // If the allocation failed, the entry keeps its other fields and a null list, for which no
    // module lines are written.
    if (rpDest != nullptr) std::memcpy(rpDest, pSource, kModuleListBytes);
  }
}

bool CL_Sercos3ConfigInfo::GetSercos3ConfigInfo(tSercos3ConfigInfo* pSCI) {
  if (pSCI == nullptr) return false;
  // The destination's old lists are freed first, so the caller must pass a table that is zeroed or
  // was filled here before.
  CopySCI(m_SCI, *pSCI);
  return true;
}

void CL_Sercos3ConfigInfo::ChangeToPhase1Callback() {
  Lock lock(m_pLock);
  for (tSercos3ConfigInfoEntry& e : m_SCI.aSCIEntry) e.pSercos3Slave = nullptr;
}

// Expects a cleared entry: what the slave or its device does not supply stays 0 or empty. Without
// a bound device the type stays 0, so neither the drive nor the I/O parts apply, but the slave's
// own identification is still recorded.
void CL_Sercos3ConfigInfo::FillEntry(tSercos3ConfigInfoEntry& e, CL_Sercos3Slave* pSlave) {
  e.pSercos3Slave = pSlave;
  CL_SercosDevice* pDevice = pSlave->m_pDevice;
  CL_SercosSlave* pSlavePart = pDevice != nullptr ? pDevice->GetSercosSlaveRef() : nullptr;
  if (pDevice != nullptr) {
    e.stLogicalAddress = pDevice->GibStLogAdr();
    e.WorkingMode = pDevice->m_lWorkingModeActive;
    e.WorkingState = pDevice->m_lWorkingState;
    e.IdentificationMode = pDevice->m_lIdentificationModeActive;
    e.ConfiguredTopologyAddress = pDevice->m_uwConfiguredTopologyAddress;
    e.lDeviceType = pSlavePart != nullptr ? pSlavePart->E_DeviceType : 0;
    CopyText(e.Name, pDevice->GibName());
    CopyText(e.IPAddress, pDevice->m_szIPAddress);
    CopyText(e.Subnetmask, pDevice->m_szSubnetmask);
    CopyText(e.Gateway, pDevice->m_szGateway);
    // Read into a local buffer first, so that a failed read leaves the entry's text empty.
    char acMAC[sizeof e.MACAddress] = {};
    if (pDevice->ReadMACAddressPar(acMAC) == 0) CopyText(e.MACAddress, acMAC);
    // The station's whole list of 255 codes is kept.
    S_SercosDeviceIoModules stModules{};
    constexpr auto kCodes = static_cast<uint32_t>(kSercos3ConfigInfoModules);
    // The copy below has a fixed length of 2040 bytes, so only a list of exactly 255 codes is
    // taken; a shorter one would be read past its end. The device type must be set before this
    // test.
    if (e.lDeviceType == kDeviceTypeIoDevice && pDevice->GetIoModules(&stModules) &&
        stModules.paullTypeCodes != nullptr && stModules.ulTypeCodes == kCodes) {
      if (e.paudlListOfModuleTypeCodes == nullptr) {
        e.paudlListOfModuleTypeCodes = new (std::nothrow) uint64_t[kSercos3ConfigInfoModules];
      }
      if (e.paudlListOfModuleTypeCodes != nullptr)
        std::memcpy(e.paudlListOfModuleTypeCodes, stModules.paullTypeCodes, kModuleListBytes);
    }
  } else {
    CopyText(e.IPAddress, "0.0.0.0");
    CopyText(e.Subnetmask, "0.0.0.0");
    CopyText(e.Gateway, "0.0.0.0");
  }
  e.VendorCode = pSlave->m_uwVendorCode;
  e.TopologyAddress = pSlave->m_uwTopologicalAddress;
  e.SercosAddress = pSlave->m_uwSercosAddress;
  CopyText(e.FPGA_Version, pSlave->m_szFPGA_Version);
  CopyText(e.VendorDeviceId, pSlave->m_szVendorDeviceId);
  CopyText(e.ControllerType, pSlave->m_szControllerType);
  CopyText(e.FW_Version, pSlave->m_szFW_Version);
  CopyText(e.HW_Version, pSlave->m_szHW_Version);
  CopyText(e.BootloaderVersion, pSlave->m_szBootloaderVersion);
  CopyText(e.SerialNumberController, pSlave->m_szSerialNumberController);
  CopyText(e.ApplicationType, pSlave->m_szApplicationType);
  if (IsDrive(e.lDeviceType) && pSlavePart != nullptr && pSlavePart->GetMotorType() != nullptr) {
    CopyText(e.MotorType, pSlavePart->GetMotorType());
    CopyText(e.SerialNumberMotor, pSlavePart->GetSerialNumberMotor());
  }
}

void CL_Sercos3ConfigInfo::ChangeToPhase2Callback() {
  // Clearing zeroes the whole table, so the run-up counter is carried across it by hand. It has 16
  // bits and goes from 65535 back to 0.
  const uint16_t uwRunUps = m_SCI.PhaseRunUpCount;
  ClearSCI();
  m_SCI.PhaseRunUpCount = uwRunUps;
  int iEntries = 0;
  if (m_pSercos3 != nullptr) {
    m_SCI.TimePhase2 = static_cast<uint64_t>(m_pSercos3->m_llCP2StartTimeMs);
    // Entries follow the order of the master's slave list. Slaves beyond the 200th are left out,
    // and NumOfEntries counts only those stored.
    for (CL_Sercos3Slave* p = m_pSercos3->ExamineSlave(0); p != nullptr && iEntries < kSercos3ConfigInfoEntries;
         p = m_pSercos3->ExNextSlave(0, p)) {
      FillEntry(m_SCI.aSCIEntry[iEntries++], p);
    }
  }
  m_SCI.PhaseRunUpCount = static_cast<uint16_t>(uwRunUps + 1);
  m_SCI.NumOfEntries = static_cast<uint16_t>(iEntries);
}

void CL_Sercos3ConfigInfo::ChangeToPhase3Callback() {
  Lock lock(m_pLock);
  // Without a master the time becomes 0, which the output treats as not reached.
  m_SCI.TimePhase3 = m_pSercos3 != nullptr ? static_cast<uint64_t>(m_pSercos3->m_llCP3StartTimeMs) : 0;
}

// Returns null when the table cannot be allocated. Otherwise the caller must hand the copy to
// FreeWorkingCopy.
tSercos3ConfigInfo* CL_Sercos3ConfigInfo::WorkingCopy() {
  tSercos3ConfigInfo* p = m_pfnTableAllocate();
  if (p != nullptr) CopySCI(m_SCI, *p);
  return p;
}

void CL_Sercos3ConfigInfo::FreeWorkingCopy(tSercos3ConfigInfo* p) {
  // The table has no destructor to free its lists, so they must be released before the delete. As
  // the table is deleted here, any allocator put into the seam must create it with new.
  ClearSCI(*p);
  delete p;
}

int32_t CL_Sercos3ConfigInfo::Save(const char* pcFileName) {
  if (pcFileName == nullptr) return kErrOpen;
  // Only card names: the layer refuses a name that would leave the card.
  FILE* pFile = vx::fopen(pcFileName, "wb");
  if (pFile == nullptr) return kErrOpen;
  // Declared after the file is opened and destroyed on return, so writing and closing both run at
  // the low priority.
  PriorityGuard priority;
  int32_t lResult = Save(pFile);
  // Closing can fail too, but an earlier error such as -9999 is kept as the result.
  if (std::fclose(pFile) != 0 && lResult == 0) lResult = kErrOpen;
  return lResult;
}

int32_t CL_Sercos3ConfigInfo::Save(FILE* pFile) {
  if (pFile == nullptr) return kErrOpen;
  tSercos3ConfigInfo* pCopy = WorkingCopy();
  if (pCopy == nullptr) return kErrNoMemory;
  Out o(pFile, true);
  WriteTable(o, *pCopy);
  FreeWorkingCopy(pCopy);
  // A full card must not pass for a written file.
  return std::fflush(pFile) != 0 || std::ferror(pFile) != 0 ? kErrOpen : 0;
}

// Prints the same table as Save, but at the caller's own priority and with texts unescaped.
void CL_Sercos3ConfigInfo::Show() {
  tSercos3ConfigInfo* pCopy = WorkingCopy();
  if (pCopy == nullptr) {
    std::printf("...error\n");
    return;
  }
  Out o(stdout, false);
  WriteTable(o, *pCopy);
  std::fflush(stdout);
  FreeWorkingCopy(pCopy);
}

extern "C" {

int32_t ExecSercosConfigInfoSave(char* pcFileName) {
  if (pcFileName == nullptr) {
    std::printf("error - no file name\n");
    return -1;
  }
  // The command can be typed before the master or its table exists. The -1 for that differs from
  // Save's own codes, -485 and -9999.
  if (g_pSercos3 == nullptr || g_pSercos3->m_pConfigInfo == nullptr) {
    std::printf("...error\n");
    return -1;
  }
  return g_pSercos3->m_pConfigInfo->Save(pcFileName);
}

int32_t ExecSercos3ConfigInfoShow() {
  if (g_pSercos3 == nullptr || g_pSercos3->m_pConfigInfo == nullptr) {
    std::printf("...error\n");
    return -1;
  }
  g_pSercos3->m_pConfigInfo->Show();
  return 0;
}
}
