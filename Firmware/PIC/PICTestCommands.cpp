// The microcontroller's test and service commands for the kernel shell:
// one request of its protocol with test arguments (PICTest) and its help,
// the firmware update, verify and read-back step by step, the display
// texts of its external EEPROM, the interactive change of settings, and
// the dump of the driver's members.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "GlobalDebug.h"
#include "PIC.h"
#include "PICShell.h"
#include "semLib.h"

namespace {

// Highest address that counts as a setting. The bytes above it, 0xFE and 0xFF, hold the checksum
// and belong to the driver, so the write paths refuse them. As addresses start at 0 there are
// kLastSetting + 1 = 254 settings, which is why the count limits below add one.
constexpr int kLastSetting = 253;

// The microcontroller module's debug settings for the length of a call.
class DebugScope {
 public:
  // The initialiser list reads the three current values before the body overwrites them; setting
  // first would save the new values and lose the old ones. The global flag is forced on as well,
  // whatever it was before.
  DebugScope(uint32_t ulMask, unsigned char ucLevel)
      : m_bFlag(CL_GlobalDebug::GetGlobalDebug()),
        m_ulMask(CL_GlobalDebug::GetModuleMask(CL_PIC::kDebugComponent, CL_PIC::kDebugModule)),
        m_ucLevel(CL_GlobalDebug::GetModuleLevel(CL_PIC::kDebugComponent, CL_PIC::kDebugModule)) {
    CL_GlobalDebug::SetGlobalDebug(true);
    CL_GlobalDebug::SetModuleMask(CL_PIC::kDebugComponent, CL_PIC::kDebugModule, ulMask);
    CL_GlobalDebug::SetModuleLevel(CL_PIC::kDebugComponent, CL_PIC::kDebugModule, ucLevel);
  }
  // Runs on each way out of the block, early returns included, so a word can leave anywhere and
  // still put the settings back. Scopes may nest: the inner one restores what the outer one had
  // set.
  ~DebugScope() {
    CL_GlobalDebug::SetGlobalDebug(m_bFlag);
    CL_GlobalDebug::SetModuleMask(CL_PIC::kDebugComponent, CL_PIC::kDebugModule, m_ulMask);
    CL_GlobalDebug::SetModuleLevel(CL_PIC::kDebugComponent, CL_PIC::kDebugModule, m_ucLevel);
  }
  // A copy would restore the same saved values a second time, possibly after another scope had
  // changed them, so copying is ruled out.
  DebugScope(const DebugScope&) = delete;
  DebugScope& operator=(const DebugScope&) = delete;

