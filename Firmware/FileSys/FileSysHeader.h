#pragma once
// The header line that starts configuration, parameter and board firmware
// files: name, type, the type's format version, a time stamp (also the
// contents' check number), the firmware version and a free text:
//
//   "CUSTOMER PAR  2 4a3b2c1d      123 Parameter<29 blanks>\n"
//
// Written alone into a new file or into a buffer; read back from the
// first line of a file.

#include <cstdint>
#include <string>

constexpr int32_t ERR_FILESYS_RECORD_FILE = -301;
constexpr int32_t ERR_FILESYS_FORMAT = -302;
constexpr int32_t ERR_FILESYS_HEADER_READ = -303;
constexpr int32_t ERR_FILESYS_HEADER_WRITE = -310;

class CL_FileSysHeader {
 public:
  static constexpr int kNameChars = 8;
  static constexpr int kTypChars = 3;
  static constexpr int kTextChars = 38;
  static constexpr int kTypVersionMax = 99;
  // The part of the first line a reader examines; record files put their
  // records behind a 72-character line ended by CR LF.
  static constexpr int kWindowChars = 74;
  // GetHeaderOhneUmbruch formats into this many bytes.
  static constexpr int kLineBuffer = 75;

  CL_FileSysHeader();

  // String setters refuse (keep the field) a value longer than the field
  // and pad a shorter one with blanks to the full width.
  void SetText(const char* pcText);
  void SetDateiname(const char* pcName);
  void SetDateiTyp(const char* pcTyp);
  // Refuses values above 99; negative ones are stored.
  void SetTypVersion(int lVersion);
  void SetZeitmarke(int lZeitmarke) { m_lZeitmarke = lZeitmarke; }
  void SetFirmwVersion(int lVersion) { m_lFirmwVersion = lVersion; }
  int GibZeitmarke() const { return m_lZeitmarke; }
  // Name (up to the first '.', at most 8 characters) and type (the
  // extension's first 3 characters) from a path.
  void SetDateinameInclusiveExtension(const char* pcPath);

  // The line, LF and NUL; at most lSize bytes are written, the NUL
  // included. The number of characters in the buffer without the NUL.
  int SchreibHeaderToBuffer(char* pcBuffer, int lSize) const;
  // The line cut at its first CR or LF, and to 74 characters.
  std::string GetHeaderOhneUmbruch() const;
  // Creates (or empties) the file and writes the line: 0, or -310.
  int SchreibHeader(const char* pcPath) const;
  // Reads the header from the file's first line: 0; -303 file not
  // readable (header unchanged); -302 malformed (the numbers read are
  // kept, the words not). Only the first word of the text comes back.
  int LeseHeader(const char* pcPath);

  char m_acText[kTextChars + 1];
  int32_t m_lZeitmarke = 0;
  int32_t m_lFirmwVersion = 0;
  char m_acDateiTyp[kTypChars + 1];
  char m_acDateiname[kNameChars + 1];
  int32_t m_lTypVersion = 0;
};
