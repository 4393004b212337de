/*
 * Plays note tables on the speaker from a task of its own. Play and PlayAll store a start function
 * with its argument; Start then lifts the stop flag, sets the end time and gives a binary
 * semaphore. Run wakes on it and calls the function, which goes through PlaySong to PlayTone,
 * where the ports are written. Callers and the task share only static variables, so everything
 * must be stored before the semaphore is given. A stop or an expired limit is a flag the task
 * looks at between notes.
 */
#include "Audio.h"

#include <cstdio>
#include <cstring>

#include "GlobalSeams.h"
#include "Kel7Identifizierbar.h"
#include "Kel7ParZugriffe.h"
#include "Kel7ParameterNeighbours.h"
#include "portIo.h"
#include "sysLib.h"

namespace {

// The controller object's clock rate, or the operating system's.
int ClockRate() {
  const auto pfn = CL_Kel7ParameterNeighbours::m_pfnGetSysClkRate;
  const int l = pfn != nullptr ? pfn() : sysClkRateGet();
  return l > 0 ? l : sysClkRateGet();
}

// Multiplying before dividing keeps short waits: at 60 ticks/s, 115 ms becomes 6900 / 1000 = 6
// ticks, rounded down.
void WaitMs(int lMs) { taskDelay(ClockRate() * lMs / 1000); }

// Gives 0 without a registry or when the read fails. If the time stays at 0, a positive limit is
// never reached and does not end a song.
int32_t Timer1FromRegistry() {
  CL_Kel7ParZugriffe* p = CL_Kel7Identifizierbar::m_pObjVerwRegistry;
  if (p == nullptr) return 0;
  int32_t l = 0;
  int lSize = sizeof l;
  return p->LeseParCom(CL_Audio::kTimer1, &l, &lSize) == 0 ? l : 0;
}

// Each entry is tone, octave, length: {7, 1, 2} is a G lasting 2 * 15000 / 120 = 250 ms at this
// song's tempo.
constexpr S_Audio_Note kOldMacDonald[] = {
    {7, 1, 2}, {7, 1, 2}, {7, 1, 2}, {2, 1, 2}, {4, 1, 2},  {4, 1, 2},  {2, 1, 4}, {11, 1, 2}, {11, 1, 2}, {9, 1, 2},
    {9, 1, 2}, {7, 1, 4}, {-1, 1, 4}, {7, 1, 2}, {7, 1, 2}, {7, 1, 2},  {2, 1, 2}, {4, 1, 2},  {4, 1, 2},  {2, 1, 4},
    {11, 1, 2}, {11, 1, 2}, {9, 1, 2}, {9, 1, 2}, {7, 1, 4}, {-1, 1, 2}, {2, 1, 1}, {2, 1, 1}, {7, 1, 2},  {7, 1, 2},
    {7, 1, 2}, {2, 1, 1}, {2, 1, 1}, {7, 1, 2}, {7, 1, 2},  {7, 1, 2},  {2, 1, 1}, {2, 1, 1},  {7, 1, 2},  {2, 1, 1},
    {2, 1, 1}, {7, 1, 2}, {2, 1, 1}, {2, 1, 1}, {7, 1, 2},  {7, 1, 2},  {7, 1, 2}, {-1, 1, 2}, {7, 1, 2},  {7, 1, 2},
    {7, 1, 2}, {2, 1, 2}, {4, 1, 2}, {4, 1, 2}, {2, 1, 4},  {11, 1, 2}, {11, 1, 2}, {9, 1, 2}, {9, 1, 2},  {7, 1, 4},
    {-1, 1, 4}};
constexpr S_Audio_Note kSignalLowHigh[] = {{0, 1, 1}, {0, 2, 1}};
constexpr S_Audio_Note kKuckuck[] = {
    {0, 2, 3}, {-1, 0, 1}, {9, 1, 3}, {-1, 0, 5}, {0, 2, 3}, {-1, 0, 1}, {9, 1, 3}, {-1, 0, 5}, {7, 1, 4},
    {5, 1, 4}, {7, 1, 4},  {5, 1, 8}, {-1, 2, 4}, {7, 1, 4}, {7, 1, 4},  {9, 1, 4}, {10, 1, 8}, {7, 1, 4},
    {9, 1, 4}, {9, 1, 4},  {10, 1, 4}, {0, 2, 8}, {9, 1, 4}, {0, 2, 3},  {-1, 0, 1}, {9, 1, 3}, {-1, 0, 5},
    {0, 2, 3}, {-1, 0, 1}, {9, 1, 3}, {-1, 0, 5}, {7, 1, 4}, {5, 1, 4},  {7, 1, 4}, {5, 1, 8},  {-1, 2, 4}};
constexpr S_Audio_Note kErkennung[] = {{0, 1, 2}, {2, 1, 1}, {4, 1, 1},  {5, 1, 1}, {7, 1, 1}, {9, 1, 1},
                                       {11, 1, 1}, {0, 2, 2}, {11, 1, 1}, {9, 1, 1}, {7, 1, 1}, {5, 1, 1},
                                       {4, 1, 1}, {2, 1, 1}, {0, 1, 4},  {-1, 1, 4}};
static_assert(sizeof kOldMacDonald / sizeof kOldMacDonald[0] == 61 && sizeof kKuckuck / sizeof kKuckuck[0] == 36 &&
                  sizeof kErkennung / sizeof kErkennung[0] == 16,
              "note counts");

template <size_t N>
constexpr int Count(const S_Audio_Note (&)[N]) {
  return static_cast<int>(N);
}

}  // namespace