 private:
  bool m_bFlag;
  uint32_t m_ulMask;
  unsigned char m_ucLevel;
};

// Fetches the driver for the words that go through the bootloader pointer. A null pointer is
// reported here but still returned, so each caller has to test the result and leave.
CL_PIC* Boot() {
  if (g_pPIC_PointerBootloaderAndFwImageMode == nullptr) printf("g_pPIC_PointerBootloaderAndFwImageMode ungueltig\n");
  return g_pPIC_PointerBootloaderAndFwImageMode;
}

// The same for g_pPIC. The two pointers are separate globals and are tested separately: a word
// that works through one may still be refused through the other.
CL_PIC* App() {
  if (g_pPIC == nullptr) printf("g_pPIC ungueltig\n");
  return g_pPIC;
}

// An unset hook counts as no UPS object. The null test must stay in front of the call, since &&
// stops there.
bool UsvConfigured() {
  return CL_PICNeighbours::m_pfnUsvObjectConfigured != nullptr && CL_PICNeighbours::m_pfnUsvObjectConfigured();
}

// A number outside its range: a line naming the range, nothing sent.
bool InRange(const char* pcWhat, int lValue, int lMin, int lMax) {
  // Both ends belong to the range. Values are printed as unsigned hexadecimal, so address 254 for
  // command 0x31 gives "PICTest 0x31: address 0xFE outside 0x0-0xFD, nothing sent", and -1 shows
  // as 0xFFFFFFFF.
  if (lValue >= lMin && lValue <= lMax) return true;
  printf("%s 0x%X outside 0x%X-0x%X, nothing sent\n", pcWhat, static_cast<unsigned>(lValue),
         static_cast<unsigned>(lMin), static_cast<unsigned>(lMax));
  return false;
}

// For arguments that are codes with gaps between them, where a range would let wrong ones through.
// 0x23 against the fan sources is refused with "0x23 not one of 0x22 0x33 0x44 0x55"; the list
// printed is the one tested, so the two can't drift apart.
bool OneOf(const char* pcWhat, int lValue, std::initializer_list<int> values) {
  for (int v : values)
    if (v == lValue) return true;
  printf("%s 0x%X not one of", pcWhat, static_cast<unsigned>(lValue));
  for (int v : values) printf(" 0x%X", static_cast<unsigned>(v));
  printf(", nothing sent\n");
  return false;
}

// A caller's text of n bytes that a command fills or reads: at most
// lMax bytes, and a text at all.
bool TextFits(const char* pcText, int n, int lMax) {
  // No bytes asked for means the text is never touched, so a null pointer passes here. Only a
  // positive count needs a real text and the limit.
  if (n <= 0) return true;
  if (pcText == nullptr) {
    printf("no text for %d bytes, nothing sent\n", n);
    return false;
  }
  if (n > lMax) {
    printf("count %d outside 0-%d, nothing sent\n", n, lMax);
    return false;
  }
  return true;
}


// Leaves m_sDisplayString as a whole message of kDisplayChars characters plus the terminating
// zero, whatever came in. The blanks go in first and the text over them, so "HELLO" becomes those
// 5 letters and 75 blanks, and a null text gives a blank message.
void FillDisplayString(CL_PIC* p, const char* pcText, size_t n) {
  std::memset(p->m_sDisplayString, ' ', CL_PIC::kDisplayChars);
  p->m_sDisplayString[CL_PIC::kDisplayChars] = '\0';
  if (pcText == nullptr) return;
  // strnlen stops at the smaller of n and the message length, so the caller's text needs no
  // terminating zero within n bytes, and a longer one is cut rather than written past the buffer.
  const size_t lLen = strnlen(pcText, n < CL_PIC::kDisplayChars ? n : CL_PIC::kDisplayChars);
  std::memcpy(p->m_sDisplayString, pcText, lLen);
}

// The end of the settings writes: the UPS static data converted again
// and the UPS object's limits read again.
void ReconvertStatic(CL_PIC* p) {
  // To be called after the settings were written or restored, not before, because the conversion
  // works from the EEPROM data. The limits follow the conversion, and that step is skipped when no
  // UPS object is configured or its hook is unset.
  p->CopyUpsStaticDataFromInternalEEPROMData();
  if (UsvConfigured() && CL_PICNeighbours::m_pfnUsvUpdateLimits != nullptr) CL_PICNeighbours::m_pfnUsvUpdateLimits();
}

// One word of at most 9 characters from the console; empty at its end.
std::string ReadWord() {
  std::string s;
  char c = 0;
  // Skips blanks, tabs and line ends in front of the word. That also swallows the line feed that
  // stays behind when the previous word ended at a carriage return.
  for (;;) {
    if (CL_PIC::m_pfnConsoleRead(&c, 1) != 1) return s;
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') break;
  }
  s.push_back(c);
  // The read comes first in the condition, so c is looked at only when a character arrived.
  // Characters after the ninth are read and dropped, which keeps them out of the next word:
  // "0x123456789" gives "0x1234567". Nine characters also keep the number inside an int, at most
  // 999999999 or 0xFFFFFFF.
  while (CL_PIC::m_pfnConsoleRead(&c, 1) == 1 && c != ' ' && c != '\t' && c != '\r' && c != '\n')
    if (s.size() < 9) s.push_back(c);
  return s;
}

// Hexadecimal after "0x", decimal otherwise.
int WordValue(const std::string& s) {
  // More than two characters are required, so a bare "0x" falls to the decimal branch and gives 0.
  // "0x1F" gives 31, "12ab" gives 12, "010" gives 10 rather than an octal 8, and an empty or
  // non-numeric word gives 0.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
    return static_cast<int>(std::strtoul(s.c_str() + 2, nullptr, 16));
  return static_cast<int>(std::strtol(s.c_str(), nullptr, 10));
}

// One character answer; "n" at the console's end.
char ReadAnswer() {
  // Line ends are skipped, but a blank or a tab counts as the answer. Treating the console's end
  // as "n" means a lost console can never confirm a write.
  char c = 0;
  for (;;) {
    if (CL_PIC::m_pfnConsoleRead(&c, 1) != 1) return 'n';
    if (c != '\r' && c != '\n') return c;
  }
}

// One line of the command table. pcBy names the firmware parts that know the command, FI or BL;
// "-" in the last two columns marks an argument that isn't used.
struct S_HelpRow {
  int lCode;
  const char* pcBy;
  const char* pcText;
  const char* pcAddress;
  const char* pcData;
};
// pcText serves twice: as a column of the table and, looked up by lCode, as the heading of the
// detailed section. Changing it changes both.
const S_HelpRow kHelpRows[] = {
    {0x20, "FI", "Power-Off with display message", "0x00-0x20", "-"},
    {0x21, "FI", "Power-Off with display message and wait for reset button", "0x00-0x20", "-"},
    {0x22, "FI", "Power Confirmation", "-", "-"},
    {0x23, "FI", "Windbond Hardware Monitor Support", "0/1", "-"},
    {0x24, "FI", "Chassis Fan #1 dependency", "0x22,0x33,0x44,0x55", "-"},
    {0x25, "FI", "Chassis Fan #2 dependency", "0x22,0x33,0x44,0x55", "-"},
    {0x26, "FI", "Chassis Fans operating mode", "0x22,0x33,0x44", "-"},
    {0x27, "FI", "Microcontroller environmental status data unload", "-", "-"},
    {0x30, "FI", "Internal EEPROM - read", "-", "-"},
    {0x31, "FI", "Internal EEPROM - write and apply", "0x00-0xFD", "data"},
    {0x32, "FI", "Internal EEPROM - default settings and apply", "-", "-"},
    {0x40, "FI", "External EEPROM display message - read", "0x00-0x20", "-"},
    {0x41, "FI", "External EEPROM display message - write", "0x00-0x20", "0-10"},
    {0x42, "FI", "External EEPROM display message - show", "0x00-0x20", "-"},
    {0x43, "FI", "Direct message show", "-", "-"},
    {0x50, "FI", "External EEPROM error area - current log pointer", "-", "-"},
    {0x51, "FI", "External EEPROM error area - read error record", "0x00-0x1D", "-"},
    {0x52, "FI", "External EEPROM error area - clear all errors", "-", "-"},
    {0x60, "FI/BL", "Flash Memory - information request", "-", "-"},
    {0x61, "FI/BL", "Flash Memory - update request trigger", "-", "-"},
    {0x62, "BL", "Flash Memory - image block read (block size = 64 byte)", "-", "-"},
    {0x63, "BL", "Flash Memory - image block write (block size = 64 byte", "-", "-"},
    {0x64, "BL", "Flash Memory - finalize update", "-", "-"},
    {0x65, "BL", "Cold Reset", "-", "-"},
    {0x66, "BL", "Display Message on LCD", "1-10", "-"},
    {0x71, "FI", "Flash Memory - Initialize Read Request", "-", "-"},
    {0x72, "FI", "Flash Memory - Image Block Read", "-", "-"},
    {0x73, "FI", "Flash Memory - Finalize Read", "-", "-"},
};

// The detailed text for one command. pcParams is appended directly to the command number in the
// syntax line, so it has to bring its own leading comma or be empty.
struct S_HelpSection {
  int lCode;
  const char* pcParams;
  const char* pcText;
};
// Keep the entries in ascending order of lCode: HelpPICTest can print from the matching entry
// through to the end of this array, so the order here is the order shown. Each lCode should also
// have a row in kHelpRows, or its heading stays empty.
const S_HelpSection kHelpSections[] = {
    {0x20, ", <Address>",
     "Address 0x00 clears the display, 0x01-0x20 shows that display message slot, positions out of range\n"
     "clear it. The I/O board (QRVIO) powers the PC board (QRVPC) off, shows the message and powers\n"
     "itself off after a short delay.\n"},
    {0x21, ", <Address>",
     "Address 0x00 clears the display, 0x01-0x20 shows that display message slot, positions out of range\n"
     "clear it. The I/O board (QRVIO) powers the PC board (QRVPC) off, shows the message and waits for\n"
     "the reset button to warm-start the system.\n"},
    {0x22, "",
     "Sets the power confirmation flag and stops and clears the power-on timer (the same as I2C bus\n"
     "command 0x36). The feature is off by default and enabled by bit 0 of internal EEPROM register 0x89;\n"
     "the power-on timer lies in registers 0x8A and 0x8B.\n"},
    {0x23, ", <Data>",
     "Data 0 enables, 1 disables the hardware monitoring of the PC board through the Winbond SMBus device.\n"},
    {0x24, ", <Address>",
     "0x22 I/O board LM75, 0x33 PC board CPU, 0x44 I/O board sensor 1, 0x55 PC board sensor 2 temperature\n"
     "as the control source of fan #1; temperature-controlled speed needs the intelligent mode 0x44 of 0x26.\n"},
    {0x25, ", <Address>",
     "0x22 I/O board LM75, 0x33 PC board CPU, 0x44 I/O board sensor 1, 0x55 PC board sensor 2 temperature\n"
     "as the control source of fan #2; temperature-controlled speed needs the intelligent mode 0x44 of 0x26.\n"},
    {0x26, ", <Address>",
     "0x22 zero rotation, 0x33 maximum rotation, 0x44 intelligent control by temperature; intelligent\n"
     "control is refused with the status 0x22 (command failed) when hardware monitoring is off.\n"},
    {0x27, ", 0, 0, <n>, <text>", "Transfers a complete environmental record.\n"},
    {0x30, ", 0, 0, <n>, <addresses>", "Transfers the 256 bytes of the internal EEPROM.\n"},
    {0x31, ", <Address>, <Data>", "Address 0 to 253 (0x00-0xFD) and the data byte.\n"},
    {0x32, "",
     "The default values in the microcontroller's program memory are copied into the internal EEPROM.\n"},
    {0x40, ", <Address>", "Position 0x01-0x20 selects a message slot of 80 characters in the external EEPROM.\n"},
    {0x41, ", <Address>, <Data>",
     "Position 0x01-0x20 selects a message slot of 80 characters in the external EEPROM; data 0 to 7\n"
     "selects predefined messages and 10 clears all message slots.\n"},
    {0x42, ", <Address>", "Position 0x01-0x20 selects a message slot of 80 characters in the external EEPROM.\n"},
    {0x43, ", 0, 0, <n>, <text>", "Transfers 80 characters and shows them.\n"},
    {0x50, "", "The current log pointer of the circular error buffer in the external EEPROM.\n"},
    {0x51, ", <Address>",
     "Position 0x00-0x1D selects one of 30 error slots; out-of-range positions return zeros; the 50\n"
     "bytes of the entry are transferred. In byte 50 bit 0 is the read flag (set when the entry is\n"
     "created, cleared by 0x51 after it sent the entry), bits 2 and 1 a counter set to 2 when the entry\n"
     "is created and decremented at each start down to 0: 1 means the entry was created during the\n"
     "previous run.\n"},
    {0x52, "", "Clears all entries.\n"},
    {0x60, "", "Transfers the version and status information of the flash memory contents.\n"},
};

void HelpTable() {
  printf("Syntax: PICTest(Cmd, Address, Data)\n");
  printf("mit Cmd     ... CommandID des PIC-Requestprotokolls\n");
  printf("    Address ... Adresse (optional)\n");
  printf("    Data    ... Daten   (optional)\n");
  for (int i = 0; i < 96; ++i) putchar('*');
  putchar('\n');
  // The column widths are minimums, not limits: a text longer than 58 characters is printed whole
  // and pushes the columns after it to the right.
  for (const S_HelpRow& r : kHelpRows)
    printf("0x%.2X | %-5s | %-58s | %-19s | %s\n", static_cast<unsigned>(r.lCode), r.pcBy, r.pcText, r.pcAddress,
           r.pcData);
}

void HelpSection(const S_HelpSection& s) {
  const char* pcText = "";
  // Looks up the heading by command number. The loop runs through the whole table, so with a
  // duplicate code the last row would win.
  for (const S_HelpRow& r : kHelpRows)
    if (r.lCode == s.lCode) pcText = r.pcText;
  printf("\n****  %s  ****************************************\n", pcText);
  printf("Command syntax: PICTest 0x%.2X%s\n", static_cast<unsigned>(s.lCode), s.pcParams);
  printf("%s", s.pcText);
}

}  // namespace

