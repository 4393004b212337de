#include "Vez2ComOrimBaseServiceDispatcher.h"

#include <array>
#include <string>

#include "CmpUserMgr.h"
#include "GlobalException.h"
#include "Vez2.h"
#include "Vez2ComBinTagReaderWrapper.h"
#include "Vez2ComFrame.h"

// Weak: an image without services has no such section.
extern "C" const S_Vez2ComServiceRecord* const __start_talo4_base_services[] __attribute__((weak));
extern "C" const S_Vez2ComServiceRecord* const __stop_talo4_base_services[] __attribute__((weak));

std::span<const S_Vez2ComServiceRecord* const> CL_Vez2ComOrimBaseServiceDispatcher::Records() {
  if (__start_talo4_base_services == nullptr || +__stop_talo4_base_services <= +__start_talo4_base_services)
    return {};
  return {__start_talo4_base_services,
          static_cast<size_t>(__stop_talo4_base_services - __start_talo4_base_services)};
}

namespace {

using Table = std::array<const S_Vez2ComServiceRecord*, CL_Vez2ComOrimBaseServiceDispatcher::kServiceIds>;

// The table of the hundred ids, made once from the records; the first
// record of an id holds it.
const Table& ServiceTable() {
  static const Table s_table = [] {
    Table t{};
    for (const S_Vez2ComServiceRecord* p : CL_Vez2ComOrimBaseServiceDispatcher::Records())
      if (p != nullptr && p->usServiceId < t.size() && t[p->usServiceId] == nullptr) t[p->usServiceId] = p;
    return t;
  }();
  return s_table;
}

// The user manager through the component manager, null where the runtime
// has none (then nothing is refused, as in the runtime's own services).
ICmpUserMgr* UserMgr() {
  IBase* pBase = nullptr;
  if (!CL_Vez2::CreateInstance(CLASSID_CCmpUserMgr, &pBase) || pBase == nullptr) return nullptr;
  auto* p = static_cast<ICmpUserMgr*>(pBase->QueryInterface(pBase, ITFID_ICmpUserMgr, nullptr));
  pBase->Release(pBase);
  return p;
}

}  // namespace

const S_Vez2ComServiceRecord* CL_Vez2ComOrimBaseServiceDispatcher::Find(unsigned short usServiceGroup,
                                                                       unsigned short usServiceId) {
  if (usServiceGroup != kServiceGroup || usServiceId >= kServiceIds) return nullptr;
  return ServiceTable()[usServiceId];
}

bool CL_Vez2ComOrimBaseServiceDispatcher::Dispatch(unsigned short usServiceGroup, unsigned short usServiceId,
                                                   CL_Vez2ComBinTagReaderWrapper* pReader,
                                                   CL_Vez2ComBinTagWriterWrapper* pWriter) {
  const S_Vez2ComServiceRecord* pRow = Find(usServiceGroup, usServiceId);
  if (pRow == nullptr || pRow->pfnMarshaller == nullptr) return false;
  pRow->pfnMarshaller(pReader, pWriter);
  return true;
}

void CL_Vez2ComOrimBaseServiceDispatcher::CheckRights(const S_Vez2ComServiceRecord& row, uint32_t ulSessionId,
                                                      CL_Vez2ComBinTagReaderWrapper* pReader) {
  std::string sObject = row.pcObject != nullptr ? row.pcObject : "Device";
  if (row.bApplication) {
    // A request whose name cannot be read is checked on the parent object;
    // its marshaller then fails on the same bytes.
    std::string sApplication;
    if (pReader->createNewSavePoint()) {
      try {
        CL_Vez2ComFrame::EnterRequest(pReader);
        pReader->OrimRead(&sApplication);
      } catch (const CL_GlobalException&) {
        sApplication.clear();
      }
      pReader->restoreLastSavePoint();
    }
    if (!sApplication.empty()) sObject += "." + sApplication;
  }
  ICmpUserMgr* pUserMgr = UserMgr();
  if (pUserMgr == nullptr) return;
  const RTS_RESULT r = pUserMgr->IUserMgrHasAccessRights(sObject.c_str(), ulSessionId, row.ulRights);
  pUserMgr->Release(pUserMgr);
  if (r == ERR_OK) return;
  const std::string sText = "ORIM:access denied: " + sObject + "\n";
  throw CL_GlobalException(r, sText.c_str(), __PRETTY_FUNCTION__, __LINE__, sText.c_str());
}

void CL_Vez2ComOrimBaseServiceDispatcher::AddObjects() {
  ICmpUserMgr* pUserMgr = UserMgr();
  if (pUserMgr == nullptr) return;
  for (const S_Vez2ComServiceRecord* p : Records())
    if (p != nullptr && p->pcObject != nullptr) pUserMgr->IUserMgrObjectAdd(p->pcObject, nullptr);
  pUserMgr->Release(pUserMgr);
}