GLOBAL_SEAM_DEFINE_DEFAULT(CL_AudioNeighbours, m_pfnTimer1Ms, Timer1FromRegistry, "network manager", 25);

const S_Audio_Song CL_Audio::pSongs[kSongs] = {
    {"Old Mac Donald had a farm", 120, 1, Count(kOldMacDonald), kOldMacDonald},
    {"Signal LowHigh", 120, 1, Count(kSignalLowHigh), kSignalLowHigh},
    {"Kuckuck", 175, 0, Count(kKuckuck), kKuckuck},
    {"ErkennungsMelodie", 120, 1, Count(kErkennung), kErkennung},
};
const float CL_Audio::freq[kTones] = {2093.0f, 2217.5f, 2349.3f, 2489.0f, 2637.0f, 2793.8f,
                                      2960.0f, 3136.0f, 3322.4f, 3520.0f, 3729.3f, 3951.1f};
uint8_t CL_Audio::stTone[kTones][kOctaves][2];
bool CL_Audio::s_bInit = false;
// Starts out true, so the first Play does not re-arm a song that was never set.
volatile bool CL_Audio::s_bStop = true;
volatile bool CL_Audio::s_bStart = false;
volatile bool CL_Audio::s_bEnd = false;
volatile bool CL_Audio::sbAutoRepeat = false;
volatile int32_t CL_Audio::s_lStopTime = 0;
void (*volatile CL_Audio::s_pStartFunc)(intptr_t) = nullptr;
volatile intptr_t CL_Audio::s_lStartFuncFirstArgument = 0;
SEM_ID CL_Audio::s_pAllowRunSemaphore = nullptr;
TASK_ID CL_Audio::s_lTaskId = TASK_ID_NULL;

int32_t CL_Audio::Now() {
  const auto pfn = CL_AudioNeighbours::m_pfnTimer1Ms;
  return pfn != nullptr ? pfn() : 0;
}

void CL_Audio::InitTones() {
  if (s_bInit) return;
  for (int t = 0; t < kTones; ++t)
    for (int o = 0; o < kOctaves; ++o) {
      // Tone 9 at octave 2 gives 1193180 / 3520 = 338 after truncation, stored as 1 and 82. The
      // largest divisor, tone 0 at octave 0, is 1710, so two bytes are enough.
      const uint32_t ul = static_cast<uint32_t>(static_cast<float>(kTimerClockHz * (3 - o)) / freq[t]);
      stTone[t][o][0] = static_cast<uint8_t>(ul / 256);
      stTone[t][o][1] = static_cast<uint8_t>(ul % 256);
    }
  s_bInit = true;
}

void CL_Audio::PlayTone(int lTone, int lOctave, int lLength, int lTempo, int lWait) {
  InitTones();
  // Only the two speaker bits are cleared; the port's other bits are written back as they were
  // read.
  const uint8_t ucOff = static_cast<uint8_t>(sysInByte(kSpeakerPort) & ~kGateAndSpeaker);
  // Built-in songs keep to tempo > 0 and these ranges; anything else is silence.
  const int lMs = lTempo > 0 ? lLength * 15000 / lTempo : 0;
  // Rests come before the check of s_bStop on purpose of order: Stop sets that flag and then
  // silences the speaker through this branch. Rests therefore also take their full time when
  // stopped.
  if (lTone < 0 || lTone >= kTones || lOctave < 0 || lOctave >= kOctaves) {
    sysOutByte(kSpeakerPort, ucOff);
    if (lWait != 0) WaitMs(lMs);
    return;
  }
  if (s_bStop) return;
  // The low byte goes first. Swapped, 570 (high 2, low 58) would load as 58 * 256 + 2 = 14850.
  sysOutByte(kTimerChannel2, stTone[lTone][lOctave][1]);
  sysOutByte(kTimerChannel2, stTone[lTone][lOctave][0]);
  sysOutByte(kSpeakerPort, static_cast<uint8_t>(ucOff | kGateAndSpeaker));
  // A sixteenth at tempo 120 lasts 125 ms and sounds for 115. The 10 ms of silence that follow
  // keep two equal notes apart; the clamp stops very short notes from giving a negative wait.
  if (lWait != 0) WaitMs(lMs > 10 ? lMs - 10 : 0);
  sysOutByte(kSpeakerPort, ucOff);
  if (lWait != 0) taskDelay(ClockRate() / 100);
}

