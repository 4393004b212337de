#include "FileSysLogfile.h"

#include <cstdarg>
#include <cstdio>

#include "TimeConvert.h"
#include "TimeMs.h"
#include "card.h"
#include "tickLib.h"

namespace {

constexpr const char* kLabels[] = {"INFO :", "WARN.:", "ERROR:", ""};
// The clock's date text: at most 30 characters.
constexpr int kTimeText = 31;

}  // namespace

CL_FileSysLogfile::CL_FileSysLogfile() : m_sFileName(kDefaultFile) {}

const char* CL_FileSysLogfile::Label(int lType) {
  // The type may come from the shell: one outside the table has no label.
  return lType >= 0 && lType < static_cast<int>(sizeof kLabels / sizeof kLabels[0]) ? kLabels[lType] : "";
}

void CL_FileSysLogfile::TimeColumn(const char* pcTime, char* pcOut, int lSize) {
  if (pcOut == nullptr || lSize <= 0) return;
  if (pcTime == nullptr || pcTime[0] == '0')
    snprintf(pcOut, static_cast<size_t>(lSize), "Ticks=%23lu", static_cast<unsigned long>(tickGet()));
  else
    snprintf(pcOut, static_cast<size_t>(lSize), "%s", pcTime);
}

int CL_FileSysLogfile::Write(LogType eType, const char* pcText) {
  if (pcText == nullptr) return 0;
  return WriteLine(Label(eType), " ", pcText);
}

int CL_FileSysLogfile::Write(const char* pcFormat, ...) {
  if (pcFormat == nullptr) return 0;
  char acMessage[kMessageBuffer];
  va_list args;
  va_start(args, pcFormat);
  // A longer message is cut to the buffer, its terminator inside it.
  int n = vsnprintf(acMessage, sizeof acMessage, pcFormat, args);
  va_end(args);
  if (n < 0) acMessage[0] = '\0';
  return WriteLine("", "", acMessage);
}

int CL_FileSysLogfile::WriteLine(const char* pcLabel, const char* pcSeparator, const char* pcText) {
  FILE* pFile = nullptr;
  if (!m_lConsole) {
    pFile = vx::fopen(m_sFileName.c_str(), "ab");
    if (pFile == nullptr) return 0;
  }
  CL_TimeMs now;
  CL_TimeConvert convert;
  convert.SetTime(static_cast<unsigned long long>(now.m_udlTimeMs));
  char acTime[kTimeText] = "";
  convert.GetTimeString(acTime, sizeof acTime);
  char acColumn[kTimeText];
  TimeColumn(acTime, acColumn, sizeof acColumn);
  if (pFile == nullptr) {
    printf("[%29s]%s%s%s\r\n", acColumn, pcLabel, pcSeparator, pcText);
    fflush(stdout);
    return 1;
  }
  bool bWritten = fprintf(pFile, "[%29s]%s%s%s\r\n", acColumn, pcLabel, pcSeparator, pcText) >= 0;
  // The close writes the buffered line: its failure is a lost line.
  if (fclose(pFile) != 0) bWritten = false;
  return bWritten ? 1 : 0;
}

extern "C" int OrimLogWrite(int lType, const char* pcText) {
  if (pcText == nullptr) {
    printf("OrimLogWrite type, \"text\": one line into %s (type 0 info, 1 warning, 2 error, 3 none)\n",
           CL_FileSysLogfile::kDefaultFile);
    fflush(stdout);
    return -1;
  }
  CL_FileSysLogfile log;
  return log.Write(static_cast<CL_FileSysLogfile::LogType>(lType), pcText) == 1 ? 0 : -1;
}
