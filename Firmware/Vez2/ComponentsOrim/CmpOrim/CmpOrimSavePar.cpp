// The I/O parameter store: records keyed by logical address in a pool,
// written to "IoConfig.par" in the I/O manager's line format, read back
// at start and copied into the I/O configuration on the first cycle.
#include <cstdio>
#include <cstring>
#include <vector>

#include "CmpOrim.h"
#include "CmpOrimBase.h"
#include "CmpOrimImports.h"
#include "GlobalSeams.h"
#include "IoMgrParFile.h"
#include "Kel7Identifizierbar.h"
#include "ObjVerwObjektContr.h"

namespace {

constexpr const char* kFile = IOMGR_PARAMETER_FILE;
// Returned by AddParameter when no block can be had even after extending the pool, and also when
// the buffer of a long value cannot be allocated or addressed.
constexpr RTS_RESULT kErrPoolFull = 17;
constexpr RTS_RESULT kErrNoManager = 24;
constexpr int kLogCorrupt = 344;
constexpr int kLogLineOverflow = 382;
constexpr int kLogSkipped = 345;
// Bytes of the record's own value field; a value of up to 32 bits is kept there and needs no
// buffer.
constexpr RTS_I32 kValueField = 4;

char s_szOwner[64] = "";

// First storage of the pool, aligned to 8 because block headers and records are laid directly into
// it. When it is used up, AddParameter extends the pool dynamically.
alignas(8) RTS_UI8 s_StaticParameterPool[348];
RTS_HANDLE s_hParameterPool = RTS_INVALID_HANDLE;

bool PoolReady() { return s_hParameterPool != RTS_INVALID_HANDLE && pICmpMemPool != nullptr; }
// Dereferences the handle, so call it only after PoolReady, and hold the pool lock while walking
// the list.
RTS_BCB* FirstUsed() { return static_cast<RTS_PCB*>(s_hParameterPool)->pUsed.get(); }
// The record starts directly behind its block header, hence one header further on.
IoMgrParameterEntry* EntryOf(RTS_BCB* b) { return reinterpret_cast<IoMgrParameterEntry*>(b + 1); }

// A value over 32 bits lives in a buffer whose 32-bit address is kept in ulValue; a shorter one
// lies in ulValue itself. A 64-bit value is thus reached through the address, a 16-bit value in
// the field.
RTS_UI8* ValueOf(IoMgrParameterEntry* e) {
  if (e->ulBitSize > 32 && e->ulValue != 0) return reinterpret_cast<RTS_UI8*>(static_cast<uintptr_t>(e->ulValue));
  return reinterpret_cast<RTS_UI8*>(&e->ulValue);
}
// Bytes that may be written at ValueOf: 8 for a 64-bit value, but 4 for a 16-bit one, because it
// has the whole field.
RTS_I32 CapacityOf(RTS_I32 lBitSize) { return lBitSize > 32 ? lBitSize / 8 : kValueField; }

// A record whose copies stay inside its value: the size is not negative,
// one bit lies at offset 0 to 31, and the size / 8 bytes starting offset
// / 8 bytes in fit the value field or buffer.
bool RecordValid(RTS_I32 lBitSize, RTS_I32 lBitOffset) {
  // For example 16 bits at offset 16 need 2 + 2 = 4 bytes and fit the field, while offset 24 needs
  // 3 + 2 = 5 and is refused. A 64-bit value at offset 8 needs 1 + 8 = 9 of its 8 bytes and is
  // refused too.
  if (lBitSize < 0 || lBitOffset < 0) return false;
  if (lBitSize == 1) return lBitOffset <= 31;
  return lBitOffset / 8 + lBitSize / 8 <= CapacityOf(lBitSize);
}

void LogSkipped(const IoMgrParameterEntry& e, RTS_UI32 ulParameterBits) {
  if (pICmpLog == nullptr) return;
  pICmpLog->ILogAdd(nullptr, CMPID_CmpOrim, LOG_WARNING, ERR_PARAMETER, kLogSkipped,
                    "%s: stored value of 0x%X/%u/0x%X left out: %u bits, the parameter has %u", kFile,
                    static_cast<unsigned>(e.ulModuleType), static_cast<unsigned>(e.ulInstance),
                    static_cast<unsigned>(e.ulParameterId), static_cast<unsigned>(e.ulBitSize),
                    static_cast<unsigned>(ulParameterBits));
}

void Log(int lId) {
  if (pICmpLog != nullptr) pICmpLog->ILogAdd(nullptr, CMPID_CmpOrim, LOG_ERROR, lId, lId, "RTS_RESULT RestoreParameters()");
}

// Makes a file object of its own for each use and opens it in the given mode. The created base
// interface is released once the file interface has been queried. The result is null on any
// failure; otherwise the caller must close the file.
ISysFile* OpenFile(RTS_ACCESS_MODE am) {
  if (g_pfCmpOrimCMCreateInstance == nullptr) return nullptr;
  IBase* pBase = g_pfCmpOrimCMCreateInstance(CLASSID_CSysFile, nullptr);
  if (pBase == nullptr) return nullptr;
  auto* pFile = static_cast<ISysFile*>(pBase->QueryInterface(pBase, ITFID_ISysFile, nullptr));
  pBase->Release(pBase);
  if (pFile == nullptr) return nullptr;
  // Preset to failure, so an open that leaves the result untouched does not count as success.
  RTS_RESULT r = ERR_FAILED;
  pFile->ISysFileOpen(kFile, am, &r);
  if (r != ERR_OK) {
    pFile->Release(pFile);
    return nullptr;
  }
  return pFile;
}

}  // namespace

