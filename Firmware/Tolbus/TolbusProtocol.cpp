#include "TolbusProtocol.h"

#include <cstdio>
#include <initializer_list>

#include "taskLib.h"

namespace {

// The bit of input n among three, 0 outside 1 to 3.
uint32_t Bit(const uint32_t (&aul)[3], int32_t n) { return n >= 1 && n <= 3 ? aul[n - 1] : 0; }

template <class W>
W Apply(W& rw, uint32_t ulMask, bool bSet) {
  rw = static_cast<W>(bSet ? (rw | ulMask) : (rw & ~ulMask));
  return static_cast<W>(ulMask);
}

}  // namespace

bool CL_TolbusProtocol::GetEnc1PowerOk(uint8_t uc, int32_t n) { return (uc & Bit({0x20, 0x40, 0x80}, n)) != 0; }
bool CL_TolbusProtocol::GetEnc1SinCosDetected(uint8_t uc, int32_t n) { return (uc & Bit({0x02, 0x08, 0}, n)) != 0; }
bool CL_TolbusProtocol::GetEnc1TrackError(uint8_t uc, int32_t n) { return (uc & Bit({0x01, 0x04, 0x10}, n)) != 0; }
bool CL_TolbusProtocol::GetEnc1ZeroTrack(uint8_t uc, int32_t n) { return (uc & Bit({0x20, 0x40, 0x80}, n)) != 0; }
bool CL_TolbusProtocol::GetEnc1Activ(uint16_t uw, int32_t n) { return (uw & Bit({0x1, 0x2, 0x4}, n)) != 0; }
bool CL_TolbusProtocol::GetEnc1ADConverterError(uint16_t uw, int32_t n) {
  // Status register 3 has the bits of the two sine/cosine interfaces only.
  return (uw & Bit({0x1, 0x2, 0}, n)) != 0;
}
bool CL_TolbusProtocol::GetEnc1PosSync(uint8_t uc, int32_t n) { return (uc & Bit({0x1, 0x2, 0}, n)) != 0; }
bool CL_TolbusProtocol::GetEnc1GlobalTrackError(uint16_t uw) { return (uw & 0x10) != 0; }
bool CL_TolbusProtocol::GetEnc1GlobalStatus3Error(uint16_t uw) { return (uw & 0x20) != 0; }
bool CL_TolbusProtocol::GetEnc1GlobalPowerError(uint16_t uw) { return (uw & 0x80) != 0; }

uint16_t CL_TolbusProtocol::SetEnc1IncActiv(uint16_t& ruw, bool b, int32_t n) {
  return Apply(ruw, Bit({0x1, 0x2, 0x4}, n), b);
}
uint16_t CL_TolbusProtocol::SetEnc1IncType(uint16_t& ruw, int32_t lType, int32_t n) {
  return Apply(ruw, Bit({0x40, 0x80, 0}, n), lType != 0);
}
uint16_t CL_TolbusProtocol::SetEnc1IncZeroTrackActiv(uint16_t& ruw, bool b, int32_t n) {
  return Apply(ruw, Bit({0x8, 0x10, 0x20}, n), b);
}
uint16_t CL_TolbusProtocol::SetEnc1IncTrackErrorActiv(uint16_t& ruw, bool b, int32_t n) {
  return Apply(ruw, Bit({0x1000, 0x2000, 0x4000}, n), b);
}
uint8_t CL_TolbusProtocol::SetEnc1ZeroTrackContr(uint8_t& ruc, bool b, int32_t n) {
  return Apply(ruc, Bit({0x20, 0x40, 0x80}, n), !b);
}
uint8_t CL_TolbusProtocol::SetEnc1PosSync(uint8_t& ruc, bool b, int32_t n) {
  if (n != 1 && n != 2) return 0xFF;
  return Apply(ruc, n == 1 ? 0x1u : 0x2u, b);
}
uint16_t CL_TolbusProtocol::SetEnc1Power(uint16_t& ruw, int32_t lPower) {
  constexpr uint16_t kPower = 0x100;
  if (lPower == 0 || lPower == 1) Apply(ruw, kPower, lPower == 1);
  return kPower;
}
uint8_t CL_TolbusProtocol::ClearAllTrackErrors(uint8_t& ruc) {
  ruc = static_cast<uint8_t>(ruc & 0xEA);
  return ruc;
}
uint16_t CL_TolbusProtocol::SetEnc1IncOutActiv(uint16_t& ruw, bool b) { return Apply(ruw, 0x400, b); }
uint16_t CL_TolbusProtocol::SetEnc1IncIn2ToIncOut(uint16_t& ruw, bool b) { return Apply(ruw, 0x200, b); }
uint16_t CL_TolbusProtocol::SetEnc1IncOutToIncIn3(uint16_t& ruw, bool b) { return Apply(ruw, 0x800, b); }

