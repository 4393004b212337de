#pragma once
// The beeper: built-in melodies played on the board's speaker, square
// waves from channel 2 of the interval timer switched through the speaker
// control port. Callers only set what to play and wake the "Audio" task
// (priority 254), which plays the notes; playing never blocks a caller.
// All members are static. Time limits are taken on the controller's
// "Timer1" (system time in ms).

#include <cstdint>

#include "semLib.h"
#include "taskLib.h"

struct S_Audio_Note {
  int lTone;    // 0 to 11 = C to B, -1 = rest
  int lOctave;  // 0 to 2
  int lLength;  // sixteenths of a beat
};

struct S_Audio_Song {
  const char* pcName;
  int lTempo;  // quarter beats per minute
  int lReserved;
  int lNotes;
  const S_Audio_Note* pNotes;
};

// Where the beeper reads "Timer1"; the default asks the object registry.
struct CL_AudioNeighbours {
  static int32_t (*m_pfnTimer1Ms)();
};

class CL_Audio {
 public:
  static constexpr int kSongs = 4;
  static constexpr int kTones = 12;
  static constexpr int kOctaves = 3;
  static constexpr uint32_t kTimerClockHz = 1193180;
  static constexpr uint32_t kTimerChannel2 = 0x42;
  static constexpr uint32_t kSpeakerPort = 0x61;
  static constexpr uint8_t kGateAndSpeaker = 0x03;
  static constexpr int kTaskPriority = 254;
  static constexpr int kTaskStack = 10000;
  static constexpr int kPlayAllMs = 32766;
  static constexpr int32_t kTimer1 = 0x3A01000D;

  CL_Audio() {}

  // The song of that name (compared exactly), repeated while bRepeat, for
  // at most lDurationMs; the wake's result, non-zero for an unknown name.
  static int Play(const char* pcName, bool bRepeat, int32_t lDurationMs);
  // The four songs once each, 500 ms apart, for at most 32766 ms.
  static int PlayAll();
  // Silences the speaker at once; the task leaves the song after the note.
  static void Stop();
  // Wakes the task for the start function set, limited to lDurationMs.
  static int Start(int32_t lDurationMs);
  // One note or rest of lLength sixteenths at lTempo; a tone 10 ms short,
  // then 10 ms of silence.
  static void PlayTone(int lTone, int lOctave, int lLength, int lTempo, int lWait);
  static void PlaySong(const S_Audio_Song* pSong);
  static void Show();

  static const S_Audio_Song pSongs[kSongs];
  static const float freq[kTones];
  // Timer divisors, high byte and low byte, filled once.
  static uint8_t stTone[kTones][kOctaves][2];

  static bool s_bInit;
  static volatile bool s_bStop;
  static volatile bool s_bStart;
  static volatile bool s_bEnd;
  static volatile bool sbAutoRepeat;
  static volatile int32_t s_lStopTime;
  static void (*volatile s_pStartFunc)(intptr_t);
  static volatile intptr_t s_lStartFuncFirstArgument;
  static SEM_ID s_pAllowRunSemaphore;
  static TASK_ID s_lTaskId;

 private:
  static int Run();
  static void InitTones();
  static void PlaySongArg(intptr_t lSong);
  static void PlayAllArg(intptr_t);
  static int32_t Now();
};

extern "C" {
// Shell: plays the song once (32766 ms at most).
int AudioPlay(const char* pcName);
// Shell: lists the songs and plays them all.
int AudioShow(void);
// Shell: Stop.
int AudioStop(void);
}
