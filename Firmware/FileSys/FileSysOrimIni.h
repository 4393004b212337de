#pragma once
// The maker's typed ini file as an ordered list of lines (entries, see
// FileSysOrimIniFileEntry.h) that callers inspect, change and write back.
// Comments and other text come back word for word; command lines come
// back in their canonical form "[NAME]p0;p1;" ("[NAME];" without
// parameters); every line ends with CR LF.
//
// Failures are CL_GlobalException: -309 when a file cannot be read into
// the ini (missing, unreadable, too large for the heap), -306 when the
// file cannot be written.

#include <memory>
#include <vector>

#include "FileSysOrimIniFileEntry.h"

constexpr int ERR_FILESYS_INI_WRITE = -306;
constexpr int ERR_FILESYS_INI_READ = -309;

class CL_FileSysOrimIni {
 public:
  // An empty ini; every entry it creates gets this many parameter slots.
  explicit CL_FileSysOrimIni(int lParameterCapacity);
  // The lines of the file; a file that exists but does not open gives an
  // empty ini. Throws -309 (holding nothing) when it cannot be read.
  CL_FileSysOrimIni(const char* pcFileName, int lParameterCapacity);
  // Destroys the entries, last first.
  ~CL_FileSysOrimIni();
  CL_FileSysOrimIni(const CL_FileSysOrimIni&) = delete;
  CL_FileSysOrimIni& operator=(const CL_FileSysOrimIni&) = delete;

  int GetCountEntries() const { return static_cast<int>(m_vEntries.size()); }
  // The entry at lIndex (0 = first), null out of range.
  CL_FileSysOrimIniFileEntry* GetEntry(int lIndex) const;
  // Parses the line and appends it.
  void AddEntry(const char* pcLine);
  // Takes the entry at lIndex out and destroys it; nothing out of range.
  void RemoveEntry(int lIndex);
  // Writes every entry beside the file and puts the result in the file's
  // place in one step, so a failure at any point leaves the old file
  // whole. Throws -306 when that cannot be done.
  void WriteToFile(const char* pcFileName) const;

 private:
  void Read(const char* pcFileName);

  std::vector<std::unique_ptr<CL_FileSysOrimIniFileEntry>> m_vEntries;
  int m_lParameterCapacity;
};

// Shell: reads the typed ini file and writes it back to "<file>.out";
// prints the number of entries. 0, or -1 with the error printed.
extern "C" int OrimIniCheck(const char* pcFileName);
