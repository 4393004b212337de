#pragma once
// A text log on the card, one time-stamped line per call, the file
// opened and closed for each line:
//
//   [     Mo 12.Jan 2024   10:00:00.123]WARN.: text<CR><LF>
//
// The time stands right-aligned in 29 columns; where the clock gives no
// date the tick count stands there instead ("Ticks=" and 23 digits).

#include <string>

class CL_FileSysLogfile {
 public:
  enum LogType : int {
    LogInfo = 0,
    LogWarning = 1,
    LogError = 2,
    LogNone = 3,
  };
  static constexpr const char* kDefaultFile = "ide0:\\ORIM.log";
  static constexpr int kTimeColumns = 29;
  // The printf form's message: longer ones are cut to one less than this.
  static constexpr int kMessageBuffer = 1024;

  CL_FileSysLogfile();

  // "[time]" + label + " " + text + CR LF: 1 when written, 0 for a null
  // text or a file that cannot be opened or written.
  int Write(LogType eType, const char* pcText);
  // "[time]" + the formatted message + CR LF; 1 or 0 as above.
  int Write(const char* pcFormat, ...) __attribute__((format(printf, 2, 3)));

  // The label of a type: "INFO :", "WARN.:", "ERROR:"; "" for any other.
  static const char* Label(int lType);
  // The text of the time column from the clock's date text: a text that
  // begins with the digit 0 gives way to the tick count.
  static void TimeColumn(const char* pcTime, char* pcOut, int lSize);

  // The log file; its owner may name another.
  std::string m_sFileName;
  // Lines go to the console instead of the file.
  int m_lConsole = 0;

 private:
  int WriteLine(const char* pcLabel, const char* pcSeparator, const char* pcText);
};

// Shell: one line of the type (0 info, 1 warning, 2 error, 3 none) into
// the log file; 0, or -1 when it was not written.
extern "C" int OrimLogWrite(int lType, const char* pcText);
