#pragma once
// The settings store behind CmpSettings: ini files loaded whole into
// memory, answered from an index of their sections and keys that is
// rebuilt when a text changes, written back completely after each change.
// Callers hold the store lock (SettgBeLock) around every lookup and
// change; it may be entered again by the same task.

#include "CmpStd.h"

// One loaded settings file.
typedef struct tagINI_SERDEV {
  RTS_HANDLE hFile;           // open file while reading or writing
  RTS_HANDLE hSem;            // the file's own lock: held while its text changes
  RTS_I32 iTextLen;           // bytes of text held
  char* pszText;              // text plus two zero bytes; null when empty
  RTS_UI32 bWriteProtected;   // opening for appending failed at load
  char szFileName[256];
  struct tagINI_SERDEV* pNext;  // load order
  struct IniIndex* pIndex;      // sections and keys of the text; null: to be built
} tagINI_SERDEV;

// Lengths fixed by the format.
#define INI_MAX_SECTION 31
#define INI_MAX_FILENAME 254
#define INI_MAX_INTTEXT 49

RTS_RESULT SettgBeInit(const char* pszFile);
RTS_RESULT SettgBeExit(void);
// True once SettgBeInit loaded the main file.
bool SettgBeStarted(void);
void SettgBeSetSplit(int bSplit);
int SettgBeGetSplit(void);

void SettgBeLock(void);
void SettgBeUnlock(void);

// Value of a key by the value rule into a buffer of iSize bytes (null:
// only measured). 0 with *piLen the characters copied (or the full value
// length without a buffer); 16 when section or key is missing.
RTS_RESULT SettgBeGetValue(const char* pszSection, const char* pszKey, char* pszBuffer,
                           int iSize, int* piLen);
// Writes iLen bytes of pszValue as the key's value and writes the file
// back: 0, 1 (no file for a new section, short write), 17, 25.
RTS_RESULT SettgBeSetValue(const char* pszSection, const char* pszKey, const char* pszValue,
                           int iLen);
RTS_RESULT SettgBeRemoveKey(const char* pszSection, const char* pszKey);

// Load order, first to last (for tests and diagnosis).
tagINI_SERDEV* SettgBeFirstFile(void);
