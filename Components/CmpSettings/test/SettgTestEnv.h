#pragma once
// Test bench of the settings and log components: a fresh card folder per
// test, the components loaded through the small test component manager,
// and doubles of the service server and the user manager.

#include <string>
#include <vector>

#include "CmpBinTagUtil.h"
#include "CmpStd.h"

namespace settgtest {

// Makes an empty card folder the card and returns its host path.
std::string NewCard();
// Host-side access to files of the current card, by card-relative name.
void PutFile(const std::string& name, const std::string& text);
std::string GetFile(const std::string& name);
bool HasFile(const std::string& name);
void DropFile(const std::string& name);
// A folder (removing a file or folder of that name first).
void MakeFolder(const std::string& name);

// Runs the body in a layer task.
template <class F>
void InTask(F&& f);
void RunFn(void (*fn)(void*), void* arg);

// Service server double: the last reply finished through it.
struct SrvDouble {
  std::vector<RTS_UI8> lastReply;
  int finished = 0;
  RTS_UI32 registeredGroup = 0;
  void* registeredHandler = nullptr;
};
SrvDouble& Srv();

// User manager double: the result of every rights check (0: allowed);
// the objects added and removed.
struct UserMgrDouble {
  RTS_RESULT rightsResult = ERR_OK;
  RTS_UI32 lastRights = 0;
  std::string lastObject;
  std::vector<std::string> objects;
};
UserMgrDouble& UserMgr();

// Adds the doubles' classes to the test component manager; bUserMgr
// false leaves user management out.
void AddDoubles(bool bUserMgr);

// A request as the service server hands it over, and the handler's reply.
struct Reply {
  RTS_RESULT result = 0;
  std::vector<RTS_UI8> content;
};
typedef RTS_RESULT (*PFHandler)(RTS_UI32, HEADER_TAG*, PROTOCOL_DATA_UNIT, PROTOCOL_DATA_UNIT);
Reply CallService(PFHandler pf, RTS_UI16 usService, const std::vector<RTS_UI8>& content,
                  RTS_UI32 ulReplySize = 4096);

// Builds request content with the real binary-tag writer.
class Request {
 public:
  Request();
  Request& Open(RTS_UI32 ulTag);
  Request& Close(RTS_UI32 ulTag);
  Request& Text(RTS_UI32 ulTag, const std::string& s);
  Request& U32(RTS_UI32 ulTag, RTS_UI32 v);
  Request& Bytes(RTS_UI32 ulTag, const std::vector<RTS_UI8>& b);
  std::vector<RTS_UI8> Done();

 private:
  std::vector<RTS_UI8> m_buf;
  BINTAGWRITER m_w;
};

// One tag of a reply: id, content, nested tags for containers.
struct Tag {
  RTS_UI32 id = 0;
  std::vector<RTS_UI8> content;
  std::vector<Tag> children;
  RTS_UI32 contentOffset = 0;  // from the start of the reply
};
std::vector<Tag> ParseReply(const std::vector<RTS_UI8>& content);
RTS_UI16 U16At(const std::vector<RTS_UI8>& b, size_t off);
RTS_UI32 U32At(const std::vector<RTS_UI8>& b, size_t off);

template <class F>
void InTask(F&& f) {
  RunFn([](void* p) { (*static_cast<F*>(p))(); }, &f);
}

}  // namespace settgtest
