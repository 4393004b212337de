#pragma once
// One NVRAM segment's two parts, its log and its application area, judged,
// repaired and reset together. Both are created here and never freed: a
// lent log and the logger keep pointers to them.

class CL_NvramLog;
class CL_NvramAppl;

class CL_Nvram {
 public:
  CL_Nvram();
  // Shares the given log and area (a copy of a segment).
  CL_Nvram(CL_NvramLog* pLog, CL_NvramAppl* pAppl) : m_pNvramLog(pLog), m_pNvramAppl(pAppl) {}
  virtual ~CL_Nvram() = default;
  CL_Nvram(const CL_Nvram&) = delete;
  CL_Nvram& operator=(const CL_Nvram&) = delete;

  // Both parts are asked, always; true when both pass.
  bool IsOK();
  // The log first; the area only when the log could be repaired.
  bool Recover();
  // The log's reset; the area keeps its bytes.
  void Reset();

  CL_NvramLog* GetNvramLog() const { return m_pNvramLog; }
  CL_NvramAppl* GetNvramAppl() const { return m_pNvramAppl; }

 protected:
  CL_NvramLog* m_pNvramLog;
  CL_NvramAppl* m_pNvramAppl;
};
