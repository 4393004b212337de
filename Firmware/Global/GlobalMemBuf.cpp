#include "GlobalMemBuf.h"

#include <cstdlib>
#include <cstring>

#include "GlobalDebug.h"
#include "GlobalException.h"

namespace {

constexpr int kDebugComponent = 4;
constexpr int kDebugModule = 5;
constexpr int kDebugLevel = 5;
constexpr uint64_t kGrowth = 100;

// "ENTRY" on construction, "EXIT " when the operation is left.
class Trace {
 public:
  Trace(const char* pcFunction, int lLine) : m_pcFunction(pcFunction), m_lLine(lLine) {
    if (CL_GlobalDebug::m_bGlobalDebug)
      CL_GlobalDebug::InsertM(kDebugComponent, kDebugModule, kDebugLevel, 0x80000000, m_lLine, "ENTRY %s\n",
                              m_pcFunction);
  }
  ~Trace() {
    if (CL_GlobalDebug::m_bGlobalDebug)
      CL_GlobalDebug::InsertM(kDebugComponent, kDebugModule, kDebugLevel, 0x80000000, m_lLine, "EXIT  %s\n",
                              m_pcFunction);
  }

 private:
  const char* m_pcFunction;
  int m_lLine;
};

#define MEMBUF_TRACE Trace oTrace(__PRETTY_FUNCTION__, __LINE__)

// Storage and count come from the heap, whose failure hook stops the
// controller; should it return, the buffer stays as it was.
void* Grow(void* p, uint64_t udlBytes) {
  void* q = realloc(p, udlBytes);
  if (q == nullptr) throw CL_GlobalException(-1, "OUT_OF_MEMORY", __PRETTY_FUNCTION__, __LINE__, nullptr);
  return q;
}

uint64_t* NewRefCount() {
  auto* p = static_cast<uint64_t*>(Grow(nullptr, sizeof(uint64_t)));
  *p = 1;
  return p;
}

}  // namespace

CL_GlobalMemBuf::CL_GlobalMemBuf() : m_pudlRefCount(NewRefCount()) { MEMBUF_TRACE; }

CL_GlobalMemBuf::CL_GlobalMemBuf(const CL_GlobalMemBuf& other)
    : m_pudlRefCount(other.m_pudlRefCount),
      m_pcData(other.m_pcData),
      m_udlCount(other.m_udlCount),
      m_udlCapacity(other.m_udlCapacity) {
  MEMBUF_TRACE;
  ++*m_pudlRefCount;
}

CL_GlobalMemBuf& CL_GlobalMemBuf::operator=(const CL_GlobalMemBuf& other) {
  MEMBUF_TRACE;
  if (this == &other || m_pudlRefCount == other.m_pudlRefCount) return *this;
  freeMem();
  m_pudlRefCount = other.m_pudlRefCount;
  m_pcData = other.m_pcData;
  m_udlCount = other.m_udlCount;
  m_udlCapacity = other.m_udlCapacity;
  ++*m_pudlRefCount;
  return *this;
}

CL_GlobalMemBuf::~CL_GlobalMemBuf() {
  MEMBUF_TRACE;
  freeMem();
}

void CL_GlobalMemBuf::freeMem() {
  if (m_pudlRefCount == nullptr) return;
  if (--*m_pudlRefCount == 0) {
    free(m_pcData);
    free(m_pudlRefCount);
  }
  m_pudlRefCount = nullptr;
  m_pcData = nullptr;
  m_udlCount = 0;
  m_udlCapacity = 0;
}

uint64_t CL_GlobalMemBuf::GetCount() const {
  MEMBUF_TRACE;
  return m_udlCount;
}

