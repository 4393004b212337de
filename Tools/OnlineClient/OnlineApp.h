#pragma once
// The application services (group 2) as the programming system speaks
// them: requests built and replies read here, run over an OnlineClient.
// Requests about a logged-in application carry the application session
// that the login gave, inside their content.

#include <cstdint>
#include <string>
#include <vector>

#include "OnlineClient.h"

namespace talo4client {

const uint32_t kGroupApp = 2;
enum : uint16_t {
  kAppLogin = 1,
  kAppLogout = 2,
  kAppCreate = 3,
  kAppDelete = 4,
  kAppDownload = 5,
  kAppOnlineChange = 6,
  kAppStart = 16,
  kAppStop = 17,
  kAppReset = 18,
  kAppReadStatus = 20,
  kAppAreaOffset = 23,
  kAppList = 24,
  kAppCreateBootproject = 35,
  kAppReinit = 36,
  kAppListWithState = 37,
  kAppInfo = 41,
  kAppProjectInfo = 49,
};
enum : uint16_t { kResetWarm = 0, kResetCold = 1, kResetOrigin = 2 };

// What a service of group 2 answered: the result word of its reply, or
// the access error, the session error (tag 0x75) or the notification of
// a refused operation that came instead. tags: the whole reply.
struct AppReply {
  bool bRefused = false;
  AccessError error;
  bool bResult = false;
  uint16_t result = 0xFFFF;
  std::string notification;
  std::vector<Tag> tags;
  bool Ok() const { return !bRefused && bResult && result == 0; }
};

// The login's answer beyond its result.
struct AppLogin {
  uint32_t session = 0;
  Bytes codeGuid, dataGuid;
  std::vector<std::pair<uint32_t, uint32_t>> keptAreas;  // the two words of each
};

struct AppState {
  uint32_t state = 0;  // 1 run, 2 stop, 3 halted at a breakpoint
  uint32_t operatingState = 0;
};

struct AppEntry {
  std::string name;
  uint8_t state = 0;  // lists with states: the run state, 0xff for a link
  std::vector<Tag> info;
};

// A text of an information reply by its tag.
struct AppInfoItem {
  uint32_t tag = 0;
  std::string text;
  uint32_t number = 0;  // tag 3 of the application information
};

// Each runs one service; false when the controller did not answer
// (client.Error() tells why).
bool AppLoginTo(OnlineClient& c, const std::string& app, AppReply* r, AppLogin* pLogin);
bool AppLogout(OnlineClient& c, uint32_t session, AppReply* r);
bool AppCreate(OnlineClient& c, const std::string& app, const std::string& parent, AppReply* r);
bool AppDelete(OnlineClient& c, const std::string& app, AppReply* r);
// Start (16) or stop (17).
bool AppStartStop(OnlineClient& c, uint16_t service, uint32_t session, AppReply* r);
bool AppResetTo(OnlineClient& c, uint32_t session, uint16_t kind, AppReply* r);
bool AppReinit(OnlineClient& c, const std::string& app, AppReply* r);
bool AppReadState(OnlineClient& c, uint32_t session, AppReply* r, AppState* pState);
// *pArea 0xffff when the address lies in no area of the application.
bool AppAreaOffsetOf(OnlineClient& c, uint32_t session, uint32_t address, AppReply* r, uint16_t* pArea,
                     uint32_t* pOffset);
// One page of a list: the applications with indexes from first up to
// bound; service 24 (with the information when asked) or 37.
bool AppListPage(OnlineClient& c, uint16_t service, uint32_t first, uint32_t bound, bool bInfo, AppReply* r,
                 std::vector<AppEntry>* pEntries);
// Every application, page by page.
bool AppListAll(OnlineClient& c, uint16_t service, AppReply* r, std::vector<AppEntry>* pEntries);
// Information (41) or project information (49); an empty name asks for
// the first loaded application's project.
bool AppReadInfo(OnlineClient& c, uint16_t service, const std::string& app, AppReply* r,
                 std::vector<AppInfoItem>* pItems);
// One request of the create-boot-project series (35), its content given
// whole (the application's container 0x81 first); the result is that of
// the completion (tag 6) or the session error, when the reply holds one.
bool AppCreateBootprojectRequest(OnlineClient& c, const Bytes& content, AppReply* r);

// The settings service (group 6): sets an integer value of a section.
const uint32_t kGroupSettings = 6;
bool SettingSetInt(OnlineClient& c, const std::string& section, const std::string& key, int32_t value, AppReply* r);

// Download (5) or online change (6): the requests' contents in order,
// each answered before the next goes; stops at the first refusal.
bool AppDownloadContents(OnlineClient& c, uint16_t service, const std::vector<Bytes>& contents, AppReply* r);

}  // namespace talo4client
