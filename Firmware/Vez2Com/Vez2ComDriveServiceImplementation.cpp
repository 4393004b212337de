// The board's ATA drives over the base services: their identity from the
// driver's table and raw sectors through the driver, below the file
// system. The simulated drive is a sector image of its own, never the
// card folder that holds the file system.
#include <cstring>
#include <string>
#include <vector>

#include "GlobalDebug.h"
#include "Vez2ComFrame.h"
#include "Vez2ComOrimBaseServiceImplementation.h"
#include "ataDrv.h"

namespace {

using Impl = CL_Vez2ComOrimBaseServiceImplementation;

std::string U32(INT32 l) { return std::to_string(static_cast<uint32_t>(l)); }

void Trace(int lLine, const char* pcFormat, long long llValue) {
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::InsertM(CL_Vez2ComFrame::kDebugModule, CL_Vez2ComFrame::kSubImplementation, 8,
                            static_cast<int>(0x80000000u), lLine, pcFormat, llValue);
}

// The slot's geometry record; raises when the slot holds no drive.
const ATA_TYPE& DriveType(INT32 lCtrl, INT32 lDrive, const char* pcFunction) {
  const ATA_TYPE* pType = ataCtrl[lCtrl].drive[lDrive].pType;
  if (pType == nullptr)
    CL_Vez2ComFrame::Raise(-1, "no drive at ctrl=" + std::to_string(lCtrl) + " drive=" + std::to_string(lDrive) + "\n",
                           pcFunction, __LINE__);
  return *pType;
}

// The index checks of the raw transfers, in their order.
const ATA_TYPE& CheckRawIndexes(INT32 lCtrl, INT32 lDrive, const char* pcFunction) {
  if (lCtrl < 0) CL_Vez2ComFrame::Raise(-1, "ctrl < 0  !\nFound ctrl = " + U32(lCtrl) + "\n", pcFunction, __LINE__);
  if (lDrive < 0)
    CL_Vez2ComFrame::Raise(-1, "drive < 0  !\nFound drive = " + U32(lDrive) + "\n", pcFunction, __LINE__);
  if (lCtrl >= ATA_MAX_CTRLS)
    CL_Vez2ComFrame::Raise(-1,
                           "ctrl >= ATA_MAX_CTRLS  !\nFound ctrl = " + U32(lCtrl) +
                               " ATA_MAX_CTRLS = " + std::to_string(ATA_MAX_CTRLS) + "\n",
                           pcFunction, __LINE__);
  if (lDrive >= ATA_MAX_DRIVES)
    CL_Vez2ComFrame::Raise(-1,
                           "drive >= ATA_MAX_DRIVES  !\nFound drive = " + U32(lDrive) +
                               " ATA_MAX_DRIVES = " + std::to_string(ATA_MAX_DRIVES) + "\n",
                           pcFunction, __LINE__);
  return DriveType(lCtrl, lDrive, pcFunction);
}

KeyValueDataType_Struct Record(const char* pcKey, const void* pValue, unsigned ulBytes, const char* pcType) {
  KeyValueDataType_Struct kv;
  kv.sKey = pcKey;
  kv.aValue.Add(pValue, ulBytes);
  kv.sDatatype = pcType;
  return kv;
}

KeyValueDataType_Struct Uint32Record(const char* pcKey, int lValue) {
  const uint32_t ul = static_cast<uint32_t>(lValue);
  const uint8_t b[4] = {static_cast<uint8_t>(ul), static_cast<uint8_t>(ul >> 8), static_cast<uint8_t>(ul >> 16),
                        static_cast<uint8_t>(ul >> 24)};
  return Record(pcKey, b, sizeof b, "UINT32");
}

// The identity of a slot known to hold a drive.
std::vector<KeyValueDataType_Struct> IdentityList(INT32 lCtrl, INT32 lDrive) {
  const ATA_DRIVE& d = ataCtrl[lCtrl].drive[lDrive];
  const ATA_TYPE& t = *d.pType;
  Trace(__LINE__, "pType->sectors %lld", t.sectors);
  Trace(__LINE__, "pType->heads %lld", t.heads);
  Trace(__LINE__, "pType->cylinders %lld", t.cylinders);
  Trace(__LINE__, "pType->bytes %lld", t.bytes);
  // Each word of the serial holds its two characters the other way round.
  char serial[sizeof d.param.serial + 1];
  for (size_t i = 0; i + 1 < sizeof d.param.serial; i += 2) {
    serial[i] = d.param.serial[i + 1];
    serial[i + 1] = d.param.serial[i];
  }
  serial[sizeof d.param.serial] = 0;
  return {Uint32Record("Sectors", t.sectors), Uint32Record("Heads", t.heads), Uint32Record("Cylinders", t.cylinders),
          Uint32Record("BytesSector", t.bytes), Record("SerialNumber", serial, sizeof serial, "STRING")};
}

}  // namespace