// A new start of the component makes a new pool.
void CmpOrimSaveParameterReset(void) { s_hParameterPool = RTS_INVALID_HANDLE; }

// Does nothing while a pool exists, so a repeated call keeps the records. If creation fails the
// handle stays invalid: AddParameter then refuses values and CmpOrimParameterCount gives 0.
void CmpOrimSaveParameterInit(void) {
  if (s_hParameterPool != RTS_INVALID_HANDLE || pICmpMemPool == nullptr) return;
  RTS_RESULT r = ERR_FAILED;
  RTS_HANDLE h = pICmpMemPool->IMemPoolCreateStatic(sizeof(IoMgrParameterEntry), sizeof s_StaticParameterPool,
                                                     s_StaticParameterPool, &r);
  if (r == ERR_OK && h != nullptr) s_hParameterPool = h;
}

// Finds the record by module type, instance and parameter id, or makes one, and copies the value
// in under the pool lock. pValue must hold as many bytes as lBytes below works out. With bStore
// the whole file is written again afterwards.
RTS_RESULT AddParameter(RTS_UI32 ulModuleType, RTS_UI32 ulInstance, RTS_UI32 ulParameterId, const void* pValue,
                        RTS_I32 lBitSize, RTS_I32 lBitOffset, bool bStore) {
  if (!PoolReady() || pValue == nullptr) return ERR_PARAMETER;
  if (!RecordValid(lBitSize, lBitOffset)) return ERR_PARAMETER;
  pICmpMemPool->IMemPoolLock(s_hParameterPool);
  IoMgrParameterEntry* e = nullptr;
  // Stops at the first match. There can be no second one, since a record is appended only when
  // this search, under the same lock, found none.
  for (RTS_BCB* b = FirstUsed(); b != nullptr && e == nullptr; b = b->pNext.get()) {
    IoMgrParameterEntry* p = EntryOf(b);
    if (p->ulModuleType == ulModuleType && p->ulInstance == ulInstance && p->ulParameterId == ulParameterId) e = p;
  }
  // A record keeps the size it was made with: a later value of another
  // size would copy past its buffer.
  if (e != nullptr && e->ulBitSize != static_cast<RTS_UI32>(lBitSize) && (e->ulBitSize > 32 || lBitSize > 32)) {
    pICmpMemPool->IMemPoolUnlock(s_hParameterPool);
    return ERR_PARAMETER;
  }
  if (e == nullptr) {
    e = static_cast<IoMgrParameterEntry*>(pICmpMemPool->IMemPoolGetBlock(s_hParameterPool, nullptr));
    // A full pool is extended once and asked again; if that also fails, e stays null and the call
    // ends with kErrPoolFull.
    if (e == nullptr && pICmpMemPool->IMemPoolExtendDynamic(s_hParameterPool, CMPORIM_COMPONENT_NAME, 1) == ERR_OK)
      e = static_cast<IoMgrParameterEntry*>(pICmpMemPool->IMemPoolGetBlock(s_hParameterPool, nullptr));
    void* pBuffer = nullptr;
    if (e != nullptr && lBitSize > 32) {
      pBuffer = pISysMem != nullptr ? pISysMem->ISysMemAllocData(CMPORIM_COMPONENT_NAME, lBitSize / 8, nullptr) : nullptr;
      RTS_UI32 ul = 0;
      // The record has only 32 bits for the address, so a buffer that lies beyond them is
      // unusable. Buffer and block both go back, and since the block is not yet in the used list
      // it needs no removal from it.
      if (pBuffer == nullptr || !Addr32From(pBuffer, &ul)) {
        if (pBuffer != nullptr) pISysMem->ISysMemFreeData(CMPORIM_COMPONENT_NAME, pBuffer);
        pICmpMemPool->IMemPoolPutBlock(e);
        e = nullptr;
      }
    }
    if (e == nullptr) {
      pICmpMemPool->IMemPoolUnlock(s_hParameterPool);
      return kErrPoolFull;
    }
    // A reused block still carries its former record. The buffer address waits in pBuffer until
    // after this clearing, which would otherwise wipe it.
    memset(static_cast<void*>(e), 0, sizeof *e);
    e->ulModuleType = ulModuleType;
    e->ulInstance = ulInstance;
    e->ulParameterId = ulParameterId;
    e->ulBitSize = static_cast<RTS_UI32>(lBitSize);
    e->ulBitOffset = static_cast<RTS_UI32>(lBitOffset);
    if (pBuffer != nullptr) Addr32From(pBuffer, &e->ulValue);
    // Appended only once the key, sizes and buffer address are set, because every walk over the
    // used list relies on them.
    pICmpMemPool->IMemPoolAppendUsedBlock(e);
  }
  e->ulBitOffset = static_cast<RTS_UI32>(lBitOffset);
  // One bit is copied together with all bytes up to the one that holds it: offset 10 gives 10 / 8
  // + 1 = 2 bytes. Other sizes copy their whole bytes, so 32 bits give 4.
  const RTS_I32 lBytes = lBitSize == 1 ? lBitOffset / 8 + 1 : lBitSize / 8;
  memcpy(ValueOf(e), pValue, static_cast<size_t>(lBytes));
  pICmpMemPool->IMemPoolUnlock(s_hParameterPool);
  // Stored only after the unlock, as StoreParameters takes the pool lock itself. If the file
  // cannot be written, the value still stays in the pool.
  return bStore ? StoreParameters() : ERR_OK;
}

