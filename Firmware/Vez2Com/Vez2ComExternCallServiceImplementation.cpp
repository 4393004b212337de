// A firmware function called by name for an outside party: only one the
// card's settings list, with ten 32-bit arguments built from typed
// descriptors, at a priority of the band below the time-critical tasks,
// guarded so that a processor fault in it ends only the request.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "GlobalDebug.h"
#include "SysBauCallAllow.h"
#include "SysExcept.h"
#include "Vez2ComFrame.h"
#include "Vez2ComOrimBaseServiceImplementation.h"
#include "taskLib.h"

namespace {

using Impl = CL_Vez2ComOrimBaseServiceImplementation;

enum : INT32 { kNoResult = 0, kValueIn = 1, kBufferIn = 2, kValueOut = 3, kBufferOut = 4 };
constexpr int kArguments = Impl::kExternCMaxParameters - 1;

template <class... Args>
void Trace(int lLine, const char* pcFormat, Args... args) {
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::InsertM(CL_Vez2ComFrame::kDebugModule, CL_Vez2ComFrame::kSubImplementation, 8,
                            static_cast<int>(0x80000000u), lLine, pcFormat, args...);
}

// The serving task's priority: set when the request names one and the
// task has one, put back however the request ends.
class PriorityScope {
 public:
  explicit PriorityScope(INT32 iPriority) : m_tid(taskIdSelf()) {
    if (taskPriorityGet(m_tid, &m_lOld) != OK) m_lOld = 0;
    if (iPriority >= 0 && m_lOld != 0) taskPrioritySet(m_tid, iPriority);
  }
  ~PriorityScope() {
    if (m_lOld != 0) taskPrioritySet(m_tid, m_lOld);
  }
  PriorityScope(const PriorityScope&) = delete;
  PriorityScope& operator=(const PriorityScope&) = delete;

 private:
  TASK_ID m_tid;
  int m_lOld = 0;
};

std::string Index(size_t k) { return "parametertype[" + std::to_string(k) + "]"; }

// Every descriptor in order, before anything is made: its code, a length
// the call keeps to, and buffers that fit the reply together.
void CheckDescriptors(const std::vector<ExternCParameter_Struct>& list, unsigned long long ullRoom,
                      const char* pcF) {
  unsigned long long ullNeeded = Impl::kExternCListTags;
  for (size_t k = 0; k < list.size(); ++k) {
    const ExternCParameter_Struct& p = list[k];
    if (k == static_cast<size_t>(Impl::kExternCMaxParameters))
      CL_Vez2ComFrame::Raise(-1, "parametercount not supported max=11 requested=" + std::to_string(list.size()) + "\n",
                             pcF, __LINE__);
    const std::string sCode = std::to_string(static_cast<uint32_t>(p.iTypeCode));
    if (k == 0 && p.iTypeCode != kNoResult && p.iTypeCode != kValueOut)
      CL_Vez2ComFrame::Raise(-1, "returnparametertype unknown  !\nFound Code " + sCode + "\n", pcF, __LINE__);
    if (k > 0 && (p.iTypeCode < kValueIn || p.iTypeCode > kBufferOut))
      CL_Vez2ComFrame::Raise(-1, Index(k) + " unknown  !\nFound Code " + sCode + "\n", pcF, __LINE__);
    // A value in reads four bytes, a value or result out writes four: a
    // shorter one would be read or written beyond its bytes.
    const long long llLength = p.iTypeCode == kValueIn ? static_cast<long long>(p.aData.GetCount()) : p.iLength;
    if ((p.iTypeCode == kValueIn && llLength < 4) || (p.iTypeCode == kValueOut && llLength < 4) ||
        (p.iTypeCode == kBufferOut && llLength < 0))
      CL_Vez2ComFrame::Raise(-1, Index(k) + " length " + std::to_string(llLength) + " refused\n", pcF, __LINE__);
    if (p.iTypeCode == kValueOut || p.iTypeCode == kBufferOut) {
      ullNeeded += Impl::kExternCEntryTags + static_cast<unsigned long long>(p.iLength);
      if (ullNeeded > ullRoom)
        CL_Vez2ComFrame::Raise(-1, "iLength=" + std::to_string(p.iLength) + " exceeds the reply buffer\n", pcF,
                               __LINE__);
    }
  }
}

// A 32-bit argument as the callee's register holds it: sign-extended, so
// that a callee reading 64 bits sees what one reading 32 bits does. The
// firmware's memory lies below 2 GiB, so an address keeps its value.
long Cell(int32_t l) { return static_cast<long>(l); }
long CellOf(const void* p) { return Cell(static_cast<int32_t>(reinterpret_cast<uintptr_t>(p))); }

int32_t Le32(const char* p) {
  uint32_t ul = 0;
  for (int i = 3; i >= 0; --i) ul = ul << 8 | static_cast<uint8_t>(p[i]);
  return static_cast<int32_t>(ul);
}

using TenArgs = int (*)(long, long, long, long, long, long, long, long, long, long);

struct Call {
  void* pFunction;
  long alArg[kArguments];
  int lResult;
};

void RunCall(void* pArg) {
  Call* c = static_cast<Call*>(pArg);
  const long* a = c->alArg;
  c->lResult = reinterpret_cast<TenArgs>(c->pFunction)(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9]);
}

}  // namespace

