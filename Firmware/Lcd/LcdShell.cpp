// Shell words of the front display: its state, the system menu's switch,
// positioned messages, characters, and the display tests.
#include <cstdio>
#include <cstdlib>
#include <new>

#include "Lcd.h"

namespace {

// The words below that work on an existing display test g_pLcd first; without one they print one
// of these texts and return -1.
constexpr const char* kNoLcd = "No g_pLcd!";
constexpr const char* kLcdInvalid = "g_pLcd ungueltig";

// Prints the text as a line and hands r back unchanged, so that a word can report and return in
// one expression.
int Say(const char* pc, int r) {
  printf("%s\n", pc);
  fflush(stdout);
  return r;
}

// The arguments of one SetDisplayMessage call; line and column count from 1.
struct S_SmCase {
  char cMask;
  const char* pcText;
  int lLine, lColumn;
};

// The positioned messages of the display test, one per case.
constexpr S_SmCase kSmCases[] = {
    {0x0F, "Test", 1, 1},           {0x0F, "Test", 2, 1},          {0x0F, "Test", 3, 1},
    {0x0F, "Test", 4, 1},           {0x0F, "Test", 1, 17},         {0x0F, "Test", 4, 17},
    {0x0F, "Test", 1, 18},          {0x0F, "Test", 4, 19},         {0x00, "Line2", 2, 5},
    {0x01, "Line1", 1, 5},          {0x02, "Line2", 2, 5},         {0x04, "Line3", 3, 5},
    {0x08, "Line4", 4, 5},          {0x0F, "12345678901234567890ABCDEFGHIJKLMNOPQRST", 1, 1},
    {0x0F, "12345678901234567890ABCDEFGHIJKLMNOPQRST", 3, 1},
    {0x0F, "12345678901234567890ABCDEFGHIJKLMNOPQRST", 4, 10},
    {0x0F, "\xE4\xF6\xFC\xC4\xD6\xDC\xB0\xB5", 2, 1}, {0x0F, "[\\]{|}~$@", 3, 1},
};
// Taken from the table, 18 at present. The range text in LcdSM spells the 18 out and has to follow
// when a case is added.
constexpr int kSmCount = static_cast<int>(sizeof kSmCases / sizeof kSmCases[0]);
// The case shown last, counted from 1. The 0 at the start makes the first LcdSM(0) show case 1.
int s_lLastSmCase = 0;
// The last number LcdTest accepted; 0 until then, which leads LcdTest(100) to the list and the
// prompt.
int s_lLastTest = 0;

// LcdTest uses one index both for this table and for the cast to E_Display_PredefinedMessages, so
// the order here must be that of the enum.
constexpr const char* kPredefinedNames[] = {
    "eClearCompleteDisplay", "eClearLine",       "eDefaultDisplay", "eReserved",
    "eSoftwareReset",        "eShutdown",        "eRefreshIpAdress", "eRefreshBootState",
    "eBatteryEmpty",         "eTempWarning",     "eFPGAUpdateStart", "eFPGAUpdateEnd",
};

// Base 0 lets the user type 0x0F for 15, while 010 is read as octal 8. Text that is no number
// gives 0, the end of the input -1.
int ReadNumber(const char* pcPrompt) {
  printf("%s", pcPrompt);
  fflush(stdout);
  char ac[32] = {};
  if (fgets(ac, sizeof ac, stdin) == nullptr) return -1;
  return static_cast<int>(strtol(ac, nullptr, 0));
}

}  // namespace

