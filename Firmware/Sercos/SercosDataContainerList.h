#pragma once
// The data containers of a Sercos II telegram: one per slave address, in
// the order they were added, each with its size in words (service
// channel included). Offsets count the containers before one, each with
// a number of extra words (the MDT's MISC word: 1; the AT's MISC and
// position: 2).

#include <cstdint>

class CL_SercosDataContainer {
 public:
  void Init(uint32_t uAddress, uint16_t uwSize);
  // The words of the containers before this one, each size + uwExtra.
  uint32_t GetOffset(uint16_t uwExtra) const;
  void Show() const;

  CL_SercosDataContainer* m_pNext = nullptr;
  CL_SercosDataContainer* m_pPrevious = nullptr;
  uint32_t m_uAddress = 0;
  uint16_t m_uwSize = 0;
};

class CL_SercosDataContainerList {
 public:
  CL_SercosDataContainerList() = default;
  ~CL_SercosDataContainerList();
  CL_SercosDataContainerList(const CL_SercosDataContainerList&) = delete;
  CL_SercosDataContainerList& operator=(const CL_SercosDataContainerList&) = delete;

  // Appends a container; one of an address already present goes to the
  // end with the new size. 0, or -1 when no container can be made.
  int32_t Add(uint32_t uAddress, uint16_t uwSize);
  void Rem(uint32_t uAddress);
  void RemAll();
  // The container's size + uwExtra; 0 when the address is absent.
  uint32_t GetSize(uint32_t uAddress, uint16_t uwExtra) const;
  // All containers, each size + uwExtra.
  uint32_t GetTotalSize(uint16_t uwExtra) const;
  // The containers before the address's, each size + uwExtra (the total
  // when it is absent).
  uint32_t GetOffset(uint32_t uAddress, uint16_t uwExtra) const;
  void Show() const;

  CL_SercosDataContainer* First() const { return m_pFirst; }
  CL_SercosDataContainer* Find(uint32_t uAddress) const;
  int Count() const;

 private:
  CL_SercosDataContainer* m_pFirst = nullptr;
  CL_SercosDataContainer* m_pLast = nullptr;
};
