#include "AppOnlineUtil.h"

#include <chrono>
#include <thread>
#include <vector>

#include "OnlineVarAccess.h"

using namespace talo4client;

namespace apponline {

std::unique_ptr<OnlineClient> OpenAsEveryone(uint16_t port) {
  auto c = std::make_unique<OnlineClient>();
  LoginReply login;
  if (!c->Connect("127.0.0.1", port) || !c->OpenChannel(0x20000) || !c->Login("Everyone", "", &login) ||
      !login.LoggedIn())
    return nullptr;
  return c;
}

uint32_t Counter(OnlineClient& c) {
  VarReply r;
  uint32_t list = 0;
  std::vector<VarEntry> entries;
  std::vector<VarValue> values;
  if (!VarMakeList(c, {"PLC_PRG.counter"}, 0, &r, &list, &entries) || entries.size() != 1 ||
      entries[0].result != 0 || !VarReadList(c, list, &r, &values) || values.size() != 1 || !values[0].bValue ||
      values[0].value.size() < 4)
    return ~0u;
  VarDeleteList(c, list, &r);
  return Get32(values[0].value, 0);
}

bool Counts(OnlineClient& c, int ms) {
  uint32_t v = Counter(c);
  for (int i = 0; i < ms / 20; i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    uint32_t w = Counter(c);
    if (v != ~0u && w != ~0u && w != v) return true;
  }
  return false;
}

}  // namespace apponline