// Writes the whole file anew: the header, then one line for each used record in list order.
// Without a ready pool the file holds the header alone. Gives 24 without the create-instance
// function, 1 when the file cannot be opened, else the result of closing.
RTS_RESULT StoreParameters(void) {
  if (g_pfCmpOrimCMCreateInstance == nullptr) return kErrNoManager;
  ISysFile* pFile = OpenFile(AM_WRITE);
  if (pFile == nullptr) return 1;
  std::string s = IoParHeader("");
  pFile->ISysFileWrite(reinterpret_cast<const RTS_UI8*>(s.data()), s.size(), nullptr);
  if (PoolReady()) {
    pICmpMemPool->IMemPoolLock(s_hParameterPool);
    for (RTS_BCB* b = FirstUsed(); b != nullptr; b = b->pNext.get()) {
      s = IoParRecordLine(*EntryOf(b), ValueOf(EntryOf(b)));
      pFile->ISysFileWrite(reinterpret_cast<const RTS_UI8*>(s.data()), s.size(), nullptr);
    }
    pICmpMemPool->IMemPoolUnlock(s_hParameterPool);
  }
  return pFile->ISysFileClose();
}

// Reads the file in one piece, cuts it at the newlines and hands each parsed record to
// AddParameter. When a bad line ends the restore, the records read before it stay in the pool.
RTS_RESULT RestoreParameters(void) {
  if (g_pfCmpOrimCMCreateInstance == nullptr) return kErrNoManager;
  if (pISysFile == nullptr) return 1;
  RTS_RESULT r = ERR_FAILED;
  // Asking for the size first lets a missing file end here, before any file object is made.
  const RTS_SIZE nSize = pISysFile->ISysFileGetSize(kFile, &r);
  if (r != ERR_OK) return 1;
  ISysFile* pFile = OpenFile(AM_READ);
  if (pFile == nullptr) return 1;
  // No line and no value can be longer than the file, so its size bounds both buffers; the extra
  // byte leaves room for a terminator.
  std::vector<char> file(nSize), line(nSize + 1), value(nSize + 1);
  const RTS_SIZE nRead = nSize > 0 ? pFile->ISysFileRead(reinterpret_cast<RTS_UI8*>(file.data()), nSize, nullptr) : 0;
  size_t n = 0;
  for (RTS_SIZE i = 0; i < nRead; i++) {
    if (file[i] != '\n') {
      line[n++] = file[i];
      // Reached only when the file has no newline at all: 10 bytes without one bring n to 10,
      // whereas any newline sets it back to 0.
      if (n >= nSize) {
        Log(kLogLineOverflow);
        pFile->ISysFileClose();
        return 1;
      }
      continue;
    }
    line[n] = '\0';
    // Set back before the skip test, so that a skipped line leaves nothing in front of the next
    // one.
    n = 0;
    if (IoParIsSkipLine(line.data())) continue;
    IoMgrParameterEntry e{};
    // A line this writer cannot have written ends the restore as a
    // corrupt file does: its sizes would copy outside the value.
    if (!IoParParseRecord(line.data(), &e, reinterpret_cast<RTS_UI8*>(value.data()), nSize) ||
        !RecordValid(static_cast<RTS_I32>(e.ulBitSize), static_cast<RTS_I32>(e.ulBitOffset))) {
      Log(kLogCorrupt);
      pFile->ISysFileClose();
      return 1;
    }
    // Passes false for bStore: true would rewrite the file for each line while it is still being
    // read.
    AddParameter(e.ulModuleType, e.ulInstance, e.ulParameterId, value.data(), static_cast<RTS_I32>(e.ulBitSize),
                 static_cast<RTS_I32>(e.ulBitOffset), false);
  }
  return pFile->ISysFileClose();
}

