#pragma once
// Single values from ini files of sections and keys:
//
//   [Tasks]
//   NumberOfTasks = 3 ; count
//
// Each call scans the file from its start; nothing is cached. Lines are
// read in 1023-character pieces (a longer line goes on as a line of its
// own); leading white space is ignored; ';' starts a comment line or ends
// a value. Section names and keys are compared after the line has been
// brought to lower case, so callers name them in lower case; values come
// in lower case, or in their own case as raw values.

#include <cstdio>

class CL_CfgFile {
 public:
  static constexpr int kLineBuffer = 1024;
  // Debug switchboard pair of the reader.
  static constexpr int kDebugComponent = 13;
  static constexpr int kDebugModule = 1;

  // The value of key in section: true when the file was read to the key
  // or to its end, false when it cannot be read or the section ends
  // before the key. pcValue (and pcRawValue, unless null) hold lSize
  // bytes and keep pcDefault unless the key has a non-empty value; at
  // most lSize - 1 characters are stored, and a terminator.
  static bool GetPrivateProfileString(const char* pcSection, const char* pcKey, const char* pcDefault,
                                      char* pcValue, int lSize, const char* pcFileName,
                                      char* pcRawValue = nullptr);
  // The value in lower case.
  static bool MyGetPrivateProfileString(const char* pcSection, const char* pcKey, const char* pcDefault,
                                        char* pcValue, int lSize, const char* pcFileName);
  // The value in its own case.
  static bool MyGetPrivateProfileStringRaw(const char* pcSection, const char* pcKey, const char* pcDefault,
                                           char* pcValue, int lSize, const char* pcFileName);
  // True when the file opens for reading.
  static bool TestCfgFileExist(const char* pcFileName);
  // Through the file service: 0, or -305; -318 without the service.
  static int RenameCfgFile(const char* pcOldName, const char* pcNewName);
  // -1 for a missing file (the file service is not called), else the file
  // service's remove: 0, or -304; -318 without the service.
  static int EraseCfgFile(const char* pcFileName, int lLogAdr);
  // Removes white space at both ends, in place; true.
  static bool TrimSpace(char* pcText);
  // One line of up to kLineBuffer - 1 characters, its line feed consumed
  // and replaced by the terminator: pcLine in lower case (A to Z only),
  // pcRawLine (unless null) as read. Both hold kLineBuffer bytes. False
  // when nothing was left to read.
  static bool ReadLine(FILE* pFile, char* pcLine, char* pcRawLine);
};

// Shell: prints the value of key in section of the file, plain and raw,
// and the reader's result; 0 when the result is true, else -1.
extern "C" int CfgFileGet(const char* pcFileName, const char* pcSection, const char* pcKey);