// The fixed 80-character texts of the message write.
const char* PicTestText(int lData) {
  // Rows 0 to 5 may be shorter than a message; they are filled up below. Row 6 also serves the
  // numbers outside 0 to 7, so moving it means changing that fallback as well.
  static const char* const apc[8] = {
      "Test text 0: ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz 0123456789 .",
      "Test text 1: the quick brown fox jumps over the lazy dog, 0123456789 ++++++++++",
      "Test text 2: line one of four  line two of four  line three     line four      ",
      "Test text 3: !\"#$%&'()*+,-./:;<=>?@[]^_{|}~ .................................",
      "Test text 4: 11111111112222222222333333333344444444445555555555666666666677777",
      "Test text 5: controller message slot written by the service test command ....",
      "                                                                                ",
      "WATCHDOG ERROR                                                                  ",
  };
  // Each padded with blanks to a whole message.
  static char s_ac[8][CL_PIC::kDisplayChars + 1];
  // Numbers outside 0 to 7 are turned into row 6 before anything is indexed: -1 and 8 both give
  // the blanks.
  const int i = lData >= 0 && lData <= 7 ? lData : 6;
  const size_t n = strnlen(apc[i], CL_PIC::kDisplayChars);
  // Copies at most one message and fills the rest, so a row of 14 characters would get 66 blanks.
  // The buffer is static and each call writes the same bytes into the same row, so a pointer
  // returned earlier stays valid and its text unchanged.
  std::memcpy(s_ac[i], apc[i], n);
  std::memset(s_ac[i] + n, ' ', CL_PIC::kDisplayChars - n);
  s_ac[i][CL_PIC::kDisplayChars] = '\0';
  return s_ac[i];
}

// The index is the position of the byte in the 8-byte version record. Command 0x60 and
// ShowPICVersion both walk record and labels with the same counter, so the order must follow the
// record.
const char* const CL_PIC::parrayPICVersion[8] = {
    "Hardware QRVIO Board version MSB Byte     ", "Hardware QRVIO Board version LSB Byte     ",
    "Bootloader version MSB Byte               ", "Bootloader version LSB Byte               ",
    "Software version MSB Byte                 ", "Software version LSB Byte                 ",
    "Microcontroller configuration control byte", "PICIO firmware mode byte                  ",
};

// --- Test frame --------------------------------------------------------------------------

