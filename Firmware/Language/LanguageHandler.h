#pragma once
// The display's current language: started with the diagnosis language,
// switched when that changes. The record's id and name change as one step.

#include <cstdint>
#include <string>

#include "semLib.h"

class CL_XmlLanguageReader;

struct S_LanguageRecord {
  int32_t lLanguageId = -1;
  std::string* pstrLanguageText = nullptr;
};

class CL_LanguageHandler {
 public:
  explicit CL_LanguageHandler(CL_XmlLanguageReader* pReader);
  ~CL_LanguageHandler();
  CL_LanguageHandler(const CL_LanguageHandler&) = delete;
  CL_LanguageHandler& operator=(const CL_LanguageHandler&) = delete;

  // 0 set; -6401 not loaded, language 1 taken instead; -1 not loaded and
  // no fall-back (record unchanged); -6502 without record or reader.
  int SetLanguage(int32_t lLanguageId);
  // The current record; its id may be read at any time, its name through
  // GetLanguageCopy.
  const S_LanguageRecord* GetLanguage() const { return m_pRecord; }
  // The id and name as one consistent pair ("" for no name).
  int32_t GetLanguageCopy(std::string* pName) const;
  CL_XmlLanguageReader* GetLanguageReader() const { return m_pReader; }

 private:
  CL_XmlLanguageReader* m_pReader;
  S_LanguageRecord* m_pRecord;
  SEM_ID m_semRecord;
};