std::vector<KeyValueDataType_Struct> Impl::GetDriveInfo(INT32 iIdeController, INT32 iDrive) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubImplementation, __PRETTY_FUNCTION__);
  const char* pcF = __PRETTY_FUNCTION__;
  if (iIdeController < 0) CL_Vez2ComFrame::Raise(-1, "iIdeController" + U32(iIdeController) + "\n", pcF, __LINE__);
  if (iDrive < 0) CL_Vez2ComFrame::Raise(-1, "iDrive < 0  !\nFound drive = " + U32(iDrive) + "\n", pcF, __LINE__);
  if (iIdeController >= ATA_MAX_CTRLS)
    CL_Vez2ComFrame::Raise(-1,
                           "iIdeController >= ATA_MAX_CTRLS  !\nFound ctrl = " + U32(iIdeController) +
                               " ATA_MAX_CTRLS = " + std::to_string(ATA_MAX_CTRLS) + "\n",
                           pcF, __LINE__);
  if (iDrive >= ATA_MAX_DRIVES)
    CL_Vez2ComFrame::Raise(-1,
                           "iDrive >= ATA_MAX_DRIVES  !\nFound drive = " + U32(iDrive) +
                               " ATA_MAX_DRIVES = " + std::to_string(ATA_MAX_DRIVES) + "\n",
                           pcF, __LINE__);
  DriveType(iIdeController, iDrive, pcF);
  return IdentityList(iIdeController, iDrive);
}

bool Impl::ReadAtaRawIo(INT32 lCtrl, INT32 lDrive, UINT32 ulCylinder, UINT32 ulHead, UINT32 ulSector, UINT32 ulNSecs,
                        CL_GlobalMemBuf* pBuf, unsigned long long ullRoom) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubImplementation, __PRETTY_FUNCTION__);
  const ATA_TYPE& t = CheckRawIndexes(lCtrl, lDrive, __PRETTY_FUNCTION__);
  Trace(__LINE__, "ctrl: %lld", lCtrl);
  Trace(__LINE__, "drive: %lld", lDrive);
  Trace(__LINE__, "cylinder: %lld", ulCylinder);
  Trace(__LINE__, "head: %lld", ulHead);
  Trace(__LINE__, "nSecs: %lld", ulNSecs);
  // Checked before anything is allocated or read: the bytes must fit the
  // reply and 32 bits.
  const unsigned long long ullBytes = static_cast<unsigned long long>(ulNSecs) * static_cast<unsigned>(t.bytes);
  Trace(__LINE__, "lSizeReadInByte: %lld", static_cast<long long>(ullBytes));
  if (ullBytes > 0xFFFFFFFFull || ullBytes > ullRoom)
    CL_Vez2ComFrame::Raise(-1, "nSecs=" + std::to_string(ulNSecs) + " exceeds the reply buffer\n",
                           __PRETTY_FUNCTION__, __LINE__);
  std::vector<char> data(static_cast<size_t>(ullBytes));
  ATA_RAW raw = {ulCylinder, ulHead, ulSector, data.empty() ? nullptr : data.data(), ulNSecs, 0};
  const STATUS lResult = ataRawio(lCtrl, lDrive, &raw);
  Trace(__LINE__, "lResult von ataRawio: %lld", lResult);
  if (lResult != OK) CL_Vez2ComFrame::Raise(-1, "wrong parameters for ataRawio\n", __PRETTY_FUNCTION__, __LINE__);
  pBuf->Add(data.data(), static_cast<unsigned>(data.size()));
  return true;
}