std::vector<ExternCParameter_Struct> Impl::ExternCFunctionCall(INT32 iPriority, std::string sFunctionName,
                                                               std::vector<ExternCParameter_Struct> list,
                                                               unsigned long long ullRoom) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubImplementation, __PRETTY_FUNCTION__);
  const char* pcF = __PRETTY_FUNCTION__;
  Trace(__LINE__, "iPriority %d", iPriority);
  Trace(__LINE__, "sFunctionName %s", sFunctionName.c_str());
  // A client's priority above the band would starve the motion cycle.
  if (iPriority >= 0 && (iPriority < kExternCPriorityLow || iPriority > kExternCPriorityHigh))
    CL_Vez2ComFrame::Raise(-1,
                           "iPriority=" + std::to_string(iPriority) + " outside " +
                               std::to_string(kExternCPriorityLow) + ".." + std::to_string(kExternCPriorityHigh) + "\n",
                           pcF, __LINE__);
  PriorityScope priority(iPriority);
  CheckDescriptors(list, ullRoom, pcF);

  Call call{nullptr, {}, 0};
  std::vector<ExternCParameter_Struct> reply;
  reply.reserve(list.size());
  // A text in: its bytes with a zero byte behind them, so that a callee
  // taking a string never reads beyond them.
  std::vector<std::vector<char>> vInputs;
  vInputs.reserve(list.size());
  bool bResult = false;
  // The cells that hold a buffer's address, for the trace.
  long alAddress[kArguments] = {};
  for (size_t k = 0; k < list.size(); ++k) {
    ExternCParameter_Struct& p = list[k];
    Trace(__LINE__, "ExternCParameterTmp.iTypeCode %d", p.iTypeCode);
    Trace(__LINE__, "ExternCParameterTmp.iLength %d", p.iLength);
    Trace(__LINE__, "ExternCParameterTmp.aData.GetCount() %d", static_cast<int>(p.aData.GetCount()));
    Trace(__LINE__, "%s eParDescType=%d", k == 0 ? "result" : "argument", p.iTypeCode);
    long* pCell = k > 0 ? &call.alArg[k - 1] : nullptr;
    switch (p.iTypeCode) {
      case kNoResult:
        break;
      case kValueIn:
        *pCell = Cell(Le32(&p.aData[0]));
        break;
      case kBufferIn: {
        const char* pcData = p.aData.GetCount() != 0 ? &p.aData[0] : nullptr;
        std::vector<char>& v = vInputs.emplace_back(pcData, pcData + p.aData.GetCount());
        v.push_back('\0');
        *pCell = CellOf(v.data());
        alAddress[k - 1] = *pCell;
        break;
      }
      case kValueOut:
      case kBufferOut: {
        ExternCParameter_Struct& e = reply.emplace_back();
        e.iTypeCode = p.iTypeCode;
        e.iLength = p.iLength;
        e.aData.AddZeroData(static_cast<unsigned>(p.iLength));
        if (k == 0)
          bResult = true;
        else if (p.iTypeCode == kValueOut)
          *pCell = Cell(Le32(&e.aData[0]));
        else
          alAddress[k - 1] = *pCell = p.iLength > 0 ? CellOf(&e.aData[0]) : 0;
        break;
      }
    }
  }
  for (int i = 0; i < kArguments; ++i) {
    Trace(__LINE__, "aplArg[%d] %d", i, static_cast<int>(alAddress[i]));
    Trace(__LINE__, "alArg[%d] %d", i, static_cast<int>(call.alArg[i]));
  }

  // A name not listed, or whose symbol is not code, is answered as one
  // without a symbol: a client learns nothing of the image from it.
  call.pFunction = SysBauCallFunction(sFunctionName.c_str());
  if (call.pFunction == nullptr)
    CL_Vez2ComFrame::Raise(-1, "unknown Function " + sFunctionName + "\n", pcF, __LINE__);
  RTS_UI32 ulException = 0;
  if (SysExceptCallGuarded(&RunCall, &call, &ulException) != ERR_OK) {
    char ac[16];
    snprintf(ac, sizeof ac, "%x", static_cast<unsigned>(ulException));
    CL_Vez2ComFrame::Raise(-1, "function " + sFunctionName + " faulted, exception 0x" + ac + "\n", pcF, __LINE__);
  }
  Trace(__LINE__, "%s lFuncResult=%d", sFunctionName.c_str(), call.lResult);
  if (bResult) {
    const uint32_t ul = static_cast<uint32_t>(call.lResult);
    for (int i = 0; i < 4; ++i) reply[0].aData[static_cast<uint64_t>(i)] = static_cast<char>(ul >> (8 * i));
  }
  return reply;
}
