#include "LanguageHandler.h"

#include <map>

#include "Diag.h"
#include "DiagLanguage.h"
#include "GlobalDebug.h"
#include "XmlLanguageReader.h"

namespace {

constexpr int kErrInternal = -6502;

// Holds the record's lock for one scope.
class RecordLock {
 public:
  explicit RecordLock(SEM_ID sem) : m_sem(sem), m_bTaken(sem != nullptr && semTake(sem, WAIT_FOREVER) == OK) {}
  ~RecordLock() {
    if (m_bTaken) semGive(m_sem);
  }

 private:
  SEM_ID m_sem;
  bool m_bTaken;
};

}  // namespace

CL_LanguageHandler::CL_LanguageHandler(CL_XmlLanguageReader* pReader)
    : m_pReader(pReader),
      m_pRecord(new S_LanguageRecord()),
      m_semRecord(semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE)) {
  int32_t lStart = 1;
  if (g_pDiag != nullptr && g_pDiag->GetLanguageRef() != nullptr) lStart = g_pDiag->GetLanguageRef()->GibLanguage();
  SetLanguage(lStart);
}

CL_LanguageHandler::~CL_LanguageHandler() {
  if (m_pRecord != nullptr) delete m_pRecord->pstrLanguageText;
  delete m_pRecord;
  if (m_semRecord != nullptr) semDelete(m_semRecord);
}

int CL_LanguageHandler::SetLanguage(int32_t lLanguageId) {
  if (m_pRecord == nullptr || m_pReader == nullptr) {
    CL_GlobalDebug::InsertMsgInternalSoftwareError("CL_LanguageHandler::SetLanguage", __LINE__);
    return kErrInternal;
  }
  std::map<int32_t, std::string> names;
  m_pReader->GetAvailableLanguageNames(&names);
  int32_t lTake = lLanguageId;
  int r = 0;
  if (names.count(lLanguageId) == 0) {
    if (lLanguageId == 1 || names.count(1) == 0) return -1;
    lTake = 1;
    r = ERR_LANGUAGE_NOT_AVAILABLE;
  }
  // The new name is made first; readers see the old pair or the new one.
  std::string* pNew = new std::string(names[lTake]);
  std::string* pOld;
  {
    RecordLock lock(m_semRecord);
    pOld = m_pRecord->pstrLanguageText;
    m_pRecord->pstrLanguageText = pNew;
    m_pRecord->lLanguageId = lTake;
  }
  delete pOld;
  return r;
}

int32_t CL_LanguageHandler::GetLanguageCopy(std::string* pName) const {
  RecordLock lock(m_semRecord);
  if (pName != nullptr) *pName = m_pRecord->pstrLanguageText != nullptr ? *m_pRecord->pstrLanguageText : std::string();
  return m_pRecord->lLanguageId;
}