CL_TolbusProtocol::CL_TolbusProtocol(int32_t lMaxTelCount)
    : m_bPrioAccess(false), m_lMaxTelCount(lMaxTelCount < 0 ? 0 : lMaxTelCount < 5 ? lMaxTelCount : kMaxTelegrams) {
  for (int32_t j = 0; j < kMaxTelegrams; ++j) {
    const bool b = j < m_lMaxTelCount;
    m_pShadowTransmitData[j] = b ? new QUORVANE_P_C_FPGA_TOLBUS_DATA_tag() : nullptr;
    m_pShadowReceiveData[j] = b ? new QUORVANE_P_C_FPGA_TOLBUS_DATA_tag() : nullptr;
    m_pTransmitTelegramStruct[j] = b ? new CL_TolbusTelegramStruct(true, nullptr, true) : nullptr;
    m_pReceiveTelegramStruct[j] = b ? new CL_TolbusTelegramStruct(false, nullptr, false) : nullptr;
    m_pShadowTransmitTelegramStruct[j] = b ? new CL_TolbusTelegramStruct(true, m_pShadowTransmitData[j], true) : nullptr;
    m_pShadowReceiveTelegramStruct[j] = b ? new CL_TolbusTelegramStruct(false, m_pShadowReceiveData[j], false) : nullptr;
  }
}

CL_TolbusProtocol::~CL_TolbusProtocol() {
  for (int32_t j = 0; j < kMaxTelegrams; ++j) {
    delete m_pTransmitTelegramStruct[j];
    delete m_pReceiveTelegramStruct[j];
    delete m_pShadowTransmitTelegramStruct[j];
    delete m_pShadowReceiveTelegramStruct[j];
    delete m_pShadowTransmitData[j];
    delete m_pShadowReceiveData[j];
  }
}

CL_TolbusTelegramStruct* CL_TolbusProtocol::Transmit(int32_t j) const {
  CL_TolbusTelegramStruct* p = j >= 0 && j < kMaxTelegrams ? m_pTransmitTelegramStruct[j] : nullptr;
  return p != nullptr && p->m_pQuorvanePCFpgaTolbusData != nullptr ? p : nullptr;
}

CL_TolbusTelegramStruct* CL_TolbusProtocol::Receive(int32_t j) const {
  CL_TolbusTelegramStruct* p = j >= 0 && j < kMaxTelegrams ? m_pReceiveTelegramStruct[j] : nullptr;
  return p != nullptr && p->m_pQuorvanePCFpgaTolbusData != nullptr ? p : nullptr;
}

void CL_TolbusProtocol::SetTransmitReceiveTelegramStruct(QUORVANE_P_C_FPGA_TOLBUS_DATA_tag* pTransmit,
                                                         QUORVANE_P_C_FPGA_TOLBUS_DATA_tag* pReceive,
                                                         int32_t lTransmitIndex, int32_t lReceiveIndex) {
  if (lTransmitIndex >= 0 && lTransmitIndex < kMaxTelegrams && m_pTransmitTelegramStruct[lTransmitIndex] != nullptr)
    m_pTransmitTelegramStruct[lTransmitIndex]->SetQuorvanePCFpgaTolbusData(pTransmit);
  if (lReceiveIndex >= 0 && lReceiveIndex < kMaxTelegrams && m_pReceiveTelegramStruct[lReceiveIndex] != nullptr)
    m_pReceiveTelegramStruct[lReceiveIndex]->SetQuorvanePCFpgaTolbusData(pReceive);
}

