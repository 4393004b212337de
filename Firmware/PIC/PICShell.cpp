// The driver's service words in the kernel shell: the debug and delay
// switches, the settings they write, the comparison of the two ways of
// reading the status record, and the dumps of the record, the settings
// EEPROM, the error log and the current limits.
#include <cstdio>
#include <cstring>

#include "GlobalDebug.h"
#include "PIC.h"
#include "PICShell.h"
#include "iosLib.h"
#include "semLib.h"
#include "shell.h"
#include "taskLib.h"

namespace {

// The calling shell's input; standard input outside a shell line.
int ReadStdIn(char* pc, int n) {
  const int k = host::shellInputRead(pc, n);
  if (k >= 0) return k;
  const ssize_t r = vx::read(STD_IN, pc, static_cast<size_t>(n));
  return r > 0 ? static_cast<int>(r) : 0;
}

void FlushStdIn() {
  if (!host::shellInputFlush()) vx::ioctl(STD_IN, FIORFLUSH);
}

void Line(char c, int n) {
  for (int i = 0; i < n; ++i) putchar(c);
  putchar('\n');
}

// One table row of a record or of the settings: its number, the byte,
// the description and the value by type.
void Row(const S_PICDataDescription* pTable, const uint8_t* pBytes, size_t n, size_t i, CL_PIC* pPic) {
  const S_PICDataDescription& d = pTable[i];
  const uint8_t ucMsb = pBytes[i];
  const uint8_t ucLsb = i + 1 < n ? pBytes[i + 1] : 0;
  const unsigned uNo = static_cast<unsigned>(i + 1);
  const int t = d.lType;
  if (t == 0) {
    printf("0x%.2X | 0x%.2X      | %-65s |\n", uNo, ucMsb, d.acDescription);
  } else if (t == 1 || t == 2 || t == 9 || t == 14) {
    int v = 0;
    if (t == 1) v = ucMsb * 256 + ucLsb;
    if (t == 2) v = static_cast<int8_t>(ucMsb);
    if (t == 9) v = pPic->GetBatteryTempFromADValue(static_cast<char>(ucMsb), static_cast<char>(ucLsb));
    if (t == 14) v = ucMsb * 60 + static_cast<int8_t>(ucLsb);
    printf("0x%.2X | 0x%.2X      | %-65s | %6d %-2s\n", uNo, ucMsb, d.acDescription, v, d.acUnit);
  } else if ((t >= 3 && t <= 8) || (t >= 10 && t <= 13)) {
    printf("0x%.2X | 0x%.2X      | %-65s | %6.2f %-2s\n", uNo, ucMsb, d.acDescription,
           PicTypedVoltage(pPic, t, ucMsb, ucLsb), d.acUnit);
  }
}

void Table(const char* pcTitle, const char* pcHeading, const S_PICDataDescription* pTable, const uint8_t* pBytes,
           size_t n, CL_PIC* pPic) {
  putchar('\n');
  Line('*', 120);
  printf("%s\n", pcTitle);
  Line('*', 120);
  printf("%s\n", pcHeading);
  Line('-', 120);
  for (size_t i = 0; i < n; ++i) Row(pTable, pBytes, n, i, pPic);
  putchar('\n');
  fflush(stdout);
}

CL_PIC* Boot() { return g_pPIC_PointerBootloaderAndFwImageMode; }

// The legend of the error bytes the error-log dump prints.
struct S_Legend {
  int lByte;
  const char* pcTitle;
  const char* apcBits[8];
};
const S_Legend kLegend[] = {
    {0x00, "Global error byte", {"Temperature error", "Voltage error", "Environment error", "-", "-", "-", "-", "-"}},
    {0x01, "Voltage below minimum", {"Mains", "Battery", "ATX +3.3V", "ATX +5V", "ATX +12V", "ATX -12V", "-", "-"}},
    {0x02, "Voltage below shutdown level", {"Mains", "Battery", "-", "-", "-", "-", "-", "-"}},
    {0x03, "Voltage above maximum", {"Mains", "Battery", "ATX +3.3V", "ATX +5V", "ATX +12V", "ATX -12V", "-", "-"}},
    {0x04, "PC board voltage below minimum", {"CPU core", "CPU I/O", "+2.5V", "+3.3V", "+5V", "+12V", "-12V", "-"}},
    {0x05, "PC board voltage above maximum", {"CPU core", "CPU I/O", "+2.5V", "+3.3V", "+5V", "+12V", "-12V", "-"}},
    {0x06, "Temperature below minimum", {"Battery", "LM75", "CPU", "Sensor #1", "Sensor #2", "-", "-", "-"}},
    {0x07, "Temperature above shutdown level", {"Battery", "LM75", "CPU", "Sensor #1", "Sensor #2", "-", "-", "-"}},
    {0x08, "Temperature above maximum", {"Battery", "LM75", "CPU", "Sensor #1", "Sensor #2", "-", "-", "-"}},
    {0x09, "Temperature errors, rest", {"LM75 failure", "Fan failure", "-", "-", "-", "-", "-", "-"}},
    {0x0A, "Environment error", {"Mains lost", "Battery lost", "Power-off timer", "-", "-", "-", "-", "-"}},
    {0x31, "Flag byte", {"Entry not read", "Start counter bit 0", "Start counter bit 1", "-", "-", "-", "-", "-"}},
};

}  // namespace

