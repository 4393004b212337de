// The file transfer component through its service handler on a fresh
// card: the names it accepts, the directory objects it keeps in the user
// manager, the events that announce transfers, and the small services.
#include "CmpFileTransfer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "CmpApp.h"
#include "CmpAsyncMgr.h"
#include "CmpChannelServer.h"
#include "CmpEventMgr.h"
#include "CmpMemPool.h"
#include "CmpSettings.h"
#include "CmpStubs.h"
#include "CmpUserMgr.h"
#include "SettgTestEnv.h"
#include "SysDir.h"
#include "SysFile.h"
#include "SysMem.h"
#include "SysSem.h"
#include "TestCM.h"

using settgtest::InTask;
using settgtest::Tag;

namespace {

// The user manager's objects as "add <path>", "child <parent>/<name>" and
// "remove <path>"; every right granted.
struct UserMgrStub : public CmpStubObject<ICmpUserMgr, ITFID_ICmpUserMgr> {
  CMP_STUBS(CMPUSERMGR_API)
};
struct UserMgrObjects final : public UserMgrStub {
  RTS_HANDLE IUserMgrObjectAdd(const char* psz, RTS_RESULT* pResult) override {
    log.push_back(std::string("add ") + psz);
    return Handle(psz, pResult);
  }
  RTS_HANDLE IUserMgrObjectAddChild(RTS_HANDLE hFather, const char* psz, RTS_RESULT* pResult) override {
    std::string father = paths.at(reinterpret_cast<uintptr_t>(hFather) - 1);
    log.push_back("child " + father + (father == "/" ? "" : "/") + psz);
    return Handle(father + (father == "/" ? "" : "/") + psz, pResult);
  }
  RTS_HANDLE IUserMgrObjectOpen(const char* psz, RTS_RESULT* pResult) override { return Handle(psz, pResult); }
  RTS_RESULT IUserMgrObjectRemove(RTS_HANDLE h) override {
    log.push_back("remove " + paths.at(reinterpret_cast<uintptr_t>(h) - 1));
    return ERR_OK;
  }
  RTS_HANDLE Handle(const std::string& path, RTS_RESULT* pResult) {
    if (pResult != nullptr) *pResult = ERR_OK;
    paths.push_back(path);
    return reinterpret_cast<RTS_HANDLE>(static_cast<uintptr_t>(paths.size()));
  }
  std::vector<std::string> log;
  std::vector<std::string> paths;
};
UserMgrObjects g_userMgr;
IBase* CreateUserMgr(CLASSID, RTS_RESULT* pResult) {
  if (pResult != nullptr) *pResult = ERR_OK;
  return static_cast<ICmpUserMgr*>(&g_userMgr);
}

// Job manager double: keeps every job it is given; the test runs them. As
// the manager does, it marks a job waiting when it takes it, and removed
// (Returned) once a job that removed itself has returned.
struct AsyncStub : public CmpStubObject<ICmpAsyncMgr, ITFID_ICmpAsyncMgr> {
  CMP_STUBS(CMPASYNCMGR_API)
};
struct AsyncJobs final : public AsyncStub {
  RTS_RESULT IAsyncAdd2(ASYNCJOB_INFO2* p) override {
    jobs.push_back(*p);
    *p->phJob.get() = static_cast<RTS_UI32>(jobs.size());
    *p->pulState.get() = ASYNCSTATE_WAITING;
    return ERR_OK;
  }
  void Returned(const ASYNCJOB_INFO2& job) {
    for (uintptr_t h : removed)
      if (h >= 1 && h <= jobs.size() && jobs[h - 1].pulState.get() == job.pulState.get())
        *job.pulState.get() = ASYNCSTATE_REMOVED;
  }
  RTS_RESULT IAsyncRemove(RTS_HANDLE h) override {
    removed.push_back(reinterpret_cast<uintptr_t>(h));
    return ERR_OK;
  }
  std::vector<ASYNCJOB_INFO2> jobs;
  std::vector<uintptr_t> removed;
};
AsyncJobs g_async;
IBase* CreateAsync(CLASSID, RTS_RESULT* pResult) {
  if (pResult != nullptr) *pResult = ERR_OK;
  return static_cast<ICmpAsyncMgr*>(&g_async);
}

struct Seen {
  std::string name;
  RTS_UI16 direction;
  RTS_UI8 phase;
  FileInfo info;
};
std::vector<Seen> g_events;
void RecordEvent(EventParam* p) {
  const auto* r = static_cast<const EVTPARAM_AppFileTransfer*>(p->pParamData.get());
  g_events.push_back({r->pszFileName.get(), r->usDirection, r->byPhase, *static_cast<FileInfo*>(r->pFileInfo.get())});
}

class FileTransfer : public ::testing::Test {
 protected:
  void Start(const std::vector<std::string>& dirs = {}, const std::vector<std::pair<std::string, std::string>>& files = {},
             bool bAsync = false) {
    settgtest::NewCard();
    settgtest::PutFile("QSYSTEM/talo4.cfg",
                       bAsync ? "[CmpSettings]\r\n[CmpFileTransfer]\r\nAsyncServices=1\r\n" : "[CmpSettings]\r\n");
    for (const std::string& d : dirs) settgtest::MakeFolder(d);
    for (const auto& f : files) settgtest::PutFile(f.first, f.second);
    testcm::Reset();
    settgtest::AddDoubles(false);
    g_userMgr.log.clear();
    g_userMgr.paths.clear();
    g_events.clear();
    testcm::AddClass(CLASSID_CCmpUserMgr, CreateUserMgr);
    g_async = AsyncJobs{};
    if (bAsync) testcm::AddClass(CLASSID_CCmpAsyncMgr, CreateAsync);
    ASSERT_EQ(ERR_OK, testcm::Load({SysMem__Entry, SysSem__Entry, CmpMemPool__Entry, CmpSettings__Entry, SysFile__Entry,
                                    SysDir__Entry, CmpBinTagUtil__Entry, CmpEventMgr__Entry, CmpFileTransfer__Entry}));
    InTask([this] {
      testcm::StartUp(SettgSetDatabaseName, CH_INIT2);
      m_hClosed = EventCreate(EVT_ChannelClosed, CMPID_CmpChannelServer, nullptr);
      testcm::CallHook(CH_INIT3);
      RTS_HANDLE h = EventOpen(EVT_FileTransfer, CMPID_CmpFileTransfer, nullptr);
      EventRegisterCallbackFunction(h, RecordEvent, 0);
    });
    m_bStarted = true;
  }
  void TearDown() override {
    if (!m_bStarted) return;
    InTask([this] {
      testcm::CallHook(CH_EXIT3, 0, 0, true);
      testcm::CallHook(CH_EXIT2, 0, 0, true);
      EventDelete(m_hClosed);
      testcm::CallHook(CH_EXIT, 0, 0, true);
      testcm::CallHook(CH_EXIT_SYSTEM, 0, 0, true);
    });
  }
  static std::vector<Tag> Serve(RTS_UI16 service, settgtest::Request& q, RTS_RESULT* pResult = nullptr) {
    settgtest::Reply r = settgtest::CallService(FileTransferServiceHandler, service, q.Done());
    if (pResult != nullptr) *pResult = r.result;
    return settgtest::ParseReply(r.content);
  }
  static const Tag* Find(const std::vector<Tag>& tags, RTS_UI32 id) {
    for (const Tag& t : tags)
      if (t.id == id) return &t;
    return nullptr;
  }
  RTS_HANDLE m_hClosed = RTS_INVALID_HANDLE;
  bool m_bStarted = false;
};

TEST_F(FileTransfer, NamesAreCanonicalAndStayOnTheCard) {
  Start({"Data", "Data/Sub"});
  struct Case {
    const char* in;
    RTS_RESULT r;
    const char* out;
  } cases[] = {
      {"a.txt", ERR_OK, "a.txt"},           {"\\data\\sub\\x.bin", ERR_OK, "Data/Sub/x.bin"},
      {"./DATA//x", ERR_OK, "Data/x"},      {"/a.txt", ERR_OK, "a.txt"},
      {"..", ERR_PARAMETER, ""},            {"data/../../x", ERR_PARAMETER, ""},
      {"a/../b", ERR_PARAMETER, ""},        {"ide0:/a.txt", ERR_PARAMETER, ""},
      {"c:a.txt", ERR_PARAMETER, ""},       {"", ERR_PARAMETER, ""},
      {"/./", ERR_PARAMETER, ""},
  };
  for (const Case& k : cases) {
    char sz[FT_NAME_BUFFER];
    RTS_RESULT r = ERR_FAILED;
    InTask([&] { r = FileTransferCanonicalName(k.in, sz, sizeof(sz), false); });
    EXPECT_EQ(k.r, r) << k.in;
    if (r == ERR_OK) {
      EXPECT_STREQ(k.out, sz) << k.in;
    }
  }
  // 251 characters fit with a suffix; one more does not.
  std::string longest(FT_MAX_NAME, 'n');
  char sz[FT_NAME_BUFFER];
  RTS_RESULT r1 = ERR_FAILED, r2 = ERR_OK;
  InTask([&] {
    r1 = FileTransferCanonicalName(longest.c_str(), sz, sizeof(sz), false);
    r2 = FileTransferCanonicalName((longest + "n").c_str(), sz, sizeof(sz), false);
  });
  EXPECT_EQ(ERR_OK, r1);
  EXPECT_EQ(static_cast<RTS_RESULT>(ERR_PARAMETER), r2);
}

TEST_F(FileTransfer, DirectoriesAreMirroredIntoTheUserManager) {
  Start({"a", "a/b", "c", ".hidden"});
  std::vector<std::string> log;
  for (const std::string& l : g_userMgr.log)
    if (l.find(" /") != std::string::npos) log.push_back(l);
  ASSERT_FALSE(log.empty());
  std::sort(log.begin() + 1, log.end());
  EXPECT_EQ((std::vector<std::string>{"add /", "child /QSYSTEM", "child /a", "child /a/b", "child /c"}), log);
  g_userMgr.log.clear();
  settgtest::Request mk, ren, rm;
  mk.Text(11, "n");
  ren.Text(11, "n").Text(11, "m");
  rm.Text(11, "m");
  EXPECT_EQ(0, settgtest::U16At(Find(Serve(16, mk), 8)->content, 0));
  EXPECT_EQ(0, settgtest::U16At(Find(Serve(18, ren), 8)->content, 0));
  EXPECT_EQ(0, settgtest::U16At(Find(Serve(17, rm), 8)->content, 0));
  EXPECT_EQ((std::vector<std::string>{"add /n", "remove /n", "add /m", "remove /m"}), g_userMgr.log);
  // A rename without its second name touches nothing.
  settgtest::Request half;
  half.Text(11, "c");
  EXPECT_EQ(2, settgtest::U16At(Find(Serve(18, half), 8)->content, 0));
}

// The event of a download's end names the file only once it holds the
// new content; the application manager reads its record.
TEST_F(FileTransfer, EventsAnnounceBeginAndEnd) {
  Start({}, {{"ten.bin", "0123456789"}});
  settgtest::Request up;
  std::vector<RTS_UI8> zero(8, 0);
  up.Text(1, "ten.bin").Bytes(2, zero);
  std::vector<Tag> tags = Serve(5, up);
  const Tag* started = Find(tags, 132);
  ASSERT_NE(nullptr, started);
  RTS_UI32 h = settgtest::U32At(Find(started->children, 3)->content, 0);
  settgtest::Request chunk;
  std::vector<RTS_UI8> hs(8, 0);
  memcpy(hs.data(), &h, 4);
  chunk.Bytes(5, hs);
  tags = Serve(7, chunk);
  ASSERT_NE(nullptr, Find(tags, 6));
  EXPECT_EQ(10u, settgtest::U32At(Find(tags, 6)->content, 0));
  ASSERT_NE(nullptr, Find(tags, 7));
  EXPECT_EQ("0123456789", std::string(Find(tags, 7)->content.begin(), Find(tags, 7)->content.begin() + 10));
  settgtest::Request end;
  end.U32(7, h);
  EXPECT_EQ(0, settgtest::U16At(Find(Serve(8, end), 7)->content, 0));
  ASSERT_EQ(2u, g_events.size());
  EXPECT_EQ("ten.bin", g_events[0].name);
  EXPECT_EQ(0, g_events[0].direction);
  EXPECT_EQ(1, g_events[0].phase);
  EXPECT_EQ(0, g_events[1].phase);
  EXPECT_EQ(10u, g_events[1].info.ulSize);

  g_events.clear();
  RTS_UI32 hd = 0;
  RTS_RESULT r = ERR_FAILED;
  FileInfo info = {0x352441C2, 3};  // "abc"
  InTask([&] {
    hd = FileTransferStartDownload("new.bin", &info, 3, false, &r);
    FileTransferDownload(hd, 3, reinterpret_cast<const RTS_UI8*>("abc"), 3);
    // Another channel cannot end it.
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_PARAMETER), FileTransferEndDownload(hd, 4));
    r = FileTransferEndDownload(hd, 3);
  });
  EXPECT_EQ(ERR_OK, r);
  EXPECT_EQ("abc", settgtest::GetFile("new.bin"));
  ASSERT_EQ(2u, g_events.size());
  EXPECT_EQ(1, g_events[1].direction);
  EXPECT_EQ(0, g_events[1].phase);
  EXPECT_EQ("new.bin", g_events[1].name);
  EXPECT_EQ(0x352441C2u, g_events[1].info.ulCRC);
}

