/*
 * Carries an error's number, texts and line from the throw to the handler, which reads them singly
 * or prints them with Show. Absent texts stay distinct from empty ones throughout.
 */
#include "GlobalException.h"

#include <cstdio>

namespace {

std::optional<std::string> copyOf(const char* pcText) {
  if (pcText == nullptr) return std::nullopt;
  return std::string(pcText);
}

// The pointer leads into the exception's own string and is valid only as long as that object
// lives.
const char* textOf(const std::optional<std::string>& oText) { return oText ? oText->c_str() : nullptr; }

}  // namespace

CL_GlobalException::CL_GlobalException() = default;

// The line is set to -1 here, and Show still prints it.
CL_GlobalException::CL_GlobalException(const char* pcDescription)
    : m_oDescription(copyOf(pcDescription)), m_lLine(-1) {}

CL_GlobalException::CL_GlobalException(int lErrorNumber, const char* pcDescription, const char* pcFunction,
                                       int lLine, const char* pcMessage)
    : m_lErrorNumber(lErrorNumber),
      m_oDescription(copyOf(pcDescription)),
      m_oFunction(copyOf(pcFunction)),
      m_lLine(lLine),
      m_oMessage(copyOf(pcMessage)) {}

CL_GlobalException::~CL_GlobalException() = default;

const char* CL_GlobalException::GetDescription() const { return textOf(m_oDescription); }
const char* CL_GlobalException::GetFunction() const { return textOf(m_oFunction); }
const char* CL_GlobalException::GetMessage() const { return textOf(m_oMessage); }

// The error number appears only when negative, so 0 and positive numbers are left out. An empty
// text still prints its label, a null one does not.
void CL_GlobalException::Show() {
  printf("GlobalException..........................................\n");
  if (m_lErrorNumber < 0) printf("ErrorNumber   =%d\n", m_lErrorNumber);
  if (m_oDescription) printf("Description   =%s\n", m_oDescription->c_str());
  if (m_oFunction) printf("PrettyFunction=%s\n", m_oFunction->c_str());
  if (m_oMessage) printf("Message       =%s\n", m_oMessage->c_str());
  if (m_lLine >= -1) printf("Line          =%d\n", m_lLine);
}
