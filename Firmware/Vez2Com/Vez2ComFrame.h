#pragma once
// The frame of every base service request and reply, shared by all the
// marshallers: the request envelope (0x80) entered and left, lists (0x84,
// an INT32 count first) and structures (0x85) read and written, failures
// raised as CL_GlobalException with the texts clients know, and the
// debug lines of module 80.
//
//   void CL_Vez2ComOrimBaseServiceAdapter::FooMarshaller(Reader* r, Writer* w) {
//     CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubMarshaller, __PRETTY_FUNCTION__);
//     CL_Vez2ComFrame::EnterRequest(r);
//     r->OrimRead(&arg1);
//     CL_Vez2ComFrame::LeaveRequest(r);
//     ... call the implementation, OrimWrite the results ...
//   }

#include <cstdint>
#include <string>

#include "GlobalException.h"

class CL_Vez2ComBinTagReaderWrapper;
class CL_Vez2ComBinTagWriterWrapper;

// Tag ids of the frame.
enum : uint32_t {
  kVez2ComTagRequest = 0x80,
  kVez2ComTagReply = 0x81,
  kVez2ComTagError = 0x82,
  kVez2ComTagList = 0x84,
  kVez2ComTagStruct = 0x85,
};

// ENTRY and EXIT lines of one operation in the debug log, while the
// global debug switch is on.
class CL_Vez2ComTrace {
 public:
  CL_Vez2ComTrace(int lSubmodule, const char* pcName);
  ~CL_Vez2ComTrace();
  CL_Vez2ComTrace(const CL_Vez2ComTrace&) = delete;
  CL_Vez2ComTrace& operator=(const CL_Vez2ComTrace&) = delete;
  // The one-line form: "ENTRY %s and EXIT\n".
  static void Once(int lSubmodule, const char* pcName);

 private:
  int m_lSubmodule;
  const char* m_pcName;
};

class CL_Vez2ComFrame {
 public:
  // Debug module of the base service protocol and its submodules.
  static constexpr int kDebugModule = 80;
  static constexpr int kSubManager = 1;
  static constexpr int kSubReader = 3;
  static constexpr int kSubWriter = 4;
  static constexpr int kSubMarshaller = 47;
  static constexpr int kSubImplementation = 48;

  // Raises the firmware exception with the description (and no message).
  [[noreturn]] static void Raise(int lCode, const std::string& sDescription, const char* pcFunction, int lLine);
  // Raises the reader's last error with the prefix ("6Q" or "6Q:") joined
  // to its text.
  [[noreturn]] static void RaiseReader(CL_Vez2ComBinTagReaderWrapper* pReader, const char* pcPrefix,
                                       const char* pcFunction, int lLine);

  // Enters the request envelope: the first tag of the current level must
  // be entered and be 0x80.
  static void EnterRequest(CL_Vez2ComBinTagReaderWrapper* pReader);
  // After the last argument: the request envelope must end here.
  static void LeaveRequest(CL_Vez2ComBinTagReaderWrapper* pReader);

  // Enters a list tag and reads its INT32 count (what it says; a count of
  // 0 or less reads no entry); LeaveList checks that the list ends.
  static int32_t EnterList(CL_Vez2ComBinTagReaderWrapper* pReader);
  static void LeaveList(CL_Vez2ComBinTagReaderWrapper* pReader);
  // Enters a structure tag; LeaveStruct checks that it ends.
  static void EnterStruct(CL_Vez2ComBinTagReaderWrapper* pReader);
  static void LeaveStruct(CL_Vez2ComBinTagReaderWrapper* pReader);

  // Opens a list tag with its count, or a structure tag; closes the
  // innermost one. Failures raise.
  static void StartList(CL_Vez2ComBinTagWriterWrapper* pWriter, int32_t lCount);
  static void EndList(CL_Vez2ComBinTagWriterWrapper* pWriter);
  static void StartStruct(CL_Vez2ComBinTagWriterWrapper* pWriter);
  static void EndStruct(CL_Vez2ComBinTagWriterWrapper* pWriter);
};
