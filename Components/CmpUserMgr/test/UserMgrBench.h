#pragma once
// Test bench of the user manager and the device service: a fresh card,
// the real components (memory, settings, files, binary tags, MD5, user
// database, event manager, service server, user manager, device service,
// target identity) started through the small test component manager, and
// a channel server double through which requests reach the service
// server's dispatch on numbered channels.

#include <map>
#include <string>
#include <vector>

#include "CmpBinTagUtil.h"
#include "CmpStd.h"
#include "SettgTestEnv.h"

namespace umtest {

using settgtest::InTask;
using settgtest::ParseReply;
using settgtest::Request;
using settgtest::Tag;

// The start of the runtime as far as the bench's components take part.
// cfg is the settings file; users and rights are the user database files
// on the card ("" leaves a file out).
void Start(const std::string& cfg, const std::string& users = "", const std::string& rights = "");
void Stop();

// A request on a channel through the service server's dispatch.
struct Reply {
  HEADER_TAG header{};
  std::vector<RTS_UI8> content;
  bool sent = false;
  RTS_UI32 ulWaitedMs = 0;  // virtual time until the reply went out
};
Reply Call(RTS_UI32 ulChannel, RTS_UI16 usGroup, RTS_UI16 usService, RTS_UI32 ulSession,
           const std::vector<RTS_UI8>& content, RTS_UI32 ulReplySize = 8192);

// The connection (router instance) the next requests come through; a new
// bench starts with the invalid handle.
void SetConnection(RTS_UINTPTR ulConnection);
// Moves the virtual clock on.
void AdvanceMs(RTS_UI32 ms);

// A plain login through the device service on the channel: the session
// id of the reply, 0 when the login was refused.
RTS_UI32 LoginSession(RTS_UI32 ulChannel, const std::string& user, const std::string& password);

// The channel server announces that a channel closed.
void CloseChannel(RTS_UI32 ulChannel);

// Tags of a reply level: the first tag of that id, or null.
const Tag* Find(const std::vector<Tag>& tags, RTS_UI32 ulId);
RTS_UI16 U16(const Tag* t);
RTS_UI32 U32(const Tag* t);
std::string Text(const Tag* t);

// What the log received (texts and error ids), newest last.
struct LogLine {
  int iClass;
  RTS_RESULT iError;
  std::string text;
};
std::vector<LogLine> LogLines();

// Card files by card-relative name.
std::string CardFile(const std::string& name);

// Upper-case MD5 digest text of a password, as the database stores it.
std::string Digest(const std::string& password);

// A transfer key of 32 characters for the tests.
extern const char* const kTransferKey;

}  // namespace umtest
