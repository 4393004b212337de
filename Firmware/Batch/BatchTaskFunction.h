#pragma once
// A task that calls a firmware function by its name with up to ten
// 32-bit arguments: numbers, or texts in double quotes, passed as the
// address of a copy that lives as long as the task. Only a function the
// card's settings list ([CmpOrim] ExternCall.Allow.<n>) is called.
//   command=callexterncint
//   externcfunctionname=MyTestFunc
//   arg_0=65
//   trueresult=66

#include <cstdint>
#include <string>

#include "BatchTask.h"

class CL_BatchTaskFunction : public CL_BatchTask {
 public:
  static constexpr int kArguments = 10;
  // The longest argument text: a longer one fails the task.
  static constexpr size_t kArgumentMax = 255;

  CL_BatchTaskFunction() = default;
  ~CL_BatchTaskFunction() override;

  // "callexternc": 1 when the function was called; "callexterncint": 1
  // when it returned trueresult.
  int Execute() override;
  void ReadTask() override;

  // The argument values: numbers, or the addresses of the unquoted texts.
  // False when a text cannot be copied where a 32-bit address reaches it.
  bool TransformArguments();
  // 0 when called (its result through plResult, unless null), -1 when the
  // name is not listed or no function.
  int SysCallFuncByName(const char* pcName, int a0, int a1, int a2, int a3, int a4, int a5, int a6, int a7, int a8,
                        int a9, int* plResult);
  int ExecuteExternC(const char* pcName);
  int ExecuteExternCInt(const char* pcName);
  void Show() const;

  std::string m_strExternCFunctionname;
  std::string m_strArgument[kArguments];
  int32_t m_lArgumentValue[kArguments] = {};
  int32_t m_lNumberOfArguments = 0;
  int32_t m_lTrueResult = 0;

 private:
  // The arguments checked and transformed; false after the error line.
  bool Prepare();
  // Calls the function: -1 not found, else 0 with its result.
  int Call(const char* pcName, int32_t* plResult);
  void FreeTexts();
  // The copies the text arguments point at.
  char* m_apcText[kArguments] = {};
  bool m_bArgumentTooLong = false;
};

extern "C" {
// For trying the call: c + 1.
int MyTestFunc(char c);
}