int32_t CL_TolbusProtocol::PrepareServiceChTelegram(uint8_t ucDestination, uint8_t ucType, int32_t lDataBytes,
                                                    const uint8_t* pucData, bool bDirect) {
  // The data and the time-out byte after them must fit into the slot.
  if (lDataBytes < 0 || lDataBytes >= CL_TolbusTelegramStruct::kDataBytes) return CL_TolbusTelegramStruct::kErrLength;
  taskLock();
  CL_TolbusTelegramStruct* p = m_bPrioAccess || bDirect ? m_pTransmitTelegramStruct[0] : m_pShadowTransmitTelegramStruct[0];
  taskUnlock();
  if (p == nullptr || p->m_pQuorvanePCFpgaTolbusData == nullptr) return -1;
  p->ClearTelegramStruct();
  p->SetDestinationAddress(ucDestination);
  p->SetSourceAddress(0);
  p->SetTypeField(static_cast<uint8_t>(ucType | kTypeReply));
  if (lDataBytes != 0) p->SetLengthField(lDataBytes - 1);
  p->SetTimeOut(CL_TolbusTelegramStruct::kTimeOut);
  if (pucData != nullptr) p->SetDataByte(pucData, lDataBytes);
  return 0;
}

int32_t CL_TolbusProtocol::GetReceivedServiceChTelegram(uint8_t ucType, int32_t lDataBytes, uint8_t* pucBuffer,
                                                        bool bExact) {
  taskLock();
  CL_TolbusTelegramStruct* p = m_bPrioAccess ? m_pReceiveTelegramStruct[0] : m_pShadowReceiveTelegramStruct[0];
  taskUnlock();
  if (p == nullptr || p->m_pQuorvanePCFpgaTolbusData == nullptr) return -1;
  const uint8_t ucExpected = bExact ? ucType : static_cast<uint8_t>(ucType | kTypeReply);
  uint8_t ucGot = 0, ucLength = 0;
  p->GetTypeField(&ucGot);
  if (ucGot != ucExpected) return kErrType;
  p->GetLengthField(&ucLength);
  if (ucLength + 1 != lDataBytes) return CL_TolbusTelegramStruct::kErrLength;
  return p->GetDataByte(pucBuffer, 0, lDataBytes);
}

int32_t CL_TolbusProtocol::Request(uint8_t ucModule, const uint8_t* pucData, int32_t lBytes) {
  return PrepareServiceChTelegram(ucModule, kTypeEnc1, lBytes, pucData, false);
}

namespace {

// The sub-command of interface 1 or 2, channel 1 to 3; -1 for another.
int32_t SubCommand(std::initializer_list<uint8_t> codes, int32_t n) {
  return n >= 1 && n <= static_cast<int32_t>(codes.size()) ? codes.begin()[n - 1] : -1;
}

}  // namespace