int CL_PIC::PICTestFrame(int lCmd, int lAddress, int lData, int n, char* pcText) {
  // Sends one command and returns the low byte of its result. pcText works in both directions:
  // depending on the command it supplies addresses, data or a message, or takes the bytes read.
  // Refused arguments set r to -1 without the driver's command being called.
  int r = 0;
  {
    // Lives only in this inner block, so the debug settings are back to their old values before
    // the result line is printed.
    DebugScope d(0xFE76, 10);
    // A count without a text would be read or written through null.
    const bool bTextCommand = lCmd == 0x27 || lCmd == 0x30 || lCmd == 0x31 || lCmd == 0x40 || lCmd == 0x41 ||
                              lCmd == 0x43 || lCmd == 0x50 || lCmd == 0x51 || lCmd == 0x60;
    // With INT32_MAX as the limit this call can fail only for a null text with a positive count;
    // the real limit is tested in each command. Setting lCmd to -1 leads to the case that sends
    // nothing.
    if (bTextCommand && !TextFits(pcText, n, INT32_MAX)) lCmd = -1;
    // From here on n > 0 also means that pcText is not null, and the cases rely on that: they test
    // n alone before they touch the text.
    if (pcText == nullptr || n < 0) n = 0;
    switch (lCmd) {
      case -1: r = -1; break;
      case 0x20:
        r = InRange("PICTest 0x20: address", lAddress, 0, 0x20) ? PowerOffWithDisplayMessage(lAddress) : -1;
        break;
      case 0x21:
        r = InRange("PICTest 0x21: address", lAddress, 0, 0x20)
                ? PowerOffWithDisplayMessageAndWaitForResetButton(lAddress)
                : -1;
        break;
      case 0x22: r = ConfirmPower(); break;
      case 0x24:
        r = OneOf("PICTest 0x24: address", lAddress, {0x22, 0x33, 0x44, 0x55})
                ? ChassisFan1TemperatureDependencyMode(lAddress)
                : -1;
        break;
      case 0x25:
        r = OneOf("PICTest 0x25: address", lAddress, {0x22, 0x33, 0x44, 0x55})
                ? ChassisFan2TemperatureDependencyMode(lAddress)
                : -1;
        break;
      case 0x26:
        r = OneOf("PICTest 0x26: address", lAddress, {0x22, 0x33, 0x44}) ? ChassisFansOperatingMode(lAddress) : -1;
        break;
      case 0x27:
        // The caller's text takes at most the record.
        if (!TextFits(pcText, n, static_cast<int>(kEnvStatusBytes))) {
          r = -1;
          break;
        }
        r = MicrocontrollerEnviromentalStatusDataUnload_Command();
        if (n > 0) std::memcpy(pcText, m_sMicEnvStatusDataCmd, static_cast<size_t>(n));
        break;
      case 0x30: {
        // At most one address per byte of the image.
        if (!TextFits(pcText, n, static_cast<int>(kEEPROMBytes))) {
          r = -1;
          break;
        }
        r = InternalEEPROMMemoryReading();
        // The semaphore call answers 0 on success. It keeps a command from refilling the image
        // while the values are picked out. The loop runs even when the take fails, so bTaken has
        // to decide whether there is anything to give back.
        const bool bTaken = SemTakePicCommunication(++m_lSemCount) == 0;
        for (int i = 0; i < n; ++i) {
          // The text is exchanged in place: each byte goes in as an address and comes back as the
          // value stored there, so the caller's list of addresses is gone afterwards. The cast to
          // uint8_t matters because a char of 0x89 may be negative and would index in front of the
          // image.
          const uint8_t ucAddress = static_cast<uint8_t>(pcText[i]);
          pcText[i] = static_cast<char>(m_sInternalEEPROMData[ucAddress]);
          printf("InternalEEPROMData[%u] = 0x%X\n", ucAddress, m_sInternalEEPROMData[ucAddress]);
        }
        if (bTaken) SemGivePicCommunication(m_lSemCount);
        break;
      }
      case 0x31:
        // Three forms share this command. Without a text lAddress and lData describe one setting,
        // and a negative address picks the overload without arguments. With a text the bytes are
        // pairs of address and value, so 0x05 0x10 0x06 0x20 writes 0x10 to address 5 and 0x20 to
        // address 6.
        if (n == 0) {
          // The one setting's address indexes the image: only settings.
          if (lAddress > kLastSetting) {
            // Called only for its message; the test above has already decided, so the result is
            // not used.
            InRange("PICTest 0x31: address", lAddress, 0, kLastSetting);
            r = -1;
            break;
          }
          r = lAddress >= 0 ? InternalEEPROMMemoryWriteAndApply(lAddress, static_cast<char>(lData))
                            : InternalEEPROMMemoryWriteAndApply();
        } else if (n % 2 != 0) {
          // The literal is split after \xFC because a hexadecimal escape takes in all hexadecimal
          // digits that follow, and the "be" of the next word would be read as part of it.
          printf("Falsche Struktur \xFC" "bergeben !!!!!!!!!!!!!!!!\n");
          // An odd count leaves an address without a value, so nothing from the list is written.
          r = 0;
        } else if (!TextFits(pcText, n, 2 * (kLastSetting + 1))) {
          r = -1;
          break;
        } else {
          std::vector<S_InternalEEPROMDataElement> v;
          bool bOk = true;
          // The whole list is checked and collected before anything is written. One address above
          // kLastSetting drops the complete list, so a bad entry never leaves the settings half
          // changed.
          for (int i = 0; i + 1 < n; i += 2) {
            const uint8_t ucAddress = static_cast<uint8_t>(pcText[i]);
            if (ucAddress > kLastSetting) {
              InRange("PICTest 0x31: address", ucAddress, 0, kLastSetting);
              bOk = false;
              break;
            }
            v.push_back({ucAddress, pcText[i + 1]});
          }
          r = bOk ? InternalEEPROMMemoryWriteAndApply(v.data(), static_cast<int>(v.size())) : -1;
          // The break inside the loop above left only that loop; this one leaves the switch, so a
          // refused list skips the conversion of data that did not change.
          if (!bOk) break;
        }
        ReconvertStatic(this);
        break;
      case 0x32:
        r = InternalEEPRMDefaultSettings();
        // The defaults replace the settings, so the values derived from them are out of date just
        // as after a write.
        ReconvertStatic(this);
        break;
      case 0x40:
        if (!InRange("PICTest 0x40: address", lAddress, 0, 0x20) || !TextFits(pcText, n, kDisplayChars)) {
          r = -1;
          break;
        }
        r = ExternalEEPROMMemoryRead(lAddress);
        // The range test above keeps n within one message, so the copy stays inside it. The
        // precision in the printf does the same for the output, which therefore needs no
        // terminating zero in the data.
        if (n > 0) std::memcpy(pcText, m_sExternalEEPROMData, static_cast<size_t>(n));
        printf("m_sExternalEEPROMData = %.80s\n", m_sExternalEEPROMData);
        break;
      case 0x41:
        if (!InRange("PICTest 0x41: address", lAddress, 0, 0x20) || !TextFits(pcText, n, kDisplayChars)) {
          r = -1;
          break;
        }
        // The sources are tried in this order: a text from the caller, then a fixed text chosen by
        // lData 0 to 7, then 10 for clearing. With any other lData the message already in
        // m_sDisplayString is written, for instance the one left by an earlier call.
        if (n > 0) {
          FillDisplayString(this, pcText, static_cast<size_t>(n));
          r = ExternalEEPROMMemoryWrite(lAddress);
          printf("m_sDisplayString = %s\n", m_sDisplayString);
        } else if (lData >= 0 && lData <= 7) {
          std::memcpy(m_sDisplayString, PicTestText(lData), kDisplayChars);
          m_sDisplayString[kDisplayChars] = '\0';
          printf("String(%d): %s\n", static_cast<int>(kDisplayChars + 1), m_sDisplayString);
          r = ExternalEEPROMMemoryWrite(lAddress);
        } else if (lData == 10) {
          std::memset(m_sDisplayString, ' ', kDisplayChars);
          m_sDisplayString[kDisplayChars] = '\0';
          // Clearing writes the blank message to the slots 1 to 32 one after another. lAddress
          // plays no part in it, though it has to be in range, and the answer is that of slot 32.
          for (int s = 1; s <= 32; ++s) r = ExternalEEPROMMemoryWrite(s);
        } else {
          r = ExternalEEPROMMemoryWrite(lAddress);
        }
        break;
      case 0x42:
        if (!InRange("PICTest 0x42: address", lAddress, 0, 0x20)) {
          r = -1;
          break;
        }
        // Address 0 names no stored message. It goes through the LCD hooks instead of the
        // microcontroller, each of them only if set, and r stays 0.
        if (lAddress != 0) {
          r = ExternalEEPROMMemoryShowMessageOnDisplay(lAddress);
        } else {
          if (CL_PICNeighbours::m_pfnLcdDisplayModeSetIec != nullptr) {
            CL_PICNeighbours::m_pfnLcdDisplayModeSetIec(1);
            CL_PICNeighbours::m_pfnLcdDisplayModeSetIec(0);
          }
          if (CL_PICNeighbours::m_pfnLcdSetPredefinedDisplayMessages != nullptr)
            CL_PICNeighbours::m_pfnLcdSetPredefinedDisplayMessages(2, 0, "");
        }
        break;
      case 0x43:
        if (!TextFits(pcText, n, kDisplayChars)) {
          r = -1;
          break;
        }
        // Without a text the buffer is left alone, so the message of the previous command is shown
        // again.
        if (n > 0) {
          FillDisplayString(this, pcText, static_cast<size_t>(n));
          printf("m_sDisplayString = %s\n", m_sDisplayString);
        }
        r = ShowMessageOnDisplay(m_sDisplayString);
        break;
      case 0x50: {
        int lPosition = 0;
        r = ExternalEEPROMErrorAreaCurrentLogPointer(&lPosition);
        printf("Actual Position = 0x%X\n", static_cast<unsigned>(lPosition));
        // Only a count of exactly 1 takes the position back through the text, as its low byte;
        // otherwise it is just printed.
        if (n == 1) pcText[0] = static_cast<char>(lPosition);
        break;
      }
      case 0x51:
        if (!InRange("PICTest 0x51: address", lAddress, 0, kErrorSlots - 1)) {
          r = -1;
          break;
        }
        r = ExternalEEPROMErrorAreaReadErrorRecord(lAddress);
        // Two counts are served. 12 gives a short form, the first 11 bytes and then byte 49, the
        // last of the record, which holds the read flag and the run counter. 50 gives the whole
        // record. With another count the record is read but nothing is copied.
        if (n == 12) {
          std::memcpy(pcText, m_sErrorLogRecord, 11);
          pcText[11] = static_cast<char>(m_sErrorLogRecord[49]);
        } else if (n == 50) {
          std::memcpy(pcText, m_sErrorLogRecord, 50);
        }
        break;
      case 0x52: r = ExternalEEPROMErrorAreaClearAllErrors(); break;
      case 0x60:
        r = FlashMicrocontrollerInformation(m_abTestInfo);
        for (int i = 0; i < 8; ++i)
          printf("Byte 0x%.2X -> %s = 0x%X\n", i, parrayPICVersion[i], m_abTestInfo[i]);
        // A caller that wants the data must ask for exactly 10 bytes: the 8 version bytes, then
        // the image size with its high byte first. A size of 0x1F40 arrives as 0x1F, 0x40.
        if (n == 10) {
          std::memcpy(pcText, m_abTestInfo, 8);
          pcText[8] = static_cast<char>(m_uwImageSize >> 8);
          pcText[9] = static_cast<char>(m_uwImageSize);
        }
        break;
      case 0x65: r = ColdReset(); break;
      case 0x66:
        r = InRange("PICTest 0x66: address", lAddress, 1, 10) ? DisplayMessage(lAddress) : -1;
        break;
      // A number without a case sends nothing and answers 0, unlike a refused argument.
      default: r = 0; break;
    }
  }
  // Only the low byte is kept, so a refusal, -1, reaches the caller as 0xFF = 255. Callers of
  // PICTestFrame have to compare with that and not with -1.
  const int lByte = r & 0xFF;
  printf("ucByte = 0x%X\n", static_cast<unsigned>(lByte));
  fflush(stdout);
  return lByte;
}