TEST_F(FileTransfer, ClosedChannelCancelsOnlyItsTransfers) {
  Start({}, {{"a", "1"}, {"b", "2"}});
  RTS_UI32 ha = 0, hb = 0;
  FileInfo none = {0, 0};
  InTask([&] {
    ha = FileTransferStartUpload("a", &none, 5, false, nullptr);
    hb = FileTransferStartUpload("b", &none, 6, false, nullptr);
    RTS_UI32 param[2] = {0xFFFF0000u | 5, 0};
    EventPost2(m_hClosed, EVTPARAMID_ChannelClosed, 1, param);
  });
  EXPECT_EQ(1, FileTransferCount());
  InTask([&] {
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_PARAMETER), FileTransferEndUpload(ha, 5));
    EXPECT_EQ(ERR_OK, FileTransferEndUpload(hb, 6));
  });
}

TEST_F(FileTransfer, SmallServices) {
  Start({"d"}, {{"d/x1", "1"}, {"d/x2", "22"}, {"d/x3", "333"}});
  settgtest::Request none;
  RTS_RESULT r = ERR_OK;
  Serve(19, none, &r);
  EXPECT_EQ(static_cast<RTS_RESULT>(ERR_NO_APPLICATION_SERVICE), r);
  settgtest::Request sig;
  sig.Text(1, "d/x1").Bytes(2, std::vector<RTS_UI8>(8, 0));
  EXPECT_EQ(12, settgtest::U16At(Find(Serve(10, sig), 8)->content, 0));
  settgtest::Request sig2;
  sig2.Text(1, "d/x1");
  EXPECT_EQ(12, settgtest::U16At(Find(Serve(11, sig2), 8)->content, 0));
  settgtest::Request empty;
  EXPECT_EQ(1, settgtest::U16At(Find(Serve(10, empty), 8)->content, 0));
  settgtest::Request dir;
  dir.Text(11, "d");
  std::vector<Tag> tags = Serve(12, dir);
  const Tag* list = Find(tags, 141);
  ASSERT_NE(nullptr, list);
  std::vector<std::string> names;
  for (const Tag& item : list->children) {
    const Tag* n = Find(item.children, 14);
    if (n != nullptr) names.push_back(reinterpret_cast<const char*>(n->content.data()));
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ((std::vector<std::string>{".", "..", "keep", "x1", "x2", "x3"}), names);
  const Tag* last = Find(list->children.back().children, 8);
  ASSERT_NE(nullptr, last);
  EXPECT_EQ(0, settgtest::U16At(last->content, 0));
  // A listing handle nobody handed out.
  settgtest::Request bogus;
  bogus.U32(12, 0x12345678);
  tags = Serve(12, bogus);
  list = Find(tags, 141);
  ASSERT_NE(nullptr, list);
  ASSERT_EQ(1u, list->children.size());
  ASSERT_NE(nullptr, Find(list->children[0].children, 8));
  EXPECT_EQ(2, settgtest::U16At(Find(list->children[0].children, 8)->content, 0));
}

// A request handed to a job, with the buffers the channel keeps for it.
struct Pending {
  HEADER_TAG header = {};
  std::vector<RTS_UI8> request;
  std::vector<RTS_UI32> reply = std::vector<RTS_UI32>(1024);
  RTS_RESULT result = 0;
};

void Submit(Pending* p, RTS_UI32 ulChannel, RTS_UI16 usService, const std::vector<RTS_UI8>& content) {
  p->request = content;
  p->request.resize(content.size() + 4);
  p->header.usServiceId = usService;
  p->header.ulContentSize = static_cast<RTS_UI32>(content.size());
  PROTOCOL_DATA_UNIT in = {p->request.data(), static_cast<RTS_UI32>(content.size())};
  PROTOCOL_DATA_UNIT out = {reinterpret_cast<RTS_UI8*>(p->reply.data()), 4096};
  InTask([&] { p->result = FileTransferServiceHandler(ulChannel, &p->header, in, out); });
  // The server hands over a copy of the header that ends with the call.
  p->header = HEADER_TAG{};
}

std::vector<RTS_UI8> InfoRequest(const std::string& name) {
  settgtest::Request q;
  q.Text(1, name);
  return q.Done();
}

// The job's call, without what the manager does once it has returned.
void CallJob(const ASYNCJOB_INFO2& job) {
  InTask([&] { FileTransferServiceHandlerAsync(reinterpret_cast<void*>(static_cast<uintptr_t>(job.ulParam))); });
}

void RunJob(const ASYNCJOB_INFO2& job) {
  CallJob(job);
  g_async.Returned(job);
}

std::string InfoName(const std::vector<Tag>& tags) {
  for (const Tag& t : tags)
    if (t.id == 129)
      for (const Tag& c : t.children)
        if (c.id == 1) return reinterpret_cast<const char*>(c.content.data());
  return "";
}

// Two channels whose ids are equal modulo 10 have requests pending at once:
// each is served from its own record into its own reply; a job that faults
// answers its request with the error tag alone; the records come back.
TEST_F(FileTransfer, AsyncServicesServeEveryPendingRequestOnItsOwn) {
  Start({"d"}, {{"d/x1", "1"}, {"d/x2", "22"}}, true);
  Pending a, b, c;
  Submit(&a, 7, 1, InfoRequest("d/x1"));
  Submit(&b, 17, 1, InfoRequest("d/x2"));
  EXPECT_EQ(ERR_PENDING, a.result);
  EXPECT_EQ(ERR_PENDING, b.result);
  ASSERT_EQ(2u, g_async.jobs.size());
  EXPECT_EQ(0, settgtest::Srv().finished);
  const ASYNCJOB_PARAM* pParam = g_async.jobs[0].pJobParam.get();
  EXPECT_EQ(128u, pParam->ulPriority);
  EXPECT_EQ(0xFFFFFFFFu, pParam->hHandle);
  EXPECT_EQ(static_cast<RTS_UI32>(ASYNCJOB_MODE_TASK), g_async.jobs[0].ulMode);

  RunJob(g_async.jobs[1]);
  EXPECT_EQ(1, settgtest::Srv().finished);
  EXPECT_EQ("d/x2", InfoName(settgtest::ParseReply(settgtest::Srv().lastReply)));
  RunJob(g_async.jobs[0]);
  EXPECT_EQ(2, settgtest::Srv().finished);
  EXPECT_EQ("d/x1", InfoName(settgtest::ParseReply(settgtest::Srv().lastReply)));
  EXPECT_EQ((std::vector<uintptr_t>{2, 1}), g_async.removed);

  Submit(&c, 27, 1, InfoRequest("d/x1"));
  ASSERT_EQ(3u, g_async.jobs.size());
  *g_async.jobs[2].pulState.get() = ASYNCSTATE_EXCEPTION;
  InTask([] { FileTransferAsnycExceptionHandler(nullptr, 0, RegContext{}); });
  EXPECT_EQ(3, settgtest::Srv().finished);
  std::vector<Tag> tags = settgtest::ParseReply(settgtest::Srv().lastReply);
  ASSERT_EQ(1u, tags.size());
  EXPECT_EQ(0xFF7Fu, tags[0].id);
  EXPECT_EQ(1, settgtest::U16At(tags[0].content, 0));

  // Every record is free again: one request per channel pends, and one
  // more than channels exist is served at once.
  std::vector<Pending> many(11);
  for (size_t i = 0; i < 10; i++) {
    Submit(&many[i], static_cast<RTS_UI32>(100 + i), 1, InfoRequest("d/x1"));
    EXPECT_EQ(ERR_PENDING, many[i].result);
  }
  Submit(&many[10], 200, 1, InfoRequest("d/x2"));
  EXPECT_EQ(ERR_OK, many[10].result);
  EXPECT_EQ(4, settgtest::Srv().finished);
  EXPECT_EQ("d/x2", InfoName(settgtest::ParseReply(settgtest::Srv().lastReply)));
}

// The client's next request can arrive as soon as a job has replied, before
// the manager has marked that job removed: the new job must not get the
// record whose state the manager is about to mark, or it would never run
// and its client would wait for ever.
TEST_F(FileTransfer, AsyncJobThatRepliedKeepsItsRecordUntilTheManagerIsDone) {
  Start({"d"}, {{"d/x1", "1"}}, true);
  Pending a, b;
  Submit(&a, 7, 1, InfoRequest("d/x1"));
  ASSERT_EQ(ERR_PENDING, a.result);
  ASSERT_EQ(1u, g_async.jobs.size());
  CallJob(g_async.jobs[0]);
  EXPECT_EQ(1, settgtest::Srv().finished);
  Submit(&b, 7, 1, InfoRequest("d/x1"));
  ASSERT_EQ(ERR_PENDING, b.result);
  ASSERT_EQ(2u, g_async.jobs.size());
  EXPECT_NE(g_async.jobs[0].pulState.get(), g_async.jobs[1].pulState.get());
  g_async.Returned(g_async.jobs[0]);
  EXPECT_EQ(ASYNCSTATE_WAITING, *g_async.jobs[1].pulState.get());
  RunJob(g_async.jobs[1]);
  EXPECT_EQ(2, settgtest::Srv().finished);
  // Once removed, the first record serves again.
  Pending c;
  Submit(&c, 7, 1, InfoRequest("d/x1"));
  ASSERT_EQ(3u, g_async.jobs.size());
  EXPECT_EQ(g_async.jobs[0].pulState.get(), g_async.jobs[2].pulState.get());
}

}  // namespace

