#pragma once
// The firmware's exception: an error number, a short description, the
// throwing function's signature, its line and a further message. Thrown
// by value; the texts are owned copies.

#include <optional>
#include <string>

class CL_GlobalException {
 public:
  CL_GlobalException();
  explicit CL_GlobalException(const char* pcDescription);
  CL_GlobalException(int lErrorNumber, const char* pcDescription, const char* pcFunction, int lLine,
                     const char* pcMessage);
  virtual ~CL_GlobalException();

  // Prints the present fields to standard output.
  virtual void Show();

  int GetErrorNumber() const { return m_lErrorNumber; }
  int GetLine() const { return m_lLine; }
  // The texts, null when not given.
  const char* GetDescription() const;
  const char* GetFunction() const;
  const char* GetMessage() const;

 private:
  int m_lErrorNumber = 0;
  std::optional<std::string> m_oDescription;
  std::optional<std::string> m_oFunction;
  int m_lLine = 0;
  std::optional<std::string> m_oMessage;
};