// --- Member dump --------------------------------------------------------------------------

void CL_PIC::ShowCalcEnvData() {
  // Holding the semaphore keeps the values from changing between the lines. If it can't be had
  // within the timeout the dump is printed all the same, and the give at the end is skipped
  // because nothing was taken.
  const bool bTaken = semTake(m_pSemUpsDynamicData, MsToTicks(kSemTimeoutMs)) == OK;
  const S_UpsDynamicData& d = m_sUpsDynamicData;
  const S_HardwareMonitorData& h = m_sHardwareMonitorData;
  printf("lCurrentOperatingMode = %d\n", d.lCurrentOperatingMode);
  printf("lCurrentOperatingFlags = %d\n", d.lCurrentOperatingFlags);
  printf("lPowerConfirmationTimerStatus = %d\n", d.lPowerConfirmationTimerStatus);
  printf("lPowerConfirmationTimer = %d\n", d.lPowerConfirmationTimer);
  printf("lShutdownTimerStatus = %d\n", d.lShutdownTimerStatus);
  printf("lShutdownTimer = %d\n", d.lShutdownTimer);
  printf("lBatteryShutdownTimerStatus = %d\n", d.lBatteryShutdownTimerStatus);
  printf("lBatteryShutdownTimer = %d\n", d.lBatteryShutdownTimer);
  printf("dCurrentMainPowerVoltage = %f\n", d.dCurrentMainPowerVoltage);
  printf("dCurrentBatteryPowerVoltage = %f\n", d.dCurrentBatteryPowerVoltage);
  printf("dCurrentATX_P3_3Voltage = %f\n", d.dCurrentATX_P3_3Voltage);
  printf("dCurrentATX_P5Voltage = %f\n", d.dCurrentATX_P5Voltage);
  printf("dCurrentATX_P12Voltage = %f\n", d.dCurrentATX_P12Voltage);
  printf("dCurrentATX_M12Voltage = %f\n", d.dCurrentATX_M12Voltage);
  printf("dCurrentQrvPc_CpuCoreVoltage = %f\n", d.dCurrentQrvPc_CpuCoreVoltage);
  printf("dCurrentQrvPc_CpuIOVoltage = %f\n", d.dCurrentQrvPc_CpuIOVoltage);
  printf("dCurrentQrvPc_P2_5Voltage = %f\n", d.dCurrentQrvPc_P2_5Voltage);
  printf("dCurrentQrvPc_P3_3Voltage = %f\n", d.dCurrentQrvPc_P3_3Voltage);
  printf("dCurrentQrvPc_P5Voltage = %f\n", d.dCurrentQrvPc_P5Voltage);
  printf("dCurrentQrvPc_P12Voltage = %f\n", d.dCurrentQrvPc_P12Voltage);
  printf("dCurrentQrvPc_M12Voltage = %f\n", d.dCurrentQrvPc_M12Voltage);
  printf("bWinbondValuesAvailable = %d\n", d.bWinbondValuesAvailable ? 1 : 0);
  printf("lCurrentLM75Temperature = %d\n", h.lCurrentLM75Temperature.lCurrent);
  printf("lCurrentBatteryTemperature = %d\n", h.lCurrentBatteryTemperature.lCurrent);
  printf("lCurrentQrvPcCPUTemperature = %d\n", h.lCurrentQrvPcCPUTemperature.lCurrent);
  printf("lCurrentQrvPcSensor1Temperature = %d\n", h.lCurrentQrvPcSensor1Temperature);
  printf("lCurrentQrvPcSensor2Temperature = %d\n", h.lCurrentQrvPcSensor2Temperature);
  printf("lCurrentHardwareMonitorStatus = %d\n", h.lCurrentHardwareMonitorStatus);
  printf("lCurrentQrvPcCpuFanRotationSpeed = %d\n", h.lCurrentQrvPcCpuFanRotationSpeed);
  printf("lCurrentQrvPcFan1RotationSpeed = %d\n", h.lCurrentQrvPcFan1RotationSpeed);
  printf("lCurrentQrvPcFan2RotationSpeed = %d\n", h.lCurrentQrvPcFan2RotationSpeed);
  printf("lCurrentQrvPcFansOperatingMode = %d\n", h.lCurrentQrvPcFansOperatingMode);
  printf("lCurrentQrvPcFan1TempDependency = %d\n", h.lCurrentQrvPcFan1TempDependency);
  printf("lCurrentQrvPcFan2TempDependency = %d\n", h.lCurrentQrvPcFan2TempDependency);
  printf("lCurrentQrvPcFan1CalculatedDutyCycle = %d\n", h.lCurrentQrvPcFan1CalculatedDutyCycle);
  printf("lCurrentQrvPcFan2CalculatedDutyCycle = %d\n", h.lCurrentQrvPcFan2CalculatedDutyCycle);
  if (bTaken) semGive(m_pSemUpsDynamicData);
}

