#pragma once
// The text of a log entry: at most 66 characters, always terminated.

class CL_NvramMsg {
 public:
  static constexpr int kChars = 66;
  CL_NvramMsg() : m_acMsg{} {}
  // Copies up to the text's end, at most kChars characters.
  explicit CL_NvramMsg(const char* pcText);
  char m_acMsg[kChars + 1];
};