bool Impl::WriteAtaRawIo(INT32 lCtrl, INT32 lDrive, UINT32 ulCylinder, UINT32 ulHead, UINT32 ulSector,
                         UINT32 ulNSecs, CL_GlobalMemBuf buf) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubImplementation, __PRETTY_FUNCTION__);
  const ATA_TYPE& t = CheckRawIndexes(lCtrl, lDrive, __PRETTY_FUNCTION__);
  Trace(__LINE__, "ctrl: %lld", lCtrl);
  Trace(__LINE__, "drive: %lld", lDrive);
  Trace(__LINE__, "nSecs: %lld", ulNSecs);
  const unsigned long long ulSizeWriteInByte = static_cast<unsigned long long>(ulNSecs) * static_cast<unsigned>(t.bytes);
  if (buf.GetCount() != ulSizeWriteInByte)
    CL_Vez2ComFrame::Raise(-1,
                           "pBuf->GetCount() != ulSizeWriteInByte  !\nFound pBuf->GetCount() = " +
                               std::to_string(static_cast<uint32_t>(buf.GetCount())) +
                               " ulSizeWriteInByte = " + std::to_string(ulSizeWriteInByte) + "\n",
                           __PRETTY_FUNCTION__, __LINE__);
  ATA_RAW raw = {ulCylinder, ulHead, ulSector, buf.GetCount() != 0 ? &buf[0] : nullptr, ulNSecs, 1};
  const STATUS lResult = ataRawio(lCtrl, lDrive, &raw);
  Trace(__LINE__, "lResult von ataRawio: %lld", lResult);
  if (lResult != OK) CL_Vez2ComFrame::Raise(-1, "wrong parameters for ataRawio\n", __PRETTY_FUNCTION__, __LINE__);
  return true;
}

std::vector<KeyValueDataType_Struct> Impl::GenericService(std::vector<KeyValueDataType_Struct> list) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubImplementation, __PRETTY_FUNCTION__);
  static const char kGetAtaInformation[] = "GetAtaInformation";  // 18 bytes with its zero
  bool bSelected = false, bCtrl = false, bDrive = false;
  INT32 lCtrl = 0, lDrive = 0;
  auto int32Of = [](CL_GlobalMemBuf& v) {
    uint32_t ul = 0;
    for (int i = 3; i >= 0; --i) ul = ul << 8 | static_cast<uint8_t>(v[static_cast<uint64_t>(i)]);
    return static_cast<INT32>(ul);
  };
  for (KeyValueDataType_Struct& kv : list) {
    if (CL_GlobalDebug::m_bGlobalDebug)
      CL_GlobalDebug::InsertM(CL_Vez2ComFrame::kDebugModule, CL_Vez2ComFrame::kSubImplementation, 8,
                              static_cast<int>(0x80000000u), __LINE__, "KeyValueDataTypeTmp.sKey %s", kv.sKey.c_str());
    const uint64_t n = kv.aValue.GetCount();
    if (kv.sKey == "ServiceName" && kv.sDatatype == "STRING") {
      const uint64_t m = n < sizeof kGetAtaInformation ? n : sizeof kGetAtaInformation;
      bool bSame = true;
      for (uint64_t i = 0; i < m && bSame; ++i) bSame = kv.aValue[i] == kGetAtaInformation[i];
      bSelected = bSelected || bSame;
    } else if (kv.sKey == "Controller" && kv.sDatatype == "INT32" && n == 4) {
      lCtrl = int32Of(kv.aValue);
      bCtrl = true;
    } else if (kv.sKey == "Drive" && kv.sDatatype == "INT32" && n == 4) {
      lDrive = int32Of(kv.aValue);
      bDrive = true;
    }
  }
  Trace(__LINE__, "lCtrl %lld", lCtrl);
  Trace(__LINE__, "lDrive %lld", lDrive);
  if (!bSelected || !bCtrl || !bDrive || lCtrl < 0 || lCtrl >= ATA_MAX_CTRLS || lDrive < 0 ||
      lDrive >= ATA_MAX_DRIVES || ataCtrl[lCtrl].drive[lDrive].pType == nullptr)
    return {};
  return IdentityList(lCtrl, lDrive);
}