void CL_GlobalMemBuf::Unshare() {
  if (*m_pudlRefCount <= 1) return;
  uint64_t* pudlRefCount = NewRefCount();
  char* pcData = nullptr;
  if (m_pcData != nullptr) {
    try {
      pcData = static_cast<char*>(Grow(nullptr, m_udlCapacity));
    } catch (...) {
      free(pudlRefCount);
      throw;
    }
    memcpy(pcData, m_pcData, m_udlCount);
  }
  --*m_pudlRefCount;
  m_pudlRefCount = pudlRefCount;
  m_pcData = pcData;
}

void CL_GlobalMemBuf::Reserve(uint64_t udlNeeded, uint64_t udlGrowth) {
  Unshare();
  uint64_t udlCapacity = m_udlCapacity;
  if (m_pcData == nullptr) udlCapacity = kGrowth;
  if (m_udlCount + udlNeeded > udlCapacity) udlCapacity += udlGrowth;
  if (m_pcData == nullptr || udlCapacity != m_udlCapacity) {
    m_pcData = static_cast<char*>(Grow(m_pcData, udlCapacity));
    m_udlCapacity = udlCapacity;
  }
}

void CL_GlobalMemBuf::Append(const void* pData, uint64_t udlLength, uint64_t udlGrowth) {
  Reserve(udlLength, udlGrowth);
  if (pData != nullptr) memcpy(m_pcData + m_udlCount, pData, udlLength);
  else memset(m_pcData + m_udlCount, 0, udlLength);
  m_udlCount += udlLength;
}

void CL_GlobalMemBuf::Add(char c) {
  MEMBUF_TRACE;
  Append(&c, 1, kGrowth);
}

void CL_GlobalMemBuf::Add(short w) {
  MEMBUF_TRACE;
  Append(&w, sizeof w, kGrowth);
}

void CL_GlobalMemBuf::Add(int l) {
  MEMBUF_TRACE;
  Append(&l, sizeof l, kGrowth);
}

void CL_GlobalMemBuf::Add(float f) {
  MEMBUF_TRACE;
  Append(&f, sizeof f, kGrowth);
}

void CL_GlobalMemBuf::Add(long long ll) {
  MEMBUF_TRACE;
  Append(&ll, sizeof ll, kGrowth);
}

void CL_GlobalMemBuf::Add(double d) {
  MEMBUF_TRACE;
  Append(&d, sizeof d, kGrowth);
}

void CL_GlobalMemBuf::Add(const char* pcText) {
  MEMBUF_TRACE;
  uint64_t udlLength = strlen(pcText) + 1;
  Append(pcText, udlLength, udlLength + kGrowth);
}

void CL_GlobalMemBuf::Add(const void* pData, unsigned int ulLength) {
  MEMBUF_TRACE;
  Append(pData, ulLength, ulLength + kGrowth);
}

void CL_GlobalMemBuf::AddZeroData(unsigned int ulLength) {
  MEMBUF_TRACE;
  Append(nullptr, ulLength, ulLength + kGrowth);
}

void CL_GlobalMemBuf::RemoveFromEnd(uint64_t udlLength) {
  MEMBUF_TRACE;
  if (udlLength > m_udlCount) throw CL_GlobalException(-1, "OUT_OF_BOUNDS", __PRETTY_FUNCTION__, __LINE__, nullptr);
  m_udlCount -= udlLength;
}

char& CL_GlobalMemBuf::operator[](uint64_t udlIndex) {
  MEMBUF_TRACE;
  if (udlIndex >= m_udlCount)
    throw CL_GlobalException(-1, "index out of range", __PRETTY_FUNCTION__, __LINE__, nullptr);
  return m_pcData[udlIndex];
}

bool CL_GlobalMemBuf::operator==(const CL_GlobalMemBuf& other) const {
  MEMBUF_TRACE;
  if (m_udlCount != other.m_udlCount) return false;
  return m_udlCount == 0 || memcmp(m_pcData, other.m_pcData, m_udlCount) == 0;
}

bool CL_GlobalMemBuf::operator!=(const CL_GlobalMemBuf& other) const {
  MEMBUF_TRACE;
  return !(*this == other);
}
