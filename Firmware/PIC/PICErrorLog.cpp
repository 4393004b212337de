// The microcontroller's error log in its external EEPROM: the log pointer,
// one record, the analysis at start with its diagnosis messages, the
// clear, and the newest record as the UPS object shows it.
#include <cstdio>
#include <cstring>

#include "Diag.h"
#include "PIC.h"

namespace {

constexpr int kReadTries = 5;
constexpr int kMaxRecords = 10;
constexpr int kMsgOneError = 54;
constexpr int kMsgMainsError = 55;
constexpr int kMsgOtherError = 302;
constexpr uint8_t kFlagUnread = 1, kFlagMains = 2, kFlagOther = 4;

// One error byte: its bits in order, the text of each and the flag.
struct S_ErrorByte {
  int lByte;
  const char* apcText[7];
  char acFlag[7];
};
constexpr S_ErrorByte kVoltageBytes[] = {
    {1, {"Vin < Vmin", "VAccu < Vmin", "V3.3 < Vmin", "V5 < Vmin", "V+12 < Vmin", "V-12 < Vmin"}, {2, 4, 4, 4, 4, 4}},
    {2, {"Vin < Vshutd", "VAccu < Vshutd", "Vin_jit < Vshutd", "capacitence", "LTC error"}, {2, 4, 4, 4, 4}},
    {3, {"Vin > Vmax", "VAccu > Vmax", "V3.3 > Vmax", "V5 > Vmax", "V+12 > Vmax", "V-12 > Vmax"}, {4, 4, 4, 4, 4, 4}},
    {4,
     {"VcpuCore<Vmin", "VcpuIO < Vmin", "VM2.5 < Vmin", "VM3.3 < Vmin", "VM5 < Vmin", "VM+12 < Vmin", "VM-12 < Vmin"},
     {4, 4, 4, 4, 4, 4, 4}},
    {5,
     {"VcpuCore>Vmax", "VcpuIO > Vmax", "VM2.5 > Vmax", "VM3.3 > Vmax", "VM5 > Vmax", "VM+12 > Vmax", "VM-12 > Vmax"},
     {4, 4, 4, 4, 4, 4, 4}},
};
constexpr S_ErrorByte kTempBytes[] = {
    {6, {"TAccu < Tmin", "TLM75 < Tmin", "TCPU < Tmin", "TM1 < Tmin", "TM2 < Tmin"}, {4, 4, 4, 4, 4}},
    {7, {"TAccu > Tshutd", "TLM75 > Tshutd", "TCPU > Tshutd", "TM1 > Tshutd", "TM2 > Tshutd"}, {4, 4, 4, 4, 4}},
    {8, {"TAccu > Tmax", "TLM75 > Tmax", "TCPU > Tmax", "TM1 > Tmax", "TM2 > Tmax"}, {4, 4, 4, 4, 4}},
    {9, {"I2C bus failed", "LM75 failed"}, {4, 4}},
};
constexpr S_ErrorByte kEnvBytes[] = {
    {10,
     {"fan1stop-shutd", "fan1stop-off", "CpuFanstop-shutd", "CpuFanstop-off", "fan2stop-shutd", "fan2stop-off"},
     {4, 4, 4, 4, 4, 4}},
};

// The kind of the first error message, by its byte.
int KindOf(int lByte) {
  switch (lByte) {
    case 1: case 2: case 4: return 3;
    case 3: case 5: return 4;
    case 6: return 1;
    case 7: case 8: return 2;
    case 9: return 6;
    case 10: return 5;
    default: return 0;
  }
}

const char* SummaryOf(int lKind) {
  static const char* const apc[] = {"", "Temp<Min", "Temp>Max", "Voltage<Min", "Voltage>Max", "Fan error",
                                    "LM75 error"};
  return lKind >= 0 && lKind <= 6 ? apc[lKind] : "";
}

}  // namespace

int CL_PIC::ExternalEEPROMErrorAreaCurrentLogPointer(int* plSlot) {
  uint8_t ucPointer = 0;
  const int r = CommandFrame(E_Frame::B, "ExternalEEPROMErrorAreaCurrentLogPointer", 0x50, nullptr, 0, &ucPointer, 1,
                             0, false);
  // Without direct mode nothing came: the slot stays.
  if (r == 0) *plSlot = static_cast<int8_t>(ucPointer);
  return r;
}

int CL_PIC::ExternalEEPROMErrorAreaReadErrorRecord(int lSlot) {
  if (lSlot < 0 || lSlot >= kErrorSlots) return -2;
  const uint8_t ucSlot = static_cast<uint8_t>(lSlot);
  uint8_t aucAnswer[52];
  std::memcpy(aucAnswer, m_sErrorLogRecord, 50);
  const int r = CommandFrame(E_Frame::B, "ExternalEEPROMErrorAreaReadErrorRecord", 0x51, &ucSlot, 1, aucAnswer,
                             sizeof aucAnswer, 20, false);
  std::memcpy(m_sErrorLogRecord, aucAnswer, 50);
  m_sErrorLogRecord[50] = ucSlot;
  return r;
}

int CL_PIC::ExternalEEPROMErrorAreaClearAllErrors() {
  return CommandFrame(E_Frame::B, "ExternalEEPROMErrorAreaClearAllErrors", 0x52, nullptr, 0, nullptr, 0, 500, false);
}