// A stored value reaches its connector parameter where the value lives:
// in the parameter's own field for a value held there, else in the buffer
// the field points to. A value of another size than the parameter's is
// left out, as is one whose parameter is not in this configuration: both
// are said in the log, and neither stops the start.
RTS_RESULT WriteParameters(void) {
  if (!PoolReady() || pICmpIoMgr == nullptr) return ERR_OK;
  // Records without a parameter are only counted here and reported in one line at the end, so a
  // changed configuration does not fill the log.
  int nNoParameter = 0;
  pICmpMemPool->IMemPoolLock(s_hParameterPool);
  for (RTS_BCB* b = FirstUsed(); b != nullptr; b = b->pNext.get()) {
    IoMgrParameterEntry* e = EntryOf(b);
    IoConfigConnector* c = pICmpIoMgr->IIoMgrConfigGetConnector(nullptr, nullptr, static_cast<RTS_UI16>(e->ulModuleType),
                                                                static_cast<int>(e->ulInstance));
    IoConfigParameter* p = c != nullptr ? pICmpIoMgr->IIoMgrConfigGetParameter(c, e->ulParameterId) : nullptr;
    if (p == nullptr) {
      nNoParameter++;
      continue;
    }
    // A one-bit record carries no byte of its own to copy.
    if (e->ulBitSize / 8 == 0) continue;
    // wLen counts bits, as the record does. A 16-bit record needs a parameter of exactly 16 bits
    // that also holds at least 2 bytes; otherwise the copy below is not tried.
    const bool bSizeFits = e->ulBitSize == p->wLen && e->ulBitSize / 8 <= CL_CmpOrimBase::ParameterValueBytes(p);
    // The source starts at the record's byte offset: 16 bits stored at offset 16 are taken from
    // bytes 2 and 3 of the value.
    if (!bSizeFits || CL_CmpOrimBase::CopyParameterValue(p, ValueOf(e) + e->ulBitOffset / 8, e->ulBitSize, 0,
                                                         false) != ERR_OK) {
      LogSkipped(*e, p->wLen);
    }
  }
  pICmpMemPool->IMemPoolUnlock(s_hParameterPool);
  if (nNoParameter > 0 && pICmpLog != nullptr)
    pICmpLog->ILogAdd(nullptr, CMPID_CmpOrim, LOG_INFO, ERR_OK, kLogSkipped,
                      "%s: %d stored values have no parameter in this configuration", kFile, nNoParameter);
  return ERR_OK;
}

