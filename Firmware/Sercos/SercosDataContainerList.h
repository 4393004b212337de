#pragma once
// The data containers of a Sercos II telegram, in order: the size of each
// in words and where it begins behind the telegram's fixed words.

#include <cstdint>

class CL_SercosDataContainerList {
 public:
  static constexpr int kMaxContainers = 16;
  static constexpr int kErrFull = -1;

  // Appends a container; kErrFull when the list is full.
  int Add(uint16_t uwWords);
  void RemoveAll() { m_lCount = 0; }
  int Count() const { return m_lCount; }
  // Words of all containers together.
  uint32_t Words() const;
  // The first word of container i, counted from the first container; 0 past the list.
  uint32_t Offset(int i) const;
  uint16_t Size(int i) const { return i >= 0 && i < m_lCount ? m_auwWords[i] : 0; }
  void Show() const;

 private:
  uint16_t m_auwWords[kMaxContainers] = {};
  int m_lCount = 0;
};