extern "C" {

int LcdShow(void) { return g_pLcd != nullptr ? g_pLcd->Show() : Say(kNoLcd, -1); }

int ShowLcd(void) { return g_pLcd != nullptr ? g_pLcd->Show() : Say(kLcdInvalid, -1); }

int SetSystemMenueStatus(int bEnable) {
  if (g_pLcd == nullptr) return Say(kNoLcd, -1);
  g_pLcd->m_bSystemMenueDisabled = bEnable == 0;
  return Say(bEnable != 0 ? "Enable SystemMenue" : "Disable SystemMenue", 0);
}

int SDM(const char* pcText, int lMask, int lLine, int lColumn) {
  if (g_pLcd == nullptr) return Say(kLcdInvalid, -1);
  printf("SDM(%s, 0x%X, %d, %d)\n", pcText != nullptr ? pcText : "", static_cast<unsigned>(lMask), lLine, lColumn);
  // Since 0 already means the default mask, 16 is the way to ask for a mask of 0.
  if (lMask == 0) lMask = 0x0F;
  else if (lMask == 16) lMask = 0;
  if (lLine == 0) lLine = 1;
  if (lColumn == 0) lColumn = 1;
  printf("SDM(%s, 0x%X, %d, %d)\n", pcText != nullptr ? pcText : "", static_cast<unsigned>(lMask), lLine, lColumn);
  fflush(stdout);
  return g_pLcd->SetDisplayMessage(static_cast<char>(lMask), pcText != nullptr ? pcText : "", lLine, lColumn, 0);
}

int LcdDisplayCharWrite(int lLine, int lColumn, int lChar, int lCount) {
  if (g_pLcd == nullptr) return Say(kNoLcd, -1);
  return CL_Lcd::DisplayCharWrite(static_cast<int16_t>(lLine), static_cast<int16_t>(lColumn),
                                  static_cast<char>(lChar), static_cast<int16_t>(lCount));
}

// Shows one case of the table: 1 to 18 picks it, 0 takes the one after the last shown, and 100
// brings the default display back without moving that position.
int LcdSM(int lCase) {
  if (g_pLcd == nullptr) return Say(kNoLcd, -1);
  if (lCase == 100) return g_pLcd->SetPredefinedDisplayMessages(eDefaultDisplay, 0, "");
  // After case 18 the next is 18 % 18 + 1 = 1, so repeated calls with 0 go round the table.
  if (lCase == 0) lCase = s_lLastSmCase % kSmCount + 1;
  if (lCase < 1 || lCase > kSmCount) return Say("case 0 to 18 or 100", -1);
  s_lLastSmCase = lCase;
  const S_SmCase& c = kSmCases[lCase - 1];
  printf("case %d: SetDisplayMessage( 0x%.2X,\"%s\",%d,%d);\n", lCase, static_cast<unsigned>(c.cMask), c.pcText,
         c.lLine, c.lColumn);
  fflush(stdout);
  return g_pLcd->SetDisplayMessage(c.cMask, c.pcText, c.lLine, c.lColumn, 0);
}

// Shows one predefined message by its number, 1 to 12. 0 lists the names and asks for a number on
// stdin, 100 repeats the last one.
int LcdTest(int lNumber) {
  if (g_pLcd == nullptr) return Say(kNoLcd, -1);
  // Has to come before the test for 0: with no earlier test the 100 becomes 0 and the list
  // appears.
  if (lNumber == 100) lNumber = s_lLastTest;
  if (lNumber == 0) {
    printf("Gibt vordefinierte Texte auf dem Display aus\n");
    for (int i = 0; i < 12; ++i) printf("%2d - %s\n", i + 1, kPredefinedNames[i]);
    printf("\n");
    lNumber = ReadNumber("Geben Sie eine Zahl ein : ");
  }
  if (lNumber < 1 || lNumber > 12) return Say("1 to 12", -1);
  s_lLastTest = lNumber;
  const auto e = static_cast<E_Display_PredefinedMessages>(lNumber - 1);
  int lArgument = 0;
  const char* pcText = "";
  // Two messages need an argument, which is asked for anew even when the test is repeated with
  // 100.
  if (e == eClearLine) lArgument = ReadNumber("\nMaske : ");
  if (e == eRefreshBootState) lArgument = ReadNumber("\nBootState : ");
  if (e == eFPGAUpdateStart) pcText = "File-Test";
  printf("SetPredefinedDisplayMessages(%s)\n", kPredefinedNames[lNumber - 1]);
  fflush(stdout);
  return g_pLcd->SetPredefinedDisplayMessages(e, lArgument, pcText);
}

}  // extern "C"

#include "Global.h"
#include "LcdM210.h"
#include "QuorvaneHwType.h"

// The 16 × 2 module of hardware type 1, where no other display exists:
// made for service on the shell's word, never by the boot.
extern "C" int LcdM210Attach(void) {
  // The board type, the absence of a display and the mapped window are all checked before an
  // address is formed, so nothing is created on another board or beside an existing display.
  if (!TestHwType(GLOBAL_HW_TYPE_1)) return Say("only on hardware type 1", -1);
  if (g_pLcd != nullptr) return Say("a display exists already", -1);
  if (g_lHwAdrBaseKel7 == 0) return Say("no ISA window", -1);
  // The module's two registers are neighbouring bytes at kRegOffset in the window; volatile keeps
  // each access to them.
  auto* pBase = reinterpret_cast<volatile uint8_t*>(static_cast<uintptr_t>(g_lHwAdrBaseKel7) + CL_LcdM210::kRegOffset);
  CL_LcdM210* p = nullptr;
  try {
    p = new CL_LcdM210(pBase, pBase + 1, nullptr);
  } catch (const std::bad_alloc&) {
    return Say("no memory", -1);
  }
  return p->Init();
}
