#include "NvramMsg.h"

#include <cstring>

CL_NvramMsg::CL_NvramMsg(const char* pcText) : m_acMsg{} {
  // An unterminated or long text is cut: never read past kChars.
  if (pcText != nullptr) memcpy(m_acMsg, pcText, strnlen(pcText, kChars));
}
