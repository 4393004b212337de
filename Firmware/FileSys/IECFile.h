#pragma once
// The IEC file object: the data files of IEC programs in ten slots,
// handles 1000000 to 1000009. The object registry makes it while it
// builds the objects at start-up; until then, and in an image without
// it, the pointer is null and its users must not call through it.
//
// Opening and closing run under one lock (first in, first out, one
// second's wait); reading, writing and seeking use the slot's stream
// without it, so a handle is meant for one task at a time. Every result
// is a code, never an exception (the constructor aside).

#include <cstdint>
#include <cstdio>

#include "semLib.h"

class CL_IECFile {
 public:
  static constexpr int kSlots = 10;
  static constexpr int kHandleFirst = 1000000;
  static constexpr int kErrOpen = -1;
  static constexpr int kErrNoSlot = -2;
  static constexpr int kErrHandle = -3;
  static constexpr int kErrFile = -5;  // empty slot, short read or write, system file
  static constexpr int kErrClose = -6;
  static constexpr int kErrDelete = -7;
  static constexpr int kErrLock = -8;
  static constexpr int kErrSeek = -9;
  // HandleFileDesc's operations.
  static constexpr int kOpEmptyAll = 1;
  static constexpr int kOpStore = 2;
  static constexpr int kOpEmptySlot = 4;
  static constexpr int kOpCloseAll = 16;

  // Creates the lock (throws CL_GlobalException with errno when it
  // cannot) and stores itself in g_pIECFile.
  CL_IECFile();
  // Closes what is still open; clears g_pIECFile when it names this.
  virtual ~CL_IECFile();
  CL_IECFile(const CL_IECFile&) = delete;
  CL_IECFile& operator=(const CL_IECFile&) = delete;

  // A new handle, or -8, -1 (not opened), -2 (no slot; the file is closed
  // again); the write forms -5 for a system file of level 0.
  int Open_ReadFile(const char* pcName);
  int Open_WriteFile(const char* pcName);
  int AppendToWriteFile(const char* pcName);
  // The bytes read, up to lLength (0 at the end); -3, -5.
  int ReadFromFileWithLen(int lHandle, void* pBuffer, int lLength);
  // 0 when exactly lLength bytes were read, else -5; -3.
  int ReadFromFile(int lHandle, void* pBuffer, int lLength);
  // 0 when all lLength bytes are written, else -5; -3.
  int WriteToFile(int lHandle, const void* pData, int lLength);
  // The new position from the start; -3, -5, -9 (see the origins: 0
  // start, 1 current, 2 end; a target outside the file is refused and
  // leaves the position at the end).
  int FileSeek(int lHandle, uint32_t ulOffset, int lOrigin);
  // 0 (also for an empty slot), -3, -8, -6.
  int CloseFile(int lHandle);
  // Removes the name completed with ".DAT"; -7 no file service or not
  // removed, -5 a system file of level 1.
  int DeleteFile(const char* pcName);
  // Closes every file and gives the lock back, also when a stopped task
  // left it taken.
  void CloseIECFiles();
  int GetNumOfOpenFiles() const;
  int GiveSemaphore();
  // The one routine that changes the slot table besides CloseFile:
  // 1 empties all slots, 2 stores pFile in the first free one of the
  // first lArgument slots (its handle, or 0), 4 empties slot lArgument,
  // anything else closes every open stream.
  int HandleFileDesc(FILE* pFile, int lOperation, int lArgument);

 protected:
  SEM_ID m_semLock = nullptr;

 private:
  int Open(const char* pcName, const char* pcMode, bool bWrite);
  // The slot of a handle, or -1.
  static int Slot(int lHandle);
  // The stream of an occupied slot into *ppFile; 0, -3 or -5.
  int Stream(int lHandle, FILE** ppFile) const;
  bool TakeLock();

  FILE* m_apFile[kSlots] = {};
};

extern CL_IECFile* g_pIECFile;

// The IEC programs' entries by their own names; -1 without the object.
extern "C" {
int IecOpen_ReadFile(const char* pcName);
int IecOpen_WriteFile(const char* pcName);
int IecAppendToWriteFile(const char* pcName);
int IecReadFromFile(int lHandle, uint8_t* pBuffer, int lLength);
int IecReadFromFileWithLen(int lHandle, uint8_t* pBuffer, int lLength);
int IecWriteToFile(int lHandle, const uint8_t* pData, int lLength);
int IecFileSeek(int lHandle, uint32_t ulOffset, int lOrigin);
int IecCloseFile(int lHandle);
int IecDeleteFile(const char* pcName);
// Shell: gives the IEC file lock back; -1 without the object.
int GiveSema(void);
}
