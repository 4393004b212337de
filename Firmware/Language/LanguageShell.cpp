// Shell words of the display languages: the reader's debug output and the
// loaded and current languages.
#include <cstdio>
#include <map>
#include <string>

#include "GlobalDebug.h"
#include "LanguageHandler.h"
#include "Lcd.h"
#include "XmlLanguageReader.h"

extern "C" {

int XmlLanguageReaderDebugOn(void) {
  CL_GlobalDebug::m_bGlobalDebug = 1;
  CL_GlobalDebug::SetModuleLevel(CL_XmlLanguageReader::kDebugComponent, CL_XmlLanguageReader::kDebugModule, 8);
  return 0;
}

int XmlLanguageReaderDebugOff(void) {
  CL_GlobalDebug::m_bGlobalDebug = 0;
  CL_GlobalDebug::SetModuleLevel(CL_XmlLanguageReader::kDebugComponent, CL_XmlLanguageReader::kDebugModule, 0);
  return 0;
}

int LanguageHandlerShow(void) {
  if (g_pLcd == nullptr) {
    printf("g_pLcd = NULL => current language can not be read;\n");
    fflush(stdout);
    return -1;
  }
  CL_XmlLanguageReader* pReader = g_pLcd->GetXmlLanguageReader();
  CL_LanguageHandler* pHandler = g_pLcd->GetLanguageHandler();
  std::map<int32_t, std::string> names;
  if (pReader != nullptr) pReader->GetAvailableLanguageNames(&names);
  for (const auto& [lId, sName] : names) printf("lLanguageId=%d, pstrLanguageText=%s;\n", lId, sName.c_str());
  if (pHandler != nullptr) {
    std::string sName;
    const int32_t lId = pHandler->GetLanguageCopy(&sName);
    const bool bNamed = pHandler->GetLanguage() != nullptr && pHandler->GetLanguage()->pstrLanguageText != nullptr;
    printf("current language: lLanguageId=%d, pstrLanguageText=%s;\n", lId, bNamed ? sName.c_str() : "NULL");
  }
  fflush(stdout);
  return 0;
}

}  // extern "C"