int (*CL_PIC::m_pfnConsoleRead)(char* pc, int n) = &ReadStdIn;
void (*CL_PIC::m_pfnConsoleFlush)() = &FlushStdIn;

double PicTypedVoltage(CL_PIC* p, int lType, uint8_t ucMsb, uint8_t ucLsb) {
  const char m = static_cast<char>(ucMsb), l = static_cast<char>(ucLsb);
  switch (lType) {
    case 3: return p->GetMainPowerVoltageFromADValue(m, l);
    case 4: return p->GetATX_3_3VoltageFromADValue(m, l);
    case 5: return p->GetATX_5VoltageFromADValue(m, l);
    case 6: return p->GetATX_12VoltageFromADValue(m, l);
    case 7: return p->GetATX_Minus12VoltageFromADValue(m, l);
    case 8: return p->GetBatteryVoltageFromADValue(m, l);
    case 10: return p->GetMainboard_Under4_1VoltageFromADValue(m);
    case 11: return p->GetMainboard_5VoltageFromADValue(m);
    case 12: return p->GetMainboard_12VoltageFromADValue(m);
    case 13: return p->GetMainboard_Minus_12VoltageFromADValue(m);
    default: return 0.0;
  }
}

// --- Dumps -------------------------------------------------------------------------------

void CL_PIC::ShowMicEnvData() {
  Table("MicEnvData",
        "Byte | Hex-Value | Beschreibung                                                      | Wert [Einheit] ",
        parrayMicEnvStatusData, m_sMicrocontrollerEnviromentalStatusData, kEnvStatusBytes, this);
}

void CL_PIC::ShowInternalEEPROMData() {
  Table("InternalEEPROMData",
        "Byte | Hex-Value | Beschreibung                                            | Wert [Einheit]",
        parrayInternalEEPROMMessages, m_sInternalEEPROMData, kEEPROMBytes, this);
}

void CL_PIC::ShowAllExternalErrorLogs(int lSlot) {
  int lPointer = 0;
  ExternalEEPROMErrorAreaCurrentLogPointer(&lPointer);
  printf("Aktuelle ErrorPointerPosition = 0x%X = %d\n", static_cast<unsigned>(lPointer), lPointer);
  Line('*', 93);
  printf("          | GE |         VoltageError          |        TempError        | EnvError | Flag\n");
  printf("          |    | Min   Shutd Max   Min   Max   | Min   Shutd Max   Rest  |          |\n");
  printf("ErrorSlot | 00 | 01    02    03    04    05    | 06    07    08    09    |    0A    | 31\n");
  Line('-', 93);
  int lStart = lSlot != 0 ? lSlot : lPointer;
  if (lStart >= kErrorSlots) lStart = kErrorSlots - 1;
  for (int s = lStart; s >= 0; --s) {
    ExternalEEPROMErrorAreaReadErrorRecord(s);
    const uint8_t* r = m_sErrorLogRecord;
    // The newest slot of an empty log says nothing.
    if (lSlot == 0 && s == lStart && r[0] == 0) continue;
    printf("0x%X      | ", static_cast<unsigned>(s));
    printf("%X | ", r[0]);
    for (int i = 1; i <= 5; ++i) printf("%X    ", r[i]);
    printf("| ");
    for (int i = 6; i <= 9; ++i) printf("%X    ", r[i]);
    printf("|    ");
    printf("%X    |", r[10]);
    printf(" %X\n", r[49]);
  }
  putchar('\n');
  fflush(stdout);
}

