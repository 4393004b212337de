#pragma once
// The document of a retain image file: the items of its image information
// and the data text, written in the file's one layout (UTF-8 mark,
// declaration, one element per line indented with tabs, texts entity
// encoded) and read back from that layout with any white space between
// tags. Anything else is refused with the XML error codes.

#include <optional>
#include <string>

class CL_RetainImageDoc {
 public:
  enum E_Item {
    kFilename,
    kDate,
    kHardwaretype,
    kUserinfo,
    kIecsize,
    kIecretainsource,
    kProgramident,
    kMd5sum,
    kImagesize,
    kData,
    kItems
  };
  // Files larger than this are no image of any area.
  static constexpr long kMaxFileBytes = 64L * 1024 * 1024;

  static const char* ItemName(E_Item eItem);

  void Set(E_Item eItem, std::string sText) { m_aoItems[eItem] = std::move(sText); }
  // Null when the document has no such element.
  const std::string* Get(E_Item eItem) const { return m_aoItems[eItem] ? &*m_aoItems[eItem] : nullptr; }

  // The file's bytes; items not set are left out.
  std::string Text() const;
  // 0, 16 (not created) or 17 (not written completely).
  int WriteFile(const char* pcPath) const;
  // 0 or an XML error; on error the document is empty.
  int Parse(const char* pcBegin, const char* pcEnd);
  // As Parse; 12 when the file does not open, 2 when it is empty.
  int ReadFile(const char* pcPath);

 private:
  std::optional<std::string> m_aoItems[kItems];
};