void CL_PIC::SearchErrorAndCreateMsg(int lByte, char cMask, const char* pcHeading, uint32_t eType, const char* pcText,
                                     char cFlag) {
  if (lByte < 0 || lByte >= static_cast<int>(kErrorRecordBytes)) return;
  if ((m_sErrorLogRecord[lByte] & static_cast<uint8_t>(cMask)) == 0) return;
  char ac[100];
  snprintf(ac, sizeof ac, "%s : %s", pcHeading, pcText);
  if (g_pDiag != nullptr) g_pDiag->InsertMsgText(kMsgOneError, kLogAdr, static_cast<E_GlobalMsgType>(eType), ac);
  m_cErrorFlags = static_cast<uint8_t>(m_cErrorFlags | static_cast<uint8_t>(cFlag));
  if (!m_bFirstErrorKindSet) {
    m_bFirstErrorKindSet = true;
    m_lFirstErrorKind = KindOf(lByte);
  }
}

int CL_PIC::AnalyzeErrorLogger() {
  if (m_bDisableAnalyzeErrorLogger) return 0;
  const unsigned uVersion = m_uwFIVersion & 0x7FFF;
  if (uVersion < ((m_uwFIVersion & 0x8000) ? 0x531u : 0x512u)) return -2;
  m_cErrorFlags = 0;
  int lPointer = 0;
  bool bPointer = false;
  for (int i = 0; i < kReadTries && !bPointer; ++i) bPointer = ExternalEEPROMErrorAreaCurrentLogPointer(&lPointer) == 0;
  // Without a pointer there is no newest record to start from; a pointer
  // outside the ring is no start either.
  if (!bPointer || lPointer < 0 || lPointer >= kErrorSlots) return -1;
  bool bFound = false;
  int lResult = -1;
  for (int k = 0; k < kMaxRecords; ++k) {
    const int lSlot = k > lPointer ? lPointer - k + kErrorSlots : lPointer - k;
    for (int i = 0; i < kReadTries; ++i)
      if (ExternalEEPROMErrorAreaReadErrorRecord(lSlot) == 0) break;
    if (!(m_sErrorLogRecord[49] & kFlagUnread)) {
      if (k == 0) {
        m_lCurrentErrorLogPointer = lSlot;
        std::memcpy(m_sNewestErrorLogRecord, m_sErrorLogRecord, kErrorRecordBytes);
      }
      lResult = 0;
      break;
    }
    if (k == 0) {
      m_lCurrentErrorLogPointer = lSlot;
      std::memcpy(m_sNewestErrorLogRecord, m_sErrorLogRecord, kErrorRecordBytes);
      m_cErrorFlags = kFlagUnread;
      bFound = true;
    }
    char acHeading[32];
    const uint32_t eType = GLOBAL_MSG_TYPE_0X4000;
    auto evaluate = [&](const S_ErrorByte* p, size_t n) {
      for (size_t b = 0; b < n; ++b)
        for (int bit = 0; bit < 7 && p[b].apcText[bit] != nullptr; ++bit)
          SearchErrorAndCreateMsg(p[b].lByte, static_cast<char>(1 << bit), acHeading, eType, p[b].apcText[bit],
                                  p[b].acFlag[bit]);
    };
    if (m_sErrorLogRecord[0] & 0x01) {
      snprintf(acHeading, sizeof acHeading, "-%d : VoltageError", k + 1);
      evaluate(kVoltageBytes, sizeof kVoltageBytes / sizeof kVoltageBytes[0]);
    }
    if (m_sErrorLogRecord[0] & 0x02) {
      snprintf(acHeading, sizeof acHeading, "-%d : TempError", k + 1);
      evaluate(kTempBytes, sizeof kTempBytes / sizeof kTempBytes[0]);
    }
    if (m_sErrorLogRecord[0] & 0x04) {
      snprintf(acHeading, sizeof acHeading, "-%d : EnvError", k + 1);
      evaluate(kEnvBytes, sizeof kEnvBytes / sizeof kEnvBytes[0]);
    }
  }
  if (bFound && g_pDiag != nullptr) {
    if (m_cErrorFlags & kFlagMains) g_pDiag->InsertMsg(kMsgMainsError, kLogAdr);
    if (m_cErrorFlags & kFlagOther)
      g_pDiag->InsertMsg(kMsgOtherError, kLogAdr, GLOBAL_MSG_TYPE_DEFAULT, SummaryOf(m_lFirstErrorKind));
  }
  return lResult;
}

int CL_PIC::GetEEPROMErrorRecord(S_EEPROMErrorRecord* p) {
  if (p == nullptr) return -1;
  const uint8_t* r = m_sNewestErrorLogRecord;
  p->m_lErrorPosition = m_lCurrentErrorLogPointer;
  snprintf(p->m_szGlobalErrorInfo, sizeof p->m_szGlobalErrorInfo, "%02x", r[0]);
  snprintf(p->m_szEnvErrorInfo, sizeof p->m_szEnvErrorInfo, "%02x", r[10]);
  snprintf(p->m_szVoltageErrorInfo, sizeof p->m_szVoltageErrorInfo, "%02x.%02x.%02x.%02x.%02x", r[1], r[2], r[3], r[4],
           r[5]);
  snprintf(p->m_szTempErrorInfo, sizeof p->m_szTempErrorInfo, "%02x.%02x.%02x.%02x", r[6], r[7], r[8], r[9]);
  if (r[49] & 0x02) p->m_bErrorLastCycle = true;
  return 0;
}