void CL_PIC::ShowCalcInternalEEPROMData() {
  // The same pattern with the semaphore of the static data. These are the converted settings, not
  // the raw bytes of the EEPROM image.
  const bool bTaken = semTake(m_pSemUpsStaticData, MsToTicks(kSemTimeoutMs)) == OK;
  const S_UpsStaticData& s = m_sUpsStaticData;
  printf("ucPowerTimerOption = 0x%X\n", s.ucPowerTimerOption);
  printf("uwShutdownTimerSec = %u\n", s.uwShutdownTimerSec);
  printf("uwBatterieShutdownTimerSec = %u\n", s.uwBatterieShutdownTimerSec);
  // The cast keeps a negative temperature level to two hexadecimal digits: -5 is shown as 0xFB and
  // not as 0xFFFFFFFB.
  printf("cTempConfigMinLevel = 0x%X\n", static_cast<uint8_t>(s.cTempConfigMinLevel));
  printf("cTempConfigShutdLevel = 0x%X\n", static_cast<uint8_t>(s.cTempConfigShutdLevel));
  printf("cTempConfigMaxLevel = 0x%X\n", static_cast<uint8_t>(s.cTempConfigMaxLevel));
  printf("uwMainPowerVoltMinLevel = %f\n", s.uwMainPowerVoltMinLevel);
  printf("uwMainPowerVoltMaxLevel = %f\n", s.uwMainPowerVoltMaxLevel);
  printf("uwMainPowerVoltShutdownLevel = %f\n", s.uwMainPowerVoltShutdownLevel);
  printf("uwBatteryVoltMinLevel = %f\n", s.uwBatteryVoltMinLevel);
  printf("uwBatteryVoltMaxLevel = %f\n", s.uwBatteryVoltMaxLevel);
  printf("uwBatteryVoltShutdownLevel = %f\n", s.uwBatteryVoltShutdownLevel);
  if (bTaken) semGive(m_pSemUpsStaticData);
}

void CL_PIC::ShowTempErrorFlags() {
  printf("TempError-Flags (Warning-Flags)\n");
  for (int i = 0; i < 5; ++i)
    printf("Bit 0x%.2X -> %s = %s\n", i, parrayTempWarnings[i], m_cTempWarningState[i] != 0 ? "true" : "false");
}

void CL_PIC::ShowPICVersion() {
  printf("PIC-Version\n");
  // Prints the stored record without asking the microcontroller; command 0x60 of the test frame is
  // the one that requests it anew.
  for (int i = 0; i < 8; ++i) printf("Byte 0x%.2X = 0x%.2X -> %s\n", i, m_abPICInfo[i], parrayPICVersion[i]);
}

// Dumps the UPS object first, then the members, the converted data and the raw images. A positive
// n adds the parts that read more from the microcontroller: the environmental record, the error
// logs and the display messages.
int CL_PIC::Show(int n) {
  if (UsvConfigured() && CL_PICNeighbours::m_pfnUsvShow != nullptr) CL_PICNeighbours::m_pfnUsvShow();
  printf("\n\n");
  {
    // The settings are read again first, so that the image dumped further down is current if the
    // read succeeds. The global debug flag is off only for this read and gets its old value back,
    // which need not be true.
    const bool bFlag = CL_GlobalDebug::GetGlobalDebug();
    CL_GlobalDebug::SetGlobalDebug(false);
    InternalEEPROMMemoryReading();
    CL_GlobalDebug::SetGlobalDebug(bFlag);
  }
  for (int i = 0; i < 34; ++i) putchar('=');
  printf("\nPIC-Members\n");
  printf("ShortStatus******************************************\n");
  printf("----> PowerOK       = %s\n", PowerOK() ? "true" : "false");
  printf("----> AccuConnected = %s\n", AccuConnected() ? "true" : "false");
  printf("----> AccuCharging  = %s\n", AccuCharging() ? "true" : "false");
  printf("m_cHWIndex = %d\n", m_cHWIndex);
  printf("m_uwHWVersion = 0x%X\n", m_uwHWVersion);
  printf("m_uwBLVersion = 0x%X\n", m_uwBLVersion);
  printf("m_uwFIVersion = 0x%X\n", m_uwFIVersion);
  printf("m_uwImageSize = 0x%X\n", m_uwImageSize);
  printf("m_bWinbondValuesInitialized = %d\n", m_bWinbondValuesInitialized ? 1 : 0);
  printf("m_cErrorFlags = 0x%X\n", m_cErrorFlags);
  printf("m_bDisableAnalyzeErrorLogger = %d\n", m_bDisableAnalyzeErrorLogger ? 1 : 0);
  printf("m_lCount = %d\n", m_lCount);
  printf("m_ulIECSetDisplayMessageCount = %u\n", m_ulIECSetDisplayMessageCount);
  printf("m_ulIECActualDisplayMessageCount = %u\n", m_ulIECActualDisplayMessageCount);
  printf("m_PicState = %d\n", static_cast<int>(m_PicState));
  printf("m_lSemCount = %d\n", m_lSemCount);
  printf("m_ulPICTaskDelayMS = %u\n", m_ulPICTaskDelayMS);
  printf("m_lCurrentErrorLogPointer = 0x%X\n", static_cast<unsigned>(m_lCurrentErrorLogPointer));
  printf("m_bEnableActivatingCyclicTraffic = %d\n", m_bEnableActivatingCyclicTraffic ? 1 : 0);
  printf("m_cTempWarning = 0x%X\n", static_cast<uint8_t>(m_cTempWarning));
  printf("m_lCountMicEnvCycle = %d\n", m_lCountMicEnvCycle);
  ShowCalcEnvData();
  ShowCalcInternalEEPROMData();
  ShowTempErrorFlags();
  // The dumps read the images the link fills: not while a command runs.
  auto held = [this](auto&& f) {
    // f runs whether or not the semaphore was obtained, so the dump still appears on a blocked
    // link; only a successful take is given back.
    const bool bTaken = SemTakePicCommunication(++m_lSemCount) == 0;
    f();
    if (bTaken) SemGivePicCommunication(m_lSemCount);
  };
  held([this] {
    ShowPICVersion();
    ShowInternalEEPROMData();
    ShowMicEnvData();
  });
  if (n > 0) {
    // A count of 0 and no text: the record is requested for its effect on the driver's own copy,
    // and nothing is handed back. The call stays outside held, so the semaphore is not already
    // taken when the command starts.
    PICTestFrame(0x27, 0, 0, 0, nullptr);
    ShowAllExternalErrorLogs(0);
    held([this] {
      ShowErrorLogData();
      ShowCurrentLimits();
    });
    ShowAllExternalEEPROMMessages();
  } else {
    held([this] {
      ShowErrorLogData();
      ShowCurrentLimits();
    });
  }
  fflush(stdout);
  return 0;
}