void CL_PIC::ShowAllExternalEEPROMMessages() {
  for (int lSlot = 1; lSlot <= 31; ++lSlot) {
    ExternalEEPROMMemoryRead(lSlot);
    int lLast = -1;
    for (int i = 0; i < static_cast<int>(kDisplayChars); ++i)
      if (m_sExternalEEPROMData[i] != ' ' && m_sExternalEEPROMData[i] != '\0') lLast = i;
    if (lLast < 0) continue;
    char ac[kDisplayChars + 1];
    std::memcpy(ac, m_sExternalEEPROMData, kDisplayChars);
    ac[kDisplayChars] = '\0';
    printf("%d ExternalEEPROMMessage : %s\n", lSlot, ac);
    for (int i = 0; i <= lLast; ++i) printf("%X ", static_cast<uint8_t>(m_sExternalEEPROMData[i]));
    putchar('\n');
  }
  fflush(stdout);
}

void CL_PIC::ShowErrorLogData() {
  putchar('\n');
  Line('*', 98);
  printf("ErrorLogData, Error Position = %d\n", m_sErrorLogRecord[50]);
  Line('*', 98);
  printf("Byte | last Read | last Error | Beschreibung                                     | Wert [Einheit] \n");
  Line('-', 98);
  printf("Pos  = 0x%.2X      | 0x%.2X       |                                                  |                \n",
         m_sErrorLogRecord[50], m_sNewestErrorLogRecord[50]);
  Line('-', 98);
  const uint8_t* n = m_sNewestErrorLogRecord;
  for (int i = 0; i < 50; ++i) {
    const S_PICDataDescription& d = parrayEEPROMErrorRecordDescriptionMessages[i];
    const int t = d.lType;
    const uint8_t ucLsb = n[i + 1];
    double v = 0;
    bool bTyped = true;
    if (t == 1) v = n[i] * 256 + ucLsb;
    else if (t == 2) v = static_cast<int8_t>(n[i]);
    else if (t == 9) v = GetBatteryTempFromADValue(static_cast<char>(n[i]), static_cast<char>(ucLsb));
    else if (t == 14) v = n[i] * 60 + static_cast<int8_t>(ucLsb);
    else if (t == 15) v = (n[i] * 2 + (ucLsb >> 7)) * 0.5;
    else if ((t >= 3 && t <= 8) || (t >= 10 && t <= 13)) v = PicTypedVoltage(this, t, n[i], ucLsb);
    else bTyped = false;
    if (bTyped)
      printf("0x%.2X | 0x%.2X      | 0x%.2X       | %-48s | %6.1f %-2s\n", i, m_sErrorLogRecord[i], n[i],
             d.acDescription, v, d.acUnit);
    else
      printf("0x%.2X | 0x%.2X      | 0x%.2X       | %-48s |\n", i, m_sErrorLogRecord[i], n[i], d.acDescription);
    // A two-byte value's low byte gets a plain row of its own next.
    if (bTyped && (t == 1 || t == 9 || t == 14 || t == 15 || (t >= 3 && t <= 8)) && i + 1 < 50) {
      ++i;
      printf("0x%.2X | 0x%.2X      | 0x%.2X       | %-48s |\n", i, m_sErrorLogRecord[i], n[i],
             parrayEEPROMErrorRecordDescriptionMessages[i].acDescription);
    }
  }
  putchar('\n');
  fflush(stdout);
}

