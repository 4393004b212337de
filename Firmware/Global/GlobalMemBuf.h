#pragma once
// A growable byte buffer for wire data and file contents. Copies share
// the storage and its count of sharers; the last sharer frees it. A
// buffer that shares its storage takes a private copy before it appends,
// so neither a move of the storage nor the other sharer's appends can
// reach its bytes; writes through operator[] keep sharing. No lock: one
// buffer belongs to one task at a time.

#include <cstdint>

class CL_GlobalMemBuf {
 public:
  CL_GlobalMemBuf();
  CL_GlobalMemBuf(const CL_GlobalMemBuf& other);
  CL_GlobalMemBuf& operator=(const CL_GlobalMemBuf& other);
  ~CL_GlobalMemBuf();

  uint64_t GetCount() const;
  uint64_t GetCapacity() const { return m_udlCapacity; }
  // Sharers of the storage, this buffer included.
  uint64_t GetShareCount() const { return *m_pudlRefCount; }

  void Add(char c);
  // Least significant byte first.
  void Add(short w);
  void Add(int l);
  void Add(float f);
  void Add(long long ll);
  void Add(double d);
  // The string with its terminating zero byte.
  void Add(const char* pcText);
  void Add(const void* pData, unsigned int ulLength);
  void AddZeroData(unsigned int ulLength);

  // Throw CL_GlobalException (-1) past the count.
  void RemoveFromEnd(uint64_t udlLength);
  char& operator[](uint64_t udlIndex);

  bool operator==(const CL_GlobalMemBuf& other) const;
  bool operator!=(const CL_GlobalMemBuf& other) const;

 private:
  // Drops this buffer's share; the last sharer frees storage and count.
  void freeMem();
  // Before an append of udlNeeded bytes: a private copy when shared,
  // the first 100 bytes, then one growth step when they do not fit.
  void Reserve(uint64_t udlNeeded, uint64_t udlGrowth);
  void Append(const void* pData, uint64_t udlLength, uint64_t udlGrowth);
  void Unshare();

  uint64_t* m_pudlRefCount;
  char* m_pcData = nullptr;
  uint64_t m_udlCount = 0;
  uint64_t m_udlCapacity = 0;
};
