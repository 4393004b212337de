#pragma once
// The linker map file of a drive's firmware, copied by the engineer onto
// the card ("ide0:") or the RAM disk ("ram0:"): its global symbols listed
// on the console, optionally filtered by a name, and symbol references of
// a command line replaced by their addresses. The drive shell owns one.

#include <cstdint>
#include <cstdio>

// The console as the drive shell and the symbol listing read it: the
// characters waiting (-1 when the console cannot tell), and one key,
// waited for while the console holds none (ESC when the console cannot
// be read, so that nothing waits on a console that is gone).
int32_t SercosConsoleCharsWaiting();
int SercosConsoleWaitKey();

class CL_SercosSlaveSymbolFile {
 public:
  static constexpr int kPathSize = 30;
  // Longest line taken from the file; the rest of a longer line is skipped.
  static constexpr int kLineChars = 159;
  // Columns a name filter looks at, and the longest command line result.
  static constexpr int kFindColumns = 40;
  static constexpr int kResultChars = 60;
  static constexpr int kFirstPage = 21;
  static constexpr int kPage = 22;

  CL_SercosSlaveSymbolFile();
  ~CL_SercosSlaveSymbolFile();
  CL_SercosSlaveSymbolFile(const CL_SercosSlaveSymbolFile&) = delete;
  CL_SercosSlaveSymbolFile& operator=(const CL_SercosSlaveSymbolFile&) = delete;

  // True at once while a file is open; else tries "ide0:\<name>", then
  // "ram0:\<name>".
  bool OpenFile(const char* pcFileName);
  void CloseFile();
  bool IsOpen() const { return m_bOpen; }
  const char* GetPath() const { return m_acPath; }
  // "sd [name]": lists the global symbols (containing the name) on the
  // console, pausing every page. False when no file is open or the line
  // is no valid listing command.
  bool ShowSymbol(const char* pcCommandLine);
  // Replaces each "/name" of the line by the address of the first global
  // symbol containing the name; unknown references are dropped. The
  // result has at most 60 characters, ends with a newline and replaces
  // the line, whose buffer must hold 61 characters.
  void GetSymbolAddress(char* pcCommandLine);
  // The text occurs in the line at a column c with lFirstColumn <= c and
  // c + its length within the first 40 columns and within the line.
  static bool StringFind(const char* pcLine, const char* pcText, int lFirstColumn);

 private:
  // The next line of the file (at most 159 characters, without its line
  // end); false at the end of the file.
  bool ReadLine(char* pcLine);
  // From the file's start up to the line after "GLOBAL SYMBOLS"; false
  // when the file holds no such line.
  bool SeekGlobalSymbols();
  // The symbol's name in the line (nullptr when the line is no symbol
  // line) and its length.
  static const char* SymbolName(const char* pcLine, int* plLength);
  static bool SectionEnds(const char* pcLine);
  // The address (columns 0 to 7) of the first symbol line of the section
  // containing the name; false when there is none.
  bool FindAddress(const char* pcName, char* pcAddress);

  char m_acPath[kPathSize];
  bool m_bOpen;
  FILE* m_pFile;
};