void CL_PIC::ShowCurrentLimits() {
  printf("Aktuelle Werte und Grenzwerte der PIC-Version = %s\n", m_szPICVersion);
  const uint8_t* e = m_sInternalEEPROMData;
  // Voltage config #1..#5 at 32..36, temperature config #1..#3 at 37..39.
  auto mark = [e](int lByte, int lBit) { return (e[lByte] >> lBit) & 1 ? 'x' : ' '; };
  const S_UpsStaticData& s = m_sUpsStaticData;
  const uint8_t* r = m_sMicrocontrollerEnviromentalStatusData;
  const char* const pcHead = "Wert                | Min      | Shutd    | PowerOff | Max      | Aktuell";
  printf("%s\n", pcHead);
  Line('-', 80);
  printf("Vin       [V]       | %6.2f %c | %6.2f %c |      -   | %6.2f %c | %6.2f\n", s.uwMainPowerVoltMinLevel,
         mark(32, 0), s.uwMainPowerVoltShutdownLevel, mark(33, 0), s.uwMainPowerVoltMaxLevel, mark(34, 0),
         GetMainPowerVoltageFromADValue(static_cast<char>(r[11]), static_cast<char>(r[12])));
  printf("Vbat      [V]       | %6.2f %c | %6.2f %c |      -   | %6.2f %c | %6.2f\n", s.uwBatteryVoltMinLevel,
         mark(32, 1), s.uwBatteryVoltShutdownLevel, mark(33, 1), s.uwBatteryVoltMaxLevel, mark(34, 1),
         GetBatteryVoltageFromADValue(static_cast<char>(r[13]), static_cast<char>(r[14])));
  struct S_Pair {
    const char* pcName;
    double dMin, dMax;
    int lByte, lBit;
    double dNow;
  };
  const S_Pair aPairs[] = {
      {"ATX 3,3   [V]", s.uwATX_P3_3VoltMinLevel, s.uwATX_P3_3VoltMaxLevel, 32, 2,
       GetATX_3_3VoltageFromADValue(static_cast<char>(r[15]), static_cast<char>(r[16]))},
      {"ATX 5     [V]", s.uwATX_P5VoltMinLevel, s.uwATX_P5VoltMaxLevel, 32, 3,
       GetATX_5VoltageFromADValue(static_cast<char>(r[17]), static_cast<char>(r[18]))},
      {"ATX +12   [V]", s.uwATX_P12VoltMinLevel, s.uwATX_P12VoltMaxLevel, 32, 4,
       GetATX_12VoltageFromADValue(static_cast<char>(r[19]), static_cast<char>(r[20]))},
      {"ATX -12   [V]", s.uwATX_M12VoltMinLevel, s.uwATX_M12VoltMaxLevel, 32, 5,
       GetATX_Minus12VoltageFromADValue(static_cast<char>(r[21]), static_cast<char>(r[22]))},
      {"Mainb CPU [V]", s.uwQrvPc_CpuCoreVoltMinLevel, s.uwQrvPc_CpuCoreVoltMaxLevel, 35, 0,
       GetMainboard_Under4_1VoltageFromADValue(static_cast<char>(r[23]))},
      {"Mainb IO  [V]", s.uwQrvPc_CpuIOVoltMinLevel, s.uwQrvPc_CpuIOVoltMaxLevel, 35, 1,
       GetMainboard_Under4_1VoltageFromADValue(static_cast<char>(r[24]))},
      {"Mainb 2,5 [V]", s.uwQrvPc_P2_5VoltMinLevel, s.uwQrvPc_P2_5VoltMaxLevel, 35, 2,
       GetMainboard_Under4_1VoltageFromADValue(static_cast<char>(r[25]))},
      {"Mainb 3,3 [V]", s.uwQrvPc_P3_3VoltMinLevel, s.uwQrvPc_P3_3VoltMaxLevel, 35, 3,
       GetMainboard_Under4_1VoltageFromADValue(static_cast<char>(r[26]))},
      {"Mainb 5   [V]", s.uwQrvPc_P5VoltMinLevel, s.uwQrvPc_P5VoltMaxLevel, 35, 4,
       GetMainboard_5VoltageFromADValue(static_cast<char>(r[27]))},
      {"Mainb +12 [V]", s.uwQrvPc_P12VoltMinLevel, s.uwQrvPc_P12VoltMaxLevel, 35, 5,
       GetMainboard_12VoltageFromADValue(static_cast<char>(r[28]))},
      {"Mainb -12 [V]", s.uwQrvPc_M12VoltMinLevel, s.uwQrvPc_M12VoltMaxLevel, 35, 6,
       GetMainboard_Minus_12VoltageFromADValue(static_cast<char>(r[29]))},
  };
  for (const S_Pair& p : aPairs) {
    // ATX supplies: minimum in #1, maximum in #3; PC board: #4 and #5.
    const int lMaxByte = p.lByte == 32 ? 34 : 36;
    printf("%-13s       | %6.2f %c |      -   |      -   | %6.2f %c | %6.2f\n", p.pcName, p.dMin, mark(p.lByte, p.lBit),
           p.dMax, mark(lMaxByte, p.lBit), p.dNow);
  }
  printf("                    |          |          |          |          |\n");
  struct S_Temp {
    const char* pcName;
    double dMin, dShutd, dMax;
    int lNow;
  };
  const S_Temp aTemps[] = {
      {"Tbat      [C]", s.uwBatteryTempMinLevel, s.uwBatteryTempShutdownLevel, s.uwBatteryTempPowerOffLevel,
       GetBatteryTempFromADValue(static_cast<char>(r[30]), static_cast<char>(r[31]))},
      {"TLm75     [C]", s.uwLM75TempMinLevel, s.uwLM75TempShutdownLevel, s.uwLM75TempPowerOffLevel,
       static_cast<int8_t>(r[32])},
      {"TCpu      [C]", s.uwCPUTempMinLevel, s.uwCPUTempShutdownLevel, s.uwCPUTempPowerOffLevel,
       static_cast<int8_t>(r[33])},
      {"TMainb#1  [C]", s.uwQrvPcSensor1TempMinLevel, s.uwQrvPcSensor1TempShutdownLevel,
       s.uwQrvPcSensor1TempPowerOffLevel, static_cast<int8_t>(r[34])},
      {"TMainb#2  [C]", s.uwQrvPcSensor2TempMinLevel, s.uwQrvPcSensor2TempShutdownLevel,
       s.uwQrvPcSensor2TempPowerOffLevel, static_cast<int8_t>(r[35])},
  };
  int lBit = 0;
  for (const S_Temp& t : aTemps) {
    printf("%-13s       | %6d %c | %6d %c |      -   | %6d %c | %6d\n", t.pcName, static_cast<int>(t.dMin),
           mark(37, lBit), static_cast<int>(t.dShutd), mark(38, lBit), static_cast<int>(t.dMax), mark(39, lBit),
           t.lNow);
    ++lBit;
  }
  fflush(stdout);
}