void CL_Audio::PlaySong(const S_Audio_Song* pSong) {
  if (pSong == nullptr) return;
  do {
    if (pSong->lNotes > 0 && !s_bStop) {
      for (int i = 0; i < pSong->lNotes; ++i) {
        const S_Audio_Note& n = pSong->pNotes[i];
        PlayTone(n.lTone, n.lOctave, n.lLength, pSong->lTempo, 1);
        // Checked after the note, so a song can overrun its limit by up to one note.
        if (Now() - s_lStopTime >= 0) s_bStop = true;
        // After the last note there is no return, so the zero-length rest below still runs, and
        // the loop condition then ends the song.
        if (s_bStop && i + 1 < pSong->lNotes) return;
      }
      PlayTone(-1, 0, 0, pSong->lTempo, 1);
    }
  } while (sbAutoRepeat && !s_bStop);
}

// The index is not checked here; Play passes only one it found in the table.
void CL_Audio::PlaySongArg(intptr_t lSong) { PlaySong(&pSongs[lSong]); }

void CL_Audio::PlayAllArg(intptr_t) {
  for (const S_Audio_Song& s : pSongs) {
    PlaySong(&s);
    // A rest of 4 * 15000 / 120 = 500 ms. Once stopped, the remaining songs play no notes but
    // these rests are still waited out, up to 2 s before Run can take a new start.
    PlayTone(-1, 0, 4, 120, 1);
  }
}

int CL_Audio::Run() {
  // s_bEnd is looked at only between wakes, so setting it takes effect only once the semaphore is
  // given as well.
  while (!s_bEnd) {
    semTake(s_pAllowRunSemaphore, WAIT_FOREVER);
    // Cleared before the song: a start given while it plays is played
    // after it, not lost.
    if (s_bStart) {
      s_bStart = false;
      // Copied once, so the pointer tested is the one called even if a caller stores another in
      // between.
      void (*pfn)(intptr_t) = s_pStartFunc;
      if (pfn != nullptr) pfn(s_lStartFuncFirstArgument);
    }
  }
  return 0;
}

int CL_Audio::Start(int32_t lDurationMs) {
  if (s_pAllowRunSemaphore == nullptr) {
    // Created empty, so the task sleeps until the first give, and before the spawn, because Run
    // takes it straight away.
    s_pAllowRunSemaphore = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    if (s_pAllowRunSemaphore == nullptr) return -1;
    s_lTaskId = taskSpawn("Audio", kTaskPriority, VX_FP_TASK, kTaskStack, reinterpret_cast<FUNCPTR>(Run));
    if (s_lTaskId == TASK_ID_ERROR) return -1;
  }
  s_bStop = false;
  // The end time is shared, so a start during a song also moves that song's limit. Several gives
  // before the task returns to the semaphore count as one.
  s_lStopTime = Now() + lDurationMs;
  s_bStart = true;
  return semGive(s_pAllowRunSemaphore) == OK ? 0 : -1;
}

int CL_Audio::Play(const char* pcName, bool bRepeat, int32_t lDurationMs) {
  // A song that ended by itself leaves s_bStop false, so this call wakes the task for the function
  // stored earlier, even if the name below turns out to be unknown.
  if (!s_bStop) Start(lDurationMs);
  sbAutoRepeat = bRepeat;
  if (pcName == nullptr) return -1;
  for (int i = 0; i < kSongs; ++i)
    if (strcmp(pSongs[i].pcName, pcName) == 0) {
      s_lStartFuncFirstArgument = i;
      s_pStartFunc = &PlaySongArg;
      return Start(lDurationMs);
    }
  return -1;
}

int CL_Audio::PlayAll() {
  // With repeat left on, the first song would play until the time limit and the others would not
  // be heard.
  sbAutoRepeat = false;
  s_lStartFuncFirstArgument = 0;
  s_pStartFunc = &PlayAllArg;
  return Start(kPlayAllMs);
}

void CL_Audio::Stop() {
  // The flag goes first; otherwise the task could switch the speaker on again with its next note.
  s_bStop = true;
  PlayTone(-1, 0, 0, 120, 1);
}

void CL_Audio::Show() {
  printf("*********************** Audio - Show ***************************\n");
  printf("Nachfolgende Titel werden nacheinander ueber den internen\n");
  printf("oder externen Lautsprecher zu Gehoer gebracht:\n");
  for (int i = 0; i < kSongs; ++i) printf("Song_%d=%s\n", i, pSongs[i].pcName);
  printf("\n");
  fflush(stdout);
  PlayAll();
}

int AudioPlay(const char* pcName) { return CL_Audio::Play(pcName, false, CL_Audio::kPlayAllMs); }

int AudioShow(void) {
  CL_Audio::Show();
  return 0;
}

int AudioStop(void) {
  CL_Audio::Stop();
  return 0;
}