// --- Shell words -------------------------------------------------------------------------

extern "C" {

int PICTest(int lCmd, int lAddress, int lData, int lCount, char* pcText) {
  // The -1 for a missing driver can be told from a refused argument, which comes back from
  // PICTestFrame as 255.
  CL_PIC* p = Boot();
  return p != nullptr ? p->PICTestFrame(lCmd, lAddress, lData, lCount, pcText) : -1;
}

int HelpPICTest(int lCmd, int lAll) {
  // 0x60 is the last code in kHelpSections, so a section added above it needs this limit raised
  // too.
  if (lCmd > 0x60 || lCmd < 0) return 0;
  bool bPrinting = false;
  if (lCmd == 0) {
    HelpTable();
    // With lCmd 0 no section matches by number, so this alone decides: the table by itself, or the
    // table followed by every section.
    bPrinting = lAll != 0;
  }
  for (const S_HelpSection& s : kHelpSections) {
    // Once set, the flag stays set. HelpPICTest(0x50, 1) therefore prints the sections 0x50, 0x51,
    // 0x52 and 0x60, while HelpPICTest(0x50, 0) leaves the loop after the first.
    if (s.lCode == lCmd) bPrinting = true;
    if (!bPrinting) continue;
    HelpSection(s);
    if (lAll == 0) break;
  }
  fflush(stdout);
  return 0;
}

int UpdatePICFW(int lStep, int lDelay) {
  CL_PIC* p = Boot();
  if (p == nullptr) return -1;
  DebugScope d(0x80, 8);
  // The step mode is shifted by one because 0 is the value it is reset to afterwards: lStep 0 sets
  // mode 1, lStep 1 sets mode 2. Both members belong to the driver and must be set before the call
  // and cleared after it, or a later run would still use them.
  p->m_lDebugStepMode = lStep + 1;
  p->m_lDebugDelayMS = lDelay;
  printf("UpdatePICFW - Start\n");
  fflush(stdout);
  const int r = p->PicSearchAndUpdate_M410M610N610();
  printf("Rueckgabewert von PicSearchAndUpdate = %d\n", r);
  p->m_lDebugStepMode = 0;
  p->m_lDebugDelayMS = 0;
  fflush(stdout);
  // The result of the update is only printed. The 0 returned here says that the word ran, not that
  // the update succeeded.
  return 0;
}

// Compares the firmware and reports the outcome on the console and, where the hook is set, on the
// LCD. The driver's result is 0 for equal, a positive number of differences, or -1 to -3 for the
// failures told apart below. The word itself answers 0 in all these cases.
int VerifyPICFW(int lStep, int lDelay) {
  CL_PIC* p = App();
  if (p == nullptr) return -1;
  int r = 0;
  {
    DebugScope d(0xFAF6, 8);
    p->m_lDebugStepMode = lStep + 1;
    p->m_lDebugDelayMS = lDelay;
    printf("VerifyPicFirmware - Start\n");
    fflush(stdout);
    r = p->VerifyPicFirmware();
    printf("VerifyPicFirmware - Result = %d\n", r);
    // Wraps the hook so that the branches need no null test of their own; without an LCD the
    // console lines still appear. The first of the four text lines is always left empty.
    auto lcd = [](char cClear, char cWrite, const char* pc2, const char* pc3, const char* pc4) {
      if (CL_PICNeighbours::m_pfnLcdSetDisplayMessage != nullptr)
        CL_PICNeighbours::m_pfnLcdSetDisplayMessage(cClear, cWrite, "", pc2, pc3, pc4);
    };
    if (r == -1) {
      lcd(6, 2, "Communication-Error", "", "");
      printf("Fehler beim Verify\n");
    } else if (r == -2) {
      printf("Fehler: kein PIC-FW-File auf der Flash\n");
    } else if (r == -3) {
      lcd(6, 6, "FW not equal", "ImageSize<>FileSize ", "");
      printf("Fehler: Files haben unterschiedliche Groesse\n");
    } else if (r > 0) {
      char ac[20];
      // At most eight digits appended.
      snprintf(ac, sizeof ac, "Errors: %d", r % 100000000);
      lcd(14, 10, "FW not equal", "", ac);
      printf("%d Fehler beim vergleich der PicFw. PicFW ist NICHT identisch\n", r);
    } else if (r == 0) {
      lcd(6, 2, "OK - FW equal", "", "");
      printf("keine Fehler: Firmware ist identisch\n");
    }
    p->m_lDebugStepMode = 0;
    p->m_lDebugDelayMS = 0;
  }
  fflush(stdout);
  return 0;
}

// Follows the pattern of UpdatePICFW, with the step mode and delay set around the call, but works
// on g_pPIC. The result is printed and the word answers 0.
int ReadFirmwareImage(int lStep, int lDelay) {
  CL_PIC* p = App();
  if (p == nullptr) return -1;
  DebugScope d(0xFEF6, 8);
  p->m_lDebugStepMode = lStep + 1;
  p->m_lDebugDelayMS = lDelay;
  printf("ReadFWImage - Start\n");
  fflush(stdout);
  const int r = p->ReadFWImage();
  printf("Rueckgabewert von ReadFWImage = %d\n", r);
  p->m_lDebugStepMode = 0;
  p->m_lDebugDelayMS = 0;
  fflush(stdout);
  return 0;
}

int ShowPICMembers(int n) {
  CL_PIC* p = Boot();
  return p != nullptr ? p->Show(n) : -1;
}

// Asks for lCount pairs of address and value, shows each old value and writes them all in one call
// after a confirmation. Until then nothing is changed, so answering anything but y or Y drops the
// whole input.
int ChangeInternalEEPROMValues(int lCount) {
  CL_PIC* p = g_pPIC_PointerBootloaderAndFwImageMode;
  if (p == nullptr) return -1;
  if (lCount < 1) {
    printf("Falsche Eingabe!!! -> Syntax: ChangeInternalEEPROMValues, <Anzahl der Eingaben>\n");
    return 0;
  }
  if (lCount > kLastSetting + 1) {
    printf("ChangeInternalEEPROMValues: count 1 to %d\n", kLastSetting + 1);
    return 0;
  }
  std::vector<S_InternalEEPROMDataElement> v;
  for (int i = 1; i <= lCount; ++i) {
    printf("\nGeben Sie die %d.Adresse ein :  ", i);
    fflush(stdout);
    // The low byte of the number is the address, so the index below stays within 0 to 255. The old
    // value shown comes from the driver's image as last read; no new read is made here.
    const uint8_t ucAddress = static_cast<uint8_t>(WordValue(ReadWord()));
    printf("Bisheriger Wert              :  0x%X = %d\n", p->m_sInternalEEPROMData[ucAddress],
           p->m_sInternalEEPROMData[ucAddress]);
    printf("Geben Sie den %d.Wert ein    :  ", i);
    fflush(stdout);
    // Only the low eight bits are kept: 300 becomes 44 and -1 becomes 255. The line printed next
    // shows the value after this cut, so the user sees what would be written.
    const int lValue = WordValue(ReadWord()) & 0xFF;
    printf("\n%d.Eingabe : [0x%X] = 0x%X = %d\n", i, ucAddress, static_cast<unsigned>(lValue), lValue);
    // The checksum bytes are the driver's own, never a setting.
    if (ucAddress > kLastSetting) {
      printf("Adresse 0x%X outside 0x0-0x%X, not written\n", ucAddress, kLastSetting);
      // The refused entry still uses up its turn: the loop goes on with the next number and the
      // rest of the input is kept.
      continue;
    }
    v.push_back({ucAddress, static_cast<char>(lValue)});
  }
  // What was typed ahead is dropped before the question is put.
  if (CL_PIC::m_pfnConsoleFlush != nullptr) CL_PIC::m_pfnConsoleFlush();
  printf("\nWollen Sie die Werte wirklich schreiben ? -> [y/n] : ");
  fflush(stdout);
  const char c = ReadAnswer();
  putchar('\n');
  // v is empty when every address was refused, and then nothing is sent even after a yes. At the
  // console's end the words read as 0, but ReadAnswer gives "n" there, so such entries are not
  // written.
  if ((c == 'y' || c == 'Y') && !v.empty()) p->InternalEEPROMMemoryWriteAndApply(v.data(), static_cast<int>(v.size()));
  fflush(stdout);
  return 0;
}

int SetExternalDisplayMessage(int lPosition, const char* pcText) {
  CL_PIC* p = Boot();
  if (p == nullptr) return -1;
  if (!InRange("SetExternalDisplayMessage: position", lPosition, 0, 0x20)) return -1;
  // The length passed is the upper limit, not the text's own length; a shorter text ends at its
  // zero and is filled up with blanks. A null text therefore writes a blank message.
  FillDisplayString(p, pcText, CL_PIC::kDisplayChars);
  return p->ExternalEEPROMMemoryWrite(lPosition);
}

int SetExternalEEPROMDisplayMessage(int lPosition, const char* pcText) {
  CL_PIC* p = App();
  if (p == nullptr) return -1;
  if (!InRange("SetExternalEEPROMDisplayMessage: position", lPosition, 0, 0x20)) return -1;
  DebugScope d(0xFE76, 10);
  p->InitExternalEEPROMDisplayMessage(lPosition, pcText);
  return 0;
}

int SetWDDisplayMessage(void) {
  // Tested here first so that a missing driver gives one message and -1, instead of a message from
  // each of the two calls below.
  if (App() == nullptr) return -1;
  SetExternalEEPROMDisplayMessage(1, "WATCHDOG ERROR");
  SetExternalEEPROMDisplayMessage(2, "WATCHDOG ERROR");
  return 0;
}

int AnalyzePICErrorLogger(void) {
  CL_PIC* p = App();
  if (p == nullptr) return -1;
  // Stays in force until the analysis has returned its result; the old debug settings come back
  // only then.
  DebugScope d(0xFFFE, 3);
  return p->AnalyzeErrorLogger();
}

int ShowDisplayChar(int c) {
  CL_PIC* p = App();
  if (p == nullptr) return -1;
  char ac[CL_PIC::kDisplayChars + 1];
  // Fills the display with 80 consecutive character codes starting at c, which shows the character
  // set piece by piece. The mask wraps at the end of the byte: from 0xF0 the first 16 places run
  // to 0xFF and the next one is 0x00.
  for (size_t i = 0; i < CL_PIC::kDisplayChars; ++i) ac[i] = static_cast<char>((c + static_cast<int>(i)) & 0xFF);
  ac[CL_PIC::kDisplayChars] = '\0';
  p->ChangeMessageOnDisplay(ac, false);
  return 0;
}

int SetCharOnDisplay(int c) {
  CL_PIC* p = App();
  if (p == nullptr) return -1;
  printf("Zeichen = 0x%X = %c\n", static_cast<unsigned>(c & 0xFF), static_cast<char>(c));
  char ac[CL_PIC::kDisplayChars + 1];
  // The character stands in the first place and blanks fill the other 79, so nothing of an earlier
  // message is left around it.
  std::memset(ac, ' ', CL_PIC::kDisplayChars);
  ac[0] = static_cast<char>(c);
  ac[CL_PIC::kDisplayChars] = '\0';
  p->ChangeMessageOnDisplay(ac, false);
  return 0;
}

int EnableCyclicPICDebug(int lIndex) {
  CL_PIC* p = App();
  if (p == nullptr) return -1;
  // The word works as a switch: while the output is on, a call turns it off and ignores lIndex.
  // Choosing another index therefore takes two calls, the first to stop and the second to start
  // again.
  if (p->m_bCyclicEnvDataOutput) {
    p->m_bCyclicEnvDataOutput = false;
    p->m_lCyclicEnvDataOutputIndex = 0;
    return 0;
  }
  if (!InRange("EnableCyclicPICDebug: index", lIndex, 0, static_cast<int>(CL_PIC::kCyclicRecordBytes))) return -1;
  // The index is stored before the flag goes on, so the output does not start with the old index.
  p->m_lCyclicEnvDataOutputIndex = lIndex;
  p->m_bCyclicEnvDataOutput = true;
  return 0;
}

int SetCyclicTrafficFunctionality(int lEnable) {
  CL_PIC* p = App();
  if (p == nullptr) return 0;
  // Any value other than 0 enables the cyclic traffic; 0 disables it.
  p->ControlCyclicTrafficFunctionality(lEnable != 0);
  return 0;
}

}  // extern "C"
