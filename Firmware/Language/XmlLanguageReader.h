#pragma once
// The display's texts in several languages: one XML file per language in
// "ide0:/QSystem/languages/", read once when the reader is made. Texts are
// asked for by frame id and language id; each frame may hold sections for
// every board ("all") or for one hardware type. Without any usable file the
// reader holds a built-in English set as language 1.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "XMLNode.h"

// Results of the reader.
constexpr int ERR_LANGUAGE_WRONG_PARAMETER = -6400;
constexpr int ERR_LANGUAGE_NOT_AVAILABLE = -6401;
constexpr int ERR_LANGUAGE_LINE_NOT_FOUND = -6402;
constexpr int ERR_LANGUAGE_SECTION_NOT_FOUND = -6403;

// The kind of section of a frame.
enum E_XmlNode : int32_t { eInfoText = 0, eSelectionText = 1 };

class CL_XmlLanguageReader {
 public:
  static constexpr const char* kDirectory = "ide0:/QSystem/languages/";
  // The diagnosis message of a fall-back to the built-in set.
  static constexpr int kDiagBuiltIn = 293;
  static constexpr int kDebugComponent = 130, kDebugModule = 1;

  CL_XmlLanguageReader();
  // Reads the files of pcDirectory (ending in a slash) instead.
  explicit CL_XmlLanguageReader(const char* pcDirectory);

  int ReadOutLanguages();
  int IsLanguageAvailable(int32_t lLanguageId) const;
  static bool IsOutputForCurrentHardware(const char* pcType);
  int GetDisplayElement(int32_t lLanguageId, XMLNode* pDisplay) const;
  int GetXmlNode(int32_t lFrameId, int32_t lLanguageId, E_XmlNode eKind, XMLNode* pSection) const;
  int GetInfoText(int32_t lFrameId, int32_t lLanguageId, std::vector<std::string>* pLines) const;
  int GetSelectionEntryText(int32_t lFrameId, int32_t lLanguageId, int32_t lEntryId, std::string* pText) const;
  int GetFrameText(int32_t lFrameId, int32_t lLanguageId, std::string* pText) const;
  int GetAvailableLanguageNames(std::map<int32_t, std::string>* pNames) const;

  // The built-in English set, as a language file would hold it.
  static const char* BuiltInText();

 private:
  // The first frame child of display whose id is the frame id's decimal
  // text; an empty node when there is none.
  static XMLNode FindFrame(const XMLNode& display, int32_t lFrameId);
  // Parses one file or text; true when it gave a language to keep.
  bool Insert(const XMLNode& language, const XMLResults& results);

  std::string m_sDirectory;
  std::map<int32_t, XMLNode> m_mapLanguages;
};