namespace {

// The standard CRC-32, bit by bit.
RTS_UI32 RefCrc(const std::string& s, size_t n) {
  RTS_UI32 c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; i++) {
    c ^= static_cast<RTS_UI8>(s[i]);
    for (int k = 0; k < 8; k++) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}



// The information on a file is its size and the CRC of the part the
// client says it has (all of it without a client's word), whatever the
// blocks the file is read in.
TEST_F(FileTransfer, InfoGivesTheCrcOfThePartTheClientHas) {
  std::string content(70000, 0);
  for (size_t i = 0; i < content.size(); i++) content[i] = static_cast<char>('!' + (i * 31 + i / 97) % 90);
  Start({"d"}, {{"d/big", content}});
  const RTS_UI32 parts[] = {1, 255, 4096, 65535, 65536, 65537, 69999, 70000, 100000};
  InTask([&] {
    FileInfo info = {0, 0};
    ASSERT_EQ(ERR_OK, FileTransferGetInfo("d/big", &info, nullptr));
    EXPECT_EQ(70000u, info.ulSize);
    EXPECT_EQ(RefCrc(content, content.size()), info.ulCRC);
    for (RTS_UI32 n : parts) {
      FileInfo client = {0, n};
      info = FileInfo{0, 0};
      ASSERT_EQ(ERR_OK, FileTransferGetInfo("d/big", &info, &client)) << n;
      EXPECT_EQ(70000u, info.ulSize) << n;
      EXPECT_EQ(RefCrc(content, n < content.size() ? n : content.size()), info.ulCRC) << n;
    }
  });
}

std::vector<RTS_UI8> Words(RTS_UI32 a, RTS_UI32 b) {
  std::vector<RTS_UI8> v;
  for (RTS_UI32 w : {a, b})
    for (int i = 0; i < 4; i++) v.push_back(static_cast<RTS_UI8>(w >> (8 * i)));
  return v;
}

// Upload chunks fill the reply buffer and carry the file whole, the last
// one marked; a file cut short under a running upload gives what it still
// holds, with its true length, and "more" while the size announced at the
// start is not reached.
TEST_F(FileTransfer, UploadChunksCarryTheFileAndAShortReadWhatItGot) {
  std::string content(5000, 0);
  for (size_t i = 0; i < content.size(); i++) content[i] = static_cast<char>(i * 13 + i / 251);
  Start({"d"}, {{"d/up", content}, {"d/cut", content}});
  auto start = [&](const char* pszName) {
    settgtest::Request q;
    q.Text(1, pszName).Bytes(2, std::vector<RTS_UI8>(8, 0));
    std::vector<Tag> tags = Serve(5, q);
    const Tag* started = Find(tags, 132);
    EXPECT_NE(nullptr, started);
    if (started == nullptr || Find(started->children, 3) == nullptr) return RTS_UI32{0};
    EXPECT_EQ(0, settgtest::U16At(Find(started->children, 8)->content, 0));
    return settgtest::U32At(Find(started->children, 3)->content, 0);
  };
  struct Chunk {
    RTS_UI32 ulLength = 0xFFFFFFFFu;
    RTS_UI32 ulTag = 0;
    std::string data;
    bool bResult = false;
  };
  auto chunk = [&](RTS_UI32 h) {
    settgtest::Request q;
    q.Bytes(5, Words(h, 0));
    std::vector<Tag> tags = settgtest::ParseReply(settgtest::CallService(FileTransferServiceHandler, 7, q.Done(), 1024).content);
    Chunk c;
    c.bResult = Find(tags, 8) != nullptr;
    if (Find(tags, 6) != nullptr) c.ulLength = settgtest::U32At(Find(tags, 6)->content, 0);
    const Tag* d = Find(tags, 7) != nullptr ? Find(tags, 7) : Find(tags, 5);
    if (d == nullptr) return c;
    c.ulTag = d->id;
    EXPECT_LE(c.ulLength, d->content.size());
    EXPECT_LE(d->content.size(), c.ulLength + 4u);
    c.data.assign(d->content.begin(), d->content.begin() + std::min<size_t>(c.ulLength, d->content.size()));
    return c;
  };

  RTS_UI32 h = start("d/up");
  std::string got;
  for (int i = 0; i < 20; i++) {
    Chunk c = chunk(h);
    ASSERT_FALSE(c.bResult);
    got += c.data;
    if (c.ulTag == 7) break;
    ASSERT_EQ(5u, c.ulTag);
    ASSERT_GT(c.ulLength, 900u);
  }
  EXPECT_EQ(content, got);

  h = start("d/cut");
  settgtest::PutFile("d/cut", content.substr(0, 101));
  Chunk shortRead = chunk(h);
  EXPECT_FALSE(shortRead.bResult);
  EXPECT_EQ(101u, shortRead.ulLength);
  EXPECT_EQ(5u, shortRead.ulTag);
  EXPECT_EQ(content.substr(0, 101), shortRead.data);
  Chunk none = chunk(h);
  EXPECT_EQ(0u, none.ulLength);
  EXPECT_EQ(5u, none.ulTag);
}

}  // namespace