int32_t CL_TolbusProtocol::SetEnc1StatusReg1Request(uint8_t ucModule) {
  const uint8_t auc[] = {0x00};
  return Request(ucModule, auc, 1);
}
int32_t CL_TolbusProtocol::SetEnc1BoardInfoRequest(uint8_t ucModule) {
  const uint8_t auc[] = {0x01};
  return Request(ucModule, auc, 1);
}
int32_t CL_TolbusProtocol::SetEnc1ContrRegPosGatheringZeroTrackContrRequest(uint8_t ucModule) {
  const uint8_t auc[] = {0x03};
  return Request(ucModule, auc, 1);
}
int32_t CL_TolbusProtocol::SetEnc1StatusReg3Request(uint8_t ucModule) {
  const uint8_t auc[] = {0x04};
  return Request(ucModule, auc, 1);
}
int32_t CL_TolbusProtocol::SetEnc1ContrRegIncInIncOutRequest(uint8_t ucModule) {
  const uint8_t auc[] = {0x08};
  return Request(ucModule, auc, 1);
}
int32_t CL_TolbusProtocol::SetEnc1IncOutIncPerRevInTel(uint8_t ucModule, uint16_t uw) {
  const uint8_t auc[] = {0x10, static_cast<uint8_t>(uw), static_cast<uint8_t>(uw >> 8)};
  return Request(ucModule, auc, 3);
}
int32_t CL_TolbusProtocol::SetEnc1IncOutDividerInTel(uint8_t ucModule, uint8_t ucDivider) {
  const uint8_t auc[] = {0x12, ucDivider};
  return Request(ucModule, auc, 2);
}
int32_t CL_TolbusProtocol::SetEnc1ContrRegIncInIncOutInTel(uint8_t ucModule, uint16_t uw) {
  const uint8_t auc[] = {0x13, static_cast<uint8_t>(uw), static_cast<uint8_t>(uw >> 8)};
  return Request(ucModule, auc, 3);
}
int32_t CL_TolbusProtocol::SetEnc1ContrRegPosGatheringZeroTrackContrInTel(uint8_t ucModule, uint8_t ucValue) {
  const uint8_t auc[] = {0x15, ucValue};
  return Request(ucModule, auc, 2);
}
int32_t CL_TolbusProtocol::SetEnc1UartPkSetDataRequest(uint8_t ucModule, uint8_t ucData, int32_t lInterface) {
  const int32_t l = SubCommand({0x20, 0x23}, lInterface);
  if (l < 0) return -1;
  const uint8_t auc[] = {static_cast<uint8_t>(l), ucData};
  return Request(ucModule, auc, 2);
}
int32_t CL_TolbusProtocol::SetEnc1UartPkGetDataRequest(uint8_t ucModule, int32_t lInterface) {
  const int32_t l = SubCommand({0x21, 0x24}, lInterface);
  if (l < 0) return -1;
  const uint8_t auc[] = {static_cast<uint8_t>(l)};
  return Request(ucModule, auc, 1);
}
int32_t CL_TolbusProtocol::SetEnc1UartPkGetLineStatusRequest(uint8_t ucModule, int32_t lInterface) {
  const int32_t l = SubCommand({0x22, 0x25}, lInterface);
  if (l < 0) return -1;
  const uint8_t auc[] = {static_cast<uint8_t>(l)};
  return Request(ucModule, auc, 1);
}
int32_t CL_TolbusProtocol::SetEnc1TrackErrRegIncTrackARequest(uint8_t ucModule, int32_t lChannel) {
  const int32_t l = SubCommand({0x30, 0x32, 0x34}, lChannel);
  if (l < 0) return -1;
  const uint8_t auc[] = {static_cast<uint8_t>(l)};
  return Request(ucModule, auc, 1);
}
int32_t CL_TolbusProtocol::SetEnc1TrackErrRegIncTrackBRequest(uint8_t ucModule, int32_t lChannel) {
  const int32_t l = SubCommand({0x31, 0x33, 0x35}, lChannel);
  if (l < 0) return -1;
  const uint8_t auc[] = {static_cast<uint8_t>(l)};
  return Request(ucModule, auc, 1);
}

int32_t CL_TolbusProtocol::SetModuleIdentRequest(uint8_t ucModule) {
  return PrepareServiceChTelegram(ucModule, kTypeModuleIdent, 0, nullptr, false);
}

int32_t CL_TolbusProtocol::SetJtagSignalPrepareTelegram(uint8_t ucModule, uint8_t ucTargetType) {
  CL_TolbusTelegramStruct* p = Transmit(0);
  if (p == nullptr) return -1;
  p->ClearTelegramStruct();
  p->SetDestinationAddress(ucModule);
  p->SetSourceAddress(0);
  p->SetTypeField(static_cast<uint8_t>(ucTargetType | kTypeJtag));
  p->SetLengthField(0);
  p->SetTimeOut(CL_TolbusTelegramStruct::kTimeOut);
  return 0;
}

