#include "BootLine.h"

#include <cstring>

#include "taskLib.h"

BOOT_PARAMS CL_BootLine::m_bootPara{};

namespace {

void CutAtColon(char* pcField) {
  char* pc = strchr(pcField, ':');
  if (pc != nullptr) *pc = '\0';
}

}  // namespace

CL_BootLine::CL_BootLine() { ReadBootLine(); }

void CL_BootLine::ReadBootLine() {
  // Built aside and copied with task switching locked: a reader never
  // sees a half-filled record.
  BOOT_PARAMS st;
  memset(&st, 0, sizeof st);
  if (sysBootLine != nullptr) bootStringToStruct(sysBootLine, &st);
  // The address alone; the mask text stays behind the string end.
  CutAtColon(st.had);
  CutAtColon(st.ead);
  CutAtColon(st.bad);
  CutAtColon(st.gad);
  taskLock();
  m_bootPara = st;
  taskUnlock();
}

bool CL_BootLine::IsSetOther(const char* pcWord) {
  if (pcWord == nullptr || *pcWord == '\0') return true;
  size_t ulOther = strnlen(m_bootPara.other, sizeof m_bootPara.other);
  if (strlen(pcWord) > ulOther) return false;
  return memmem(m_bootPara.other, ulOther, pcWord, strlen(pcWord)) != nullptr;
}

bool CL_BootLine::IsSetMinBootDisabled() { return IsSetOther("noMinBoot"); }
bool CL_BootLine::IsSetIpAddrDisabled() { return IsSetOther("noIpAddr"); }