int CL_PIC::CompareMicEnvData() {
  // A cyclic read under way first: the two records then stem from the
  // same moment of the microcontroller.
  for (int i = 0; i < 2000 && !m_bEnvDataCycleStarted; ++i) taskDelay(MsToTicks(1) > 0 ? MsToTicks(1) : 1);
  MicrocontrollerEnviromentalStatusDataUnload_Command();
  const bool bTaken = semTake(m_pSemUpsDynamicData, MsToTicks(kSemTimeoutMs)) == OK;
  int r = 0;
  for (size_t i = 0; i < kCyclicRecordBytes; ++i) {
    if (m_sMicEnvStatusDataCmd[i] == m_sMicrocontrollerEnviromentalStatusData[i]) continue;
    printf("[0x%X] | Cmd = 0x%X | Cycle = 0x%X  | %s\n", static_cast<unsigned>(i + 1), m_sMicEnvStatusDataCmd[i],
           m_sMicrocontrollerEnviromentalStatusData[i], parrayMicEnvStatusData[i].acDescription);
    r = -2;
  }
  if (bTaken) semGive(m_pSemUpsDynamicData);
  fflush(stdout);
  return r;
}

// --- Shell words -------------------------------------------------------------------------

extern "C" {

int SetShortStatusOutput(void) {
  if (Boot() == nullptr) return -1;
  Boot()->m_bShortStatusOutput = !Boot()->m_bShortStatusOutput;
  return 0;
}

int EnableCommandDelay(void) {
  if (Boot() == nullptr) return -1;
  Boot()->m_bCommandDelay = true;
  return 0;
}

int DisableCommandDelay(void) {
  if (Boot() == nullptr) return -1;
  Boot()->m_bCommandDelay = false;
  return 0;
}

int PicDebugOff(void) {
  CL_GlobalDebug::SetGlobalDebug(false);
  CL_GlobalDebug::SetModuleMask(CL_PIC::kDebugComponent, CL_PIC::kDebugModule, 0);
  CL_GlobalDebug::SetModuleLevel(CL_PIC::kDebugComponent, CL_PIC::kDebugModule, 0);
  return 0;
}

int PicDebugInitCommandOn(void) {
  CL_GlobalDebug::SetGlobalDebug(true);
  CL_GlobalDebug::SetModuleMask(CL_PIC::kDebugComponent, CL_PIC::kDebugModule, static_cast<uint32_t>(-257));
  CL_GlobalDebug::SetModuleLevel(CL_PIC::kDebugComponent, CL_PIC::kDebugModule, 5);
  return 0;
}

int PicDebugGetInternalEEPROMValuesOn(void) {
  CL_GlobalDebug::SetGlobalDebug(true);
  CL_GlobalDebug::SetModuleMask(CL_PIC::kDebugComponent, CL_PIC::kDebugModule, static_cast<uint32_t>(-129));
  CL_GlobalDebug::SetModuleLevel(CL_PIC::kDebugComponent, CL_PIC::kDebugModule, 5);
  return 0;
}

int PowerConfirmationSet(int lSeconds) {
  if (Boot() == nullptr) return -1;
  // The power-on timer holds minutes and seconds in one byte each.
  if (lSeconds < 0 || lSeconds > 255 * 60 + 59) {
    printf("PowerConfirmationSet: seconds 0 to %d\n", 255 * 60 + 59);
    return -1;
  }
  S_InternalEEPROMDataElement a[3] = {{0x89, 3},
                                      {0x8A, static_cast<char>(lSeconds / 60)},
                                      {0x8B, static_cast<char>(lSeconds % 60)}};
  Boot()->InternalEEPROMMemoryWriteAndApply(a, 3);
  return 0;
}

int SetNewAccuVoltageDefaults(void) {
  if (Boot() == nullptr) return -1;
  S_InternalEEPROMDataElement a[3] = {{0x34, static_cast<char>(0xDA)},
                                      {0x99, static_cast<char>(0xF3)},
                                      {0x9B, static_cast<char>(0xA4)}};
  Boot()->InternalEEPROMMemoryWriteAndApply(a, 3);
  Boot()->InternalEEPROMMemoryReading();
  return 0;
}

int CompareMicEnvDataProtocollCmd(void) {
  if (Boot() == nullptr) return -1;
  return Boot()->CompareMicEnvData();
}

int ReadExternalEEPROMErrors(int lSlot) {
  if (Boot() == nullptr) return -1;
  if (lSlot < 0 || lSlot >= CL_PIC::kErrorSlots) {
    printf("ReadExternalEEPROMErrors: slot 0 to %d\n", CL_PIC::kErrorSlots - 1);
    return -1;
  }
  Boot()->ShowAllExternalErrorLogs(lSlot);
  Line('*', 93);
  printf("\n\n");
  for (const S_Legend& l : kLegend) {
    printf("Byte 0x%.2X: %s\n", l.lByte, l.pcTitle);
    for (int b = 0; b < 8; ++b) printf("    Bit %d -> %s\n", b, l.apcBits[b]);
  }
  fflush(stdout);
  return 0;
}

int ReadExternalEEPROMMessages(void) {
  if (Boot() != nullptr) Boot()->ShowAllExternalEEPROMMessages();
  return 0;
}

int ShowMicEnvData(void) {
  if (Boot() == nullptr) return -1;
  Boot()->ShowMicEnvData();
  return 0;
}

int ShowInternalEEPROMData(void) {
  if (Boot() == nullptr) return -1;
  Boot()->ShowInternalEEPROMData();
  return 0;
}

int ShowAllExternalErrorLogs(int lSlot) {
  if (Boot() == nullptr) return -1;
  if (lSlot < 0 || lSlot >= CL_PIC::kErrorSlots) {
    printf("ShowAllExternalErrorLogs: slot 0 to %d\n", CL_PIC::kErrorSlots - 1);
    return -1;
  }
  Boot()->ShowAllExternalErrorLogs(lSlot);
  return 0;
}

int ShowAllExternalEEPROMMessages(void) {
  if (Boot() == nullptr) return -1;
  Boot()->ShowAllExternalEEPROMMessages();
  return 0;
}

int ShowErrorLogData(void) {
  if (Boot() == nullptr) return -1;
  Boot()->ShowErrorLogData();
  return 0;
}

int ShowCurrentLimits(void) {
  if (Boot() == nullptr) return -1;
  Boot()->ShowCurrentLimits();
  return 0;
}

}  // extern "C"