void CL_TolbusProtocol::SetJtagSignalSetValue(uint8_t ucValue) {
  CL_TolbusTelegramStruct* p = Transmit(0);
  if (p == nullptr) return;
  const uint16_t uw = static_cast<uint16_t>(CL_TolbusTelegramStruct::kTimeOut << 8 | ucValue);
  p->SetDataWord(&uw, 1);
}

int32_t CL_TolbusProtocol::Reply16(uint16_t* puwValue) {
  uint8_t auc[2] = {};
  const int32_t l = GetReceivedServiceChTelegram(kTypeEnc1, 2, auc, false);
  if (l == 0 && puwValue != nullptr) *puwValue = static_cast<uint16_t>(auc[0] | auc[1] << 8);
  return l;
}

namespace {

// A one-byte reply into the caller's variable, left as it was on an error.
int32_t Reply8(CL_TolbusProtocol& r, uint8_t* puc) {
  uint8_t uc = 0;
  const int32_t l = r.GetReceivedServiceChTelegram(CL_TolbusProtocol::kTypeEnc1, 1, &uc, false);
  if (l == 0 && puc != nullptr) *puc = uc;
  return l;
}

}  // namespace

int32_t CL_TolbusProtocol::GetEnc1StatusReg1FromTel(uint8_t* puc) {
  return Reply8(*this, puc);
}
int32_t CL_TolbusProtocol::GetEnc1BoardInfoFromTel(uint16_t* puw) { return Reply16(puw); }
int32_t CL_TolbusProtocol::GetEnc1ContrRegPosGatheringZeroTrackContrFromTel(uint8_t* puc) {
  return Reply8(*this, puc);
}
int32_t CL_TolbusProtocol::GetEnc1StatusReg3FromTel(uint16_t* puw) { return Reply16(puw); }
int32_t CL_TolbusProtocol::GetEnc1ContrRegPosIncInIncOutFromTel(uint16_t* puw) { return Reply16(puw); }
int32_t CL_TolbusProtocol::GetEnc1TrackErrRegFromTel(uint16_t* puw) { return Reply16(puw); }
int32_t CL_TolbusProtocol::GetEnc1UartPkDataFromTel(uint8_t* puc) {
  return Reply8(*this, puc);
}
int32_t CL_TolbusProtocol::GetEnc1UartPkLineStatusFromTel(uint8_t* puc) {
  return Reply8(*this, puc);
}

int32_t CL_TolbusProtocol::GetModulFirmwareFromReg(uint16_t* puwIdent, uint8_t ucTypeCode) {
  if (puwIdent != nullptr) *puwIdent = 0;
  uint8_t auc[2] = {};
  const int32_t l = GetReceivedServiceChTelegram(ucTypeCode, 2, auc, true);
  if (l == 0 && puwIdent != nullptr) *puwIdent = static_cast<uint16_t>(auc[0] << 8 | auc[1]);
  return l;
}

int32_t CL_TolbusProtocol::GetJtagSignalFromReg(uint8_t* pucValue) {
  CL_TolbusTelegramStruct* p = Receive(0);
  if (p == nullptr) return -1;
  uint8_t ucLength = 0xFF;
  p->GetLengthField(&ucLength);
  if (ucLength != 0) return CL_TolbusTelegramStruct::kErrLength;
  uint8_t uc = 0;
  p->GetDataByte(&uc, 0, 1);
  if (pucValue != nullptr) *pucValue = uc;
  return 0;
}

namespace {

// Where channel n's counter lies: receive telegram and data byte.
bool CounterPlace(int32_t n, int32_t* pTel, int32_t* pByte) {
  if (n < 1 || n > 3) return false;
  *pTel = n - 1;
  *pByte = n == 1 ? 1 : 0;
  return true;
}

}  // namespace

uint16_t CL_TolbusProtocol::GetEnc1IncCounter(int32_t lChannel) {
  int32_t lTel = 0, lByte = 0;
  if (!CounterPlace(lChannel, &lTel, &lByte)) return 0;
  CL_TolbusTelegramStruct* p = Receive(lTel);
  return p != nullptr ? p->GetDataWord(lByte) : 0;
}

