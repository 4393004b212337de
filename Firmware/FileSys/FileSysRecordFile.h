#pragma once
// Readers of the object registry's record files: the header line, then
// from byte 74 on (behind a 72-character header ended by CR LF) records
// of white-space separated fields, held in memory and handed out one by
// one:
//   configuration file: logical address (hex), object name, value (hex)
//   parameter file:     logical address (hex), value (decimal), the rest
//                       of the line as text
// The registry reads m_lStatus right after construction (0, or -301
// missing, empty or too short; -302 malformed header; -303 header not
// readable) and the header's m_lTypVersion.

#include <cstdint>
#include <iosfwd>
#include <string>

#include "FileSysHeader.h"

// What both readers share: loading the file and the stream position.
class CL_FileSysRecordFile : public CL_FileSysHeader {
 public:
  static constexpr int kRecordStart = 74;

  ~CL_FileSysRecordFile();
  CL_FileSysRecordFile(const CL_FileSysRecordFile&) = delete;
  CL_FileSysRecordFile& operator=(const CL_FileSysRecordFile&) = delete;

  // Back to the first record unless the stream has failed; 0.
  int SetzeAufAnfang();

  int32_t m_lStatus = 0;

 protected:
  CL_FileSysRecordFile() = default;
  explicit CL_FileSysRecordFile(const char* pcPath);

  // The record part, owned; null without a loaded file.
  std::istringstream* m_pStream = nullptr;
};

class CL_FileSysKonfigFile : public CL_FileSysRecordFile {
 public:
  // The name buffer the registry hands over.
  static constexpr int kNameBuffer = 69;

  explicit CL_FileSysKonfigFile(const char* pcPath);

  // One record: 0, or -302 at the end or for a malformed record (the
  // stream can be positioned again at once). Outputs get what was read: 0
  // for a number not read, "" without a name. pcName holds lNameSize
  // bytes; a longer name is cut there and gives -302, the next read
  // continuing after it.
  int LeseStDatensatz(int* plLogAdr, char* pcName, int* plValue, int lNameSize = kNameBuffer);
  // 1 when a record of the object (the upper 16 bits of the address: type
  // and instance) follows; the position stays where it was.
  int LogAdrVorhandenVonAktuellPos(int lLogAdr);
  // The same from the first record on.
  int LogAdrVorhanden(int lLogAdr);

 private:
  int LeseKonfig(uint32_t* pulLogAdr, std::string* psName, uint32_t* pulValue);
  int Suche(int lLogAdr, bool bFromStart);
};

class CL_FileSysParFile : public CL_FileSysRecordFile {
 public:
  // The rest of a line holds at most 99 characters.
  static constexpr int kTextBuffer = 100;

  // Only the header part; not for record reads.
  CL_FileSysParFile() = default;
  explicit CL_FileSysParFile(const char* pcPath);

  // One record: 0, or -302 at the end or for a malformed record. The text
  // is the rest of the line as it stands (leading blank, CR), without the
  // LF; a rest longer than 99 characters gives -302 with its first 99,
  // the next read continuing behind them. pcText holds lTextSize bytes; a
  // text cut to fit gives -302 too.
  int LeseStDatensatz(int* plLogAdr, int* plValue, char* pcText, int lTextSize = kTextBuffer);
};