RTS_RESULT DeleteParameters(void) {
  if (PoolReady()) {
    pICmpMemPool->IMemPoolLock(s_hParameterPool);
    RTS_BCB* b;
    // Takes the head anew each time, since the previous block has left the list and its link can
    // no longer be followed.
    while ((b = FirstUsed()) != nullptr) {
      IoMgrParameterEntry* e = EntryOf(b);
      pICmpMemPool->IMemPoolRemoveUsedBlock(e);
      // The buffer must go before the block, because its address is in the block. The test for a
      // non-zero address matters: without one ValueOf gives the field inside the pool, which must
      // not be freed as a heap buffer.
      if (e->ulBitSize > 32 && e->ulValue != 0 && pISysMem != nullptr)
        pISysMem->ISysMemFreeData(CMPORIM_COMPONENT_NAME, ValueOf(e));
      pICmpMemPool->IMemPoolPutBlock(e);
    }
    pICmpMemPool->IMemPoolUnlock(s_hParameterPool);
  }
  // The I/O manager keeps the same file for the owner's boot project: the
  // next start restores it into both.
  if (IoParKeepForBootProject(pICM, pICmpApp, pISysFile, s_szOwner)) return ERR_OK;
  if (pISysFile != nullptr) pISysFile->ISysFileDelete(kFile);
  return ERR_OK;
}

// The name is used by DeleteParameters when it decides whether the file is kept. Null clears it,
// and a name over 63 characters is cut.
void CmpOrimSetParameterOwner(const char* pszApplication) {
  snprintf(s_szOwner, sizeof s_szOwner, "%s", pszApplication != nullptr ? pszApplication : "");
}

// Counts by walking the used list under the lock, so the cost grows with the number of records.
int CmpOrimParameterCount(void) {
  if (!PoolReady()) return 0;
  int n = 0;
  pICmpMemPool->IMemPoolLock(s_hParameterPool);
  for (RTS_BCB* b = FirstUsed(); b != nullptr; b = b->pNext.get()) n++;
  pICmpMemPool->IMemPoolUnlock(s_hParameterPool);
  return n;
}

GLOBAL_SEAM_DEFINE(CL_CmpOrimSaveParNeighbours, m_pfnGetParameter, "system functions", 15,
                   E_SeamNeed::WhenProviderBuilt);

// Reads the present value of one parameter and stores it in the pool and the file. Gives -1 for a
// null address, a missing registry or a size below 1; a read error is passed on unchanged and
// nothing is stored.
RTS_I32 SysSaveParByLogAddrIec(const S_LogicalAddress* pstLogAdr) {
  if (pstLogAdr == nullptr || g_pObjVerwObjektContr == nullptr) return -1;
  const int32_t lLogAdr = CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(*pstLogAdr);
  const int32_t lSize = CL_ObjVerwBasisContr::ErmittleParSize(*pstLogAdr);
  if (lSize < 1) return -1;
  std::vector<RTS_UI8> buffer(static_cast<size_t>(lSize));
  // A separate variable, because LeseParCom takes the length by address; lSize stays the size of
  // the buffer and of the stored value.
  int lLen = lSize;
  const int32_t r = CL_CmpOrimSaveParNeighbours::m_pfnGetParameter != nullptr
                        ? CL_CmpOrimSaveParNeighbours::m_pfnGetParameter(*pstLogAdr, buffer.data(), lSize)
                        : g_pObjVerwObjektContr->LeseParCom(lLogAdr, buffer.data(), &lLen);
  if (r != 0) return r;
  // The store counts in bits: 4 bytes become 32 and stay in the record's field, 5 bytes become 40
  // and get a buffer of their own.
  return AddParameter(pstLogAdr->ulModuleType, pstLogAdr->ulInstance, pstLogAdr->ulParameterId, buffer.data(),
                      lSize * 8, 0, true);
}