volatile uint16_t* CL_TolbusProtocol::GetEnc1IncCounterRef(int32_t lChannel) {
  int32_t lTel = 0, lByte = 0;
  if (!CounterPlace(lChannel, &lTel, &lByte)) return nullptr;
  CL_TolbusTelegramStruct* p = Receive(lTel);
  return p != nullptr ? reinterpret_cast<volatile uint16_t*>(p->GetDataWordRefWithByteOffset(lByte)) : nullptr;
}

void CL_TolbusProtocol::GetEnc1SinCosAdwReg(int32_t lInterface, uint8_t* pucA, uint8_t* pucB) {
  // Interface 1: byte A in receive telegram 0, byte B in telegram 1;
  // interface 2: both in telegram 2.
  int32_t lTelA = 0, lByteA = 0, lTelB = 0, lByteB = 0;
  if (lInterface == 1) {
    lTelA = 0, lByteA = 3, lTelB = 1, lByteB = 2;
  } else if (lInterface == 2) {
    lTelA = 2, lByteA = 2, lTelB = 2, lByteB = 3;
  } else {
    return;
  }
  if (CL_TolbusTelegramStruct* p = Receive(lTelA); p != nullptr && pucA != nullptr) p->GetDataByte(pucA, lByteA, 1);
  if (CL_TolbusTelegramStruct* p = Receive(lTelB); p != nullptr && pucB != nullptr) p->GetDataByte(pucB, lByteB, 1);
}

uint8_t CL_TolbusProtocol::GetEnc1StatusReg2() {
  uint8_t uc = 0;
  if (CL_TolbusTelegramStruct* p = Receive(1)) p->GetDataByte(&uc, 3, 1);
  return uc;
}

void CL_TolbusProtocol::SetEnc1IncOutFrequency(uint16_t uwFreq) {
  // One-byte writes: the time-out byte in data byte 1 stays.
  const uint8_t ucLow = static_cast<uint8_t>(uwFreq), ucHigh = static_cast<uint8_t>(uwFreq >> 8);
  if (CL_TolbusTelegramStruct* p = Transmit(1)) p->SetDataByte(&ucLow, 1);
  if (CL_TolbusTelegramStruct* p = Transmit(0)) p->SetDataByte(&ucHigh, 1);
}

int8_t CL_TolbusProtocol::GetVQ5ReceivedModuleStatus() {
  CL_TolbusTelegramStruct* p = Receive(0);
  if (p == nullptr) return -1;
  uint8_t uc = 0;
  p->GetDataByte(&uc, 0, 1);
  return static_cast<int8_t>(uc);
}

uint16_t CL_TolbusProtocol::GetVQ5Dio1ReceivedOutputStatus() {
  CL_TolbusTelegramStruct* p = Receive(0);
  return p != nullptr ? p->GetDataWord(1) : 0xFFFF;
}

void CL_TolbusProtocol::Show() {
  printf("\nCL_TolbusProtocol::Show\n----------------------\n");
  printf("m_lMaxTelCount  =%d\n", static_cast<int>(m_lMaxTelCount));
  for (int32_t j = 0; j < m_lMaxTelCount; ++j) {
    ShowTransmitTelegram(j);
    ShowReceiveTelegram(j);
  }
}

void CL_TolbusProtocol::ShowTransmitTelegram(int32_t j) {
  printf("\nCL_TolbusProtocol::ShowTransmitTelegram\n");
  if (j < 0 || j >= m_lMaxTelCount) return;
  m_pTransmitTelegramStruct[j]->ShowActualTelegram();
  m_pShadowTransmitTelegramStruct[j]->ShowActualTelegram();
}

void CL_TolbusProtocol::ShowReceiveTelegram(int32_t j) {
  printf("\nCL_TolbusProtocol::ShowReceiveTelegram\n");
  if (j < 0 || j >= m_lMaxTelCount) return;
  m_pReceiveTelegramStruct[j]->ShowActualTelegram();
  m_pShadowReceiveTelegramStruct[j]->ShowActualTelegram();
}
