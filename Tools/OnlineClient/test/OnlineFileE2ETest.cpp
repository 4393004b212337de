// The file transfer service and the PLC shell end to end: talo4 on a
// temporary card, reached over TCP by the stand-in client. Downloads that
// take their name only when complete and checked, resumes, the transfer
// limit, a download waiting for an upload, listings with continuation,
// rights on directories, names that try to leave their directory, two
// clients of which one drops mid-transfer, and the shell's pages.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "OnlineController.h"
#include "OnlineFile.h"

using namespace talo4client;

namespace {

// A client on its own channel, logged in as alice (bLogin) or not.
std::unique_ptr<OnlineClient> Open(const Controller& ctl, uint32_t maxSize = 0x20000, bool bLogin = true) {
  auto c = std::make_unique<OnlineClient>();
  OpenResponse open;
  if (!c->Connect("127.0.0.1", ctl.Port()) || !c->OpenChannel(maxSize, &open) || open.result != 0) {
    ADD_FAILURE() << "no channel: " << c->Error();
    return nullptr;
  }
  LoginReply login;
  if (bLogin && (!c->Login("alice", "secret1", &login) || !login.LoggedIn())) {
    ADD_FAILURE() << "no login: " << c->Error();
    return nullptr;
  }
  return c;
}

// The user card with further files.
std::vector<CardFile> Card(std::vector<CardFile> files = {}) {
  files.insert(files.begin(), UserCard().begin(), UserCard().end());
  return files;
}

std::string OnCard(const Controller& ctl, const std::string& name) {
  std::ifstream f(ctl.CardDir() + "/" + name, std::ios::binary);
  if (!f) return "<none>";
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

Bytes Pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; i++) b[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
  return b;
}

std::string Str(const Bytes& b) { return std::string(b.begin(), b.end()); }

}  // namespace

TEST(OnlineFileE2E, DownloadAndUploadSmallAndLargeFiles) {
  Controller ctl({}, Card());
  ASSERT_TRUE(ctl.Ready()) << ctl.Output();
  auto c = Open(ctl);
  ASSERT_TRUE(c);
  FileSession fs(*c);
  for (size_t size : {size_t(0), size_t(10), size_t(300000)}) {
    SCOPED_TRACE(size);
    Bytes data = Pattern(size, static_cast<uint8_t>(size));
    uint16_t r = 0xFFFF;
    ASSERT_TRUE(fs.Download("blob.bin", data, &r)) << fs.Error();
    EXPECT_EQ(0, r);
    EXPECT_EQ(Str(data), OnCard(ctl, "blob.bin"));
    EXPECT_EQ("<none>", OnCard(ctl, "blob.bin.tmp"));
    Bytes back;
    ASSERT_TRUE(fs.Upload("blob.bin", &back, &r)) << fs.Error();
    EXPECT_EQ(0, r);
    EXPECT_EQ(data, back);
    // The start of an upload tells the file's identity.
    FileReply up;
    ASSERT_TRUE(fs.StartUpload("blob.bin", FileIdentity(), false, &up));
    ASSERT_EQ(0, up.result);
    EXPECT_TRUE(up.bInfo);
    EXPECT_EQ(IdentityOf(data).crc, up.info.crc);
    EXPECT_EQ(size, up.info.size);
    ASSERT_TRUE(fs.End(up.handle, false, &r));
    EXPECT_EQ(0, r);
    FileReply info;
    ASSERT_TRUE(fs.Info("blob.bin", nullptr, &info));
    EXPECT_EQ(0, info.result);
    EXPECT_EQ(IdentityOf(data).crc, info.info.crc);
    EXPECT_EQ(size, info.info.size);
  }
  // With the client's size, the CRC covers what both sides hold.
  Bytes data = Pattern(250, 1);
  uint16_t r = 0;
  ASSERT_TRUE(fs.Download("part.bin", data, &r));
  FileIdentity mine = IdentityOf(Bytes(data.begin(), data.begin() + 100));
  FileReply info;
  ASSERT_TRUE(fs.Info("part.bin", &mine, &info));
  EXPECT_EQ(mine.crc, info.info.crc);
  EXPECT_EQ(250u, info.info.size);
  // A resumed upload sends the rest from the client's size; a size past
  // the file's end is refused.
  FileIdentity have = {0, 100};
  FileReply up;
  ASSERT_TRUE(fs.StartUpload("part.bin", have, true, &up));
  ASSERT_EQ(0, up.result);
  Bytes rest;
  bool bLast = false;
  ASSERT_TRUE(fs.UploadChunk(up.handle, 0, &rest, &bLast, &r));
  EXPECT_TRUE(bLast);
  EXPECT_EQ(Bytes(data.begin() + 100, data.end()), rest);
  ASSERT_TRUE(fs.End(up.handle, false, &r));
  have.size = 251;
  ASSERT_TRUE(fs.StartUpload("part.bin", have, true, &up));
  EXPECT_EQ(2, up.result);
  ASSERT_TRUE(fs.Info("nothing.bin", nullptr, &info));
  EXPECT_NE(0, info.result);
  // Only a temporary file: its identity under the asked name.
  {
    std::ofstream f(ctl.CardDir() + "/only.bin.tmp", std::ios::binary);
    f << "tmp!";
  }
  ASSERT_TRUE(fs.Info("only.bin", nullptr, &info));
  EXPECT_EQ(0, info.result);
  EXPECT_EQ(4u, info.info.size);
  EXPECT_EQ(IdentityOf({'t', 'm', 'p', '!'}).crc, info.info.crc);
}

// A download takes the file's name only once its size and CRC match; a
// short one stays in "<name>.tmp" and a resume goes on from there.
TEST(OnlineFileE2E, FailedDownloadKeepsTheOldFileAndResumes) {
  Controller ctl({}, Card({{"data.bin", "old content"}}));
  ASSERT_TRUE(ctl.Ready()) << ctl.Output();
  auto c = Open(ctl);
  ASSERT_TRUE(c);
  FileSession fs(*c);
  Bytes data = Pattern(100, 3);
  FileReply start;
  ASSERT_TRUE(fs.StartDownload("data.bin", IdentityOf(data), false, &start)) << fs.Error();
  ASSERT_EQ(0, start.result);
  EXPECT_EQ(11u, start.info.size);  // the existing file
  uint16_t r = 0xFFFF;
  ASSERT_TRUE(fs.DownloadChunk(start.handle, Bytes(data.begin(), data.begin() + 90), &r));
  EXPECT_EQ(0, r);
  ASSERT_TRUE(fs.End(start.handle, false, &r));
  EXPECT_EQ(0x800, r);
  EXPECT_EQ("old content", OnCard(ctl, "data.bin"));
  EXPECT_EQ(Str(Bytes(data.begin(), data.begin() + 90)), OnCard(ctl, "data.bin.tmp"));

  FileReply resume;
  ASSERT_TRUE(fs.StartDownload("data.bin", IdentityOf(data), true, &resume));
  ASSERT_EQ(0, resume.result);
  EXPECT_EQ(90u, resume.info.size);
  EXPECT_EQ(IdentityOf(Bytes(data.begin(), data.begin() + 90)).crc, resume.info.crc);
  ASSERT_TRUE(fs.DownloadChunk(resume.handle, Bytes(data.begin() + 90, data.end()), &r));
  ASSERT_TRUE(fs.End(resume.handle, false, &r));
  EXPECT_EQ(0, r);
  EXPECT_EQ(Str(data), OnCard(ctl, "data.bin"));
  EXPECT_EQ("<none>", OnCard(ctl, "data.bin.tmp"));

  // A wrong CRC: the file keeps its content.
  FileIdentity wrong = IdentityOf(Pattern(100, 9));
  wrong.crc ^= 1;
  ASSERT_TRUE(fs.StartDownload("data.bin", wrong, false, &start));
  ASSERT_TRUE(fs.DownloadChunk(start.handle, Pattern(100, 9), &r));
  ASSERT_TRUE(fs.End(start.handle, false, &r));
  EXPECT_EQ(0x801, r);
  EXPECT_EQ(Str(data), OnCard(ctl, "data.bin"));
}

// Handles and chunk sizes come from the client: only live transfers of
// the same channel are taken, and a chunk never reaches past its tag.
TEST(OnlineFileE2E, ForeignHandlesAndOversizedChunksAreRefused) {
  Controller ctl({}, Card());
  ASSERT_TRUE(ctl.Ready()) << ctl.Output();
  auto a = Open(ctl);
  auto b = Open(ctl);
  ASSERT_TRUE(a && b);
  FileSession fa(*a), fb(*b);
  Bytes data = Pattern(64, 5);
  FileReply start;
  ASSERT_TRUE(fa.StartDownload("a.bin", IdentityOf(data), false, &start));
  ASSERT_EQ(0, start.result);
  uint16_t r = 0;
  ASSERT_TRUE(fb.DownloadChunk(start.handle, data, &r));
  EXPECT_EQ(2, r);
  ASSERT_TRUE(fb.End(start.handle, true, &r));
  EXPECT_EQ(2, r);
  ASSERT_TRUE(fa.DownloadChunk(start.handle ^ 0x40, data, &r));
  EXPECT_EQ(2, r);
  ASSERT_TRUE(fa.DownloadChunk(start.handle, data, &r, 4096));
  EXPECT_EQ(2, r);
  ASSERT_TRUE(fa.DownloadChunk(start.handle, data, &r));
  EXPECT_EQ(0, r);
  ASSERT_TRUE(fa.End(start.handle, false, &r));
  EXPECT_EQ(0, r);
  ASSERT_TRUE(fa.End(start.handle, false, &r));
  EXPECT_EQ(2, r);
  EXPECT_EQ(Str(data), OnCard(ctl, "a.bin"));
}

TEST(OnlineFileE2E, FifthTransferFailsAndDownloadWaitsForUpload) {
  Controller ctl({}, Card({{"f1", "1"}, {"f2", "22"}, {"f3", "333"}, {"f4", "4444"}, {"f5", "55555"}}));
  ASSERT_TRUE(ctl.Ready()) << ctl.Output();
  auto c = Open(ctl);
  ASSERT_TRUE(c);
  FileSession fs(*c);
  std::vector<uint32_t> handles;
  for (const char* n : {"f1", "f2", "f3", "f4"}) {
    FileReply s;
    ASSERT_TRUE(fs.StartUpload(n, FileIdentity(), false, &s));
    ASSERT_EQ(0, s.result) << n;
    handles.push_back(s.handle);
  }
  FileReply s;
  ASSERT_TRUE(fs.StartUpload("f5", FileIdentity(), false, &s));
  EXPECT_EQ(17, s.result);
  EXPECT_EQ(kNoHandle, s.handle);
  uint16_t r = 0;
  ASSERT_TRUE(fs.End(handles[3], false, &r));
  EXPECT_EQ(0, r);

  // f1 is read by an upload: a finished download of it waits as the
  // backup and replaces it when that upload ends.
  Bytes data = Pattern(40, 8);
  ASSERT_TRUE(fs.Download("f1", data, &r));
  EXPECT_EQ(0, r);
  EXPECT_EQ("1", OnCard(ctl, "f1"));
  EXPECT_EQ(Str(data), OnCard(ctl, "f1.bak"));
  Bytes chunk;
  bool bLast = false;
  ASSERT_TRUE(fs.UploadChunk(handles[0], 0, &chunk, &bLast, &r));
  EXPECT_EQ("1", Str(chunk));
  EXPECT_TRUE(bLast);
  // A client status ends the step with it and moves nothing.
  ASSERT_TRUE(fs.UploadChunk(handles[1], 5, &chunk, &bLast, &r));
  EXPECT_EQ(5, r);
  EXPECT_TRUE(chunk.empty());
  ASSERT_TRUE(fs.End(handles[0], false, &r));
  EXPECT_EQ(0, r);
  EXPECT_EQ(Str(data), OnCard(ctl, "f1"));
  EXPECT_EQ("<none>", OnCard(ctl, "f1.bak"));
}

TEST(OnlineFileE2E, ListsDirectoriesWithContinuationAndManagesThem) {
  std::vector<CardFile> files;
  for (int i = 0; i < 120; i++) files.push_back({"many/file" + std::to_string(i) + ".txt", "x"});
  Controller ctl({}, Card(files));
  ASSERT_TRUE(ctl.Ready()) << ctl.Output();
  auto c = Open(ctl, 0x1000);
  ASSERT_TRUE(c);
  FileSession fs(*c);
  std::vector<DirEntry> entries;
  FileReply reply;
  int pages = 0;
  ASSERT_TRUE(fs.List("many", &entries, &reply, &pages)) << fs.Error();
  EXPECT_EQ(0, reply.result);
  EXPECT_GT(pages, 1);
  int n = 0;
  for (const DirEntry& e : entries) n += e.name.rfind("file", 0) == 0 ? 1 : 0;
  EXPECT_EQ(120, n);

  ASSERT_TRUE(fs.Change(kFileMakeDir, "newdir", "", &reply));
  EXPECT_EQ(0, reply.result);
  uint16_t r = 0;
  ASSERT_TRUE(fs.Download("newdir/a.txt", {'h', 'i'}, &r));
  EXPECT_EQ(0, r);
  ASSERT_TRUE(fs.Change(kFileRename, "newdir/a.txt", "newdir/b.txt", &reply));
  EXPECT_EQ(0, reply.result);
  EXPECT_EQ("hi", OnCard(ctl, "newdir/b.txt"));
  ASSERT_TRUE(fs.List("newdir", &entries, &reply));
  ASSERT_EQ(0, reply.result);
  bool bFound = false;
  for (const DirEntry& e : entries) bFound = bFound || (e.name == "b.txt" && e.size == 2 && !e.bDirectory);
  EXPECT_TRUE(bFound);
  ASSERT_TRUE(fs.Change(kFileDelete, "newdir/b.txt", "", &reply));
  EXPECT_EQ(0, reply.result);
  ASSERT_TRUE(fs.Change(kFileRenameDir, "newdir", "otherdir", &reply));
  EXPECT_EQ(0, reply.result);
  ASSERT_TRUE(fs.Change(kFileRemoveDir, "otherdir", "", &reply));
  EXPECT_EQ(0, reply.result);
  ASSERT_TRUE(fs.List("", &entries, &reply));
  for (const DirEntry& e : entries) EXPECT_NE("otherdir", e.name);
}

// Rights on a directory hold for every name that reaches it, whatever
// its case or detours; names that leave the card are refused outright.
TEST(OnlineFileE2E, RightsOnDirectoriesCannotBeDodged) {
  std::vector<CardFile> files = UserCard();
  files[1].content +=
      "<object name=\"/secret\"/>,<group name=\"Everyone\" rights=0x00000000 deniedrights=0x00000003/>\r\n";
  files.push_back({"secret/plans.txt", "top"});
  files.push_back({"open/readme.txt", "hello"});
  Controller ctl({}, files);
  ASSERT_TRUE(ctl.Ready()) << ctl.Output();
  auto c = Open(ctl);
  ASSERT_TRUE(c);
  FileSession fs(*c);
  Bytes data;
  uint16_t r = 0;
  ASSERT_TRUE(fs.Upload("open/readme.txt", &data, &r));
  EXPECT_EQ(0, r);
  EXPECT_EQ("hello", Str(data));
  struct Case {
    const char* name;
    bool bRefused;  // by the rights; else result 2 for the name itself
  } cases[] = {{"secret/plans.txt", true},         {"SECRET/plans.txt", true},   {"./Secret\\plans.txt", true},
               {"/secret/plans.txt", true},        {"open/../secret/plans.txt", false},
               {"ide0:/secret/plans.txt", false}, {"../x", false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    FileReply s;
    ASSERT_TRUE(fs.StartUpload(k.name, FileIdentity(), false, &s));
    EXPECT_EQ(k.bRefused, s.bRefused);
    if (!k.bRefused) {
      EXPECT_EQ(2, s.result);
    }
    EXPECT_EQ(kNoHandle, s.handle);
  }
  std::vector<DirEntry> entries;
  FileReply reply;
  ASSERT_TRUE(fs.List("Secret", &entries, &reply));
  EXPECT_TRUE(reply.bRefused);
  ASSERT_TRUE(fs.Download("secret/new.txt", {'x'}, &r));
  EXPECT_NE(0, r);
  EXPECT_EQ("<none>", OnCard(ctl, "secret/new.txt"));
  // A directory created online is guarded as one that was there.
  ASSERT_TRUE(fs.Change(kFileMakeDir, "open/sub", "", &reply));
  EXPECT_EQ(0, reply.result);
  ASSERT_TRUE(fs.List("", &entries, &reply));
  EXPECT_FALSE(reply.bRefused);
  EXPECT_EQ(0, reply.result);
}

// Two clients: one drops its connection in the middle of a download; the
// other's transfers go on, and the dropped one's file is free again.
TEST(OnlineFileE2E, DroppedClientCancelsOnlyItsTransfers) {
  Controller ctl({}, Card({{"shared.bin", "old"}}));
  ASSERT_TRUE(ctl.Ready()) << ctl.Output();
  auto a = Open(ctl);
  auto b = Open(ctl);
  ASSERT_TRUE(a && b);
  FileSession fa(*a), fb(*b);
  Bytes big = Pattern(50000, 4);
  FileReply sa, sb;
  ASSERT_TRUE(fa.StartDownload("shared.bin", IdentityOf(big), false, &sa));
  ASSERT_EQ(0, sa.result);
  ASSERT_TRUE(fb.StartDownload("other.bin", IdentityOf(big), false, &sb));
  ASSERT_EQ(0, sb.result);
  uint16_t r = 0;
  ASSERT_TRUE(fa.DownloadChunk(sa.handle, Bytes(big.begin(), big.begin() + 20000), &r));
  ASSERT_TRUE(fb.DownloadChunk(sb.handle, Bytes(big.begin(), big.begin() + 20000), &r));
  a.reset();  // the connection goes, the channel with it

  // Until the controller has noticed, the name is still taken (18).
  FileReply again;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  do {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(fb.StartDownload("shared.bin", IdentityOf(big), false, &again)) << fb.Error();
  } while (again.result == 18 && std::chrono::steady_clock::now() < until);
  ASSERT_EQ(0, again.result);
  EXPECT_EQ("old", OnCard(ctl, "shared.bin"));
  ASSERT_TRUE(fb.DownloadChunk(sb.handle, Bytes(big.begin() + 20000, big.end()), &r));
  EXPECT_EQ(0, r);
  ASSERT_TRUE(fb.End(sb.handle, false, &r));
  EXPECT_EQ(0, r);
  EXPECT_EQ(Str(big), OnCard(ctl, "other.bin"));
  ASSERT_TRUE(fb.DownloadChunk(again.handle, big, &r));
  ASSERT_TRUE(fb.End(again.handle, false, &r));
  EXPECT_EQ(0, r);
  EXPECT_EQ(Str(big), OnCard(ctl, "shared.bin"));
}

TEST(OnlineFileE2E, ShellPagesAndBuiltInCommands) {
  Controller ctl({}, Card());
  ASSERT_TRUE(ctl.Ready()) << ctl.Output();
  auto c = Open(ctl, 0x200);
  ASSERT_TRUE(c);
  std::string out;
  int pages = 0;
  ASSERT_TRUE(ShellCommand(*c, "reflect", "hello there", &out, &pages)) << c->Error();
  EXPECT_EQ("reflect hello there", out);
  EXPECT_EQ(1, pages);
  ASSERT_TRUE(ShellCommand(*c, "getcmdlist", "", &out));
  EXPECT_EQ(0u, out.find("?\r\ngetcmdlist\r\nmem\r\nreflect\r\napplist"));
  EXPECT_NE(std::string::npos, out.find("\r\nrtsinfo"));
  // The help is longer than two pages of this channel: 0x81, 0x81, ...,
  // then 0x82.
  ASSERT_TRUE(ShellCommand(*c, "?", "", &out, &pages));
  EXPECT_GE(pages, 3);
  EXPECT_EQ(0u, out.find("?\r\n\tPrints list of available commands.\r\n"));
  EXPECT_NE(std::string::npos, out.find("rtsinfo\r\n\tPrint Runtime System Informations"));
  ASSERT_TRUE(ShellCommand(*c, "applist", "", &out));
  EXPECT_EQ("No Application loaded\r\n", out);
  ASSERT_TRUE(ShellCommand(*c, "Reflect", "x", &out));
  EXPECT_EQ("", out);
  ASSERT_TRUE(ShellCommand(*c, "rtsinfo", "", &out));
  EXPECT_EQ("RTS Version: 3.4.3.21\r\n", out);
  ASSERT_TRUE(ShellCommand(*c, "mem", "0", &out));
  EXPECT_EQ("\r\n00000000  \r\n<an exception occurred>\r\n", out);
}

// With users configured, dumping memory takes a session that may see the
// device.
TEST(OnlineFileE2E, ShellMemoryDumpTakesTheDeviceRight) {
  Controller ctl({}, UserCard());
  ASSERT_TRUE(ctl.Ready()) << ctl.Output();
  auto c = Open(ctl, 0x20000, false);
  ASSERT_TRUE(c);
  std::string out;
  ASSERT_TRUE(ShellCommand(*c, "mem", "0", &out));
  EXPECT_EQ("Access denied\r\n", out);
  LoginReply login;
  ASSERT_TRUE(c->Login("alice", "secret1", &login));
  ASSERT_TRUE(ShellCommand(*c, "mem", "0", &out));
  EXPECT_EQ("\r\n00000000  \r\n<an exception occurred>\r\n", out);
}

TEST(OnlineFileE2E, ToolCopiesFilesAndRunsShellCommands) {
  Controller ctl({}, Card({{"docs/readme.txt", "read me"}}));
  ASSERT_TRUE(ctl.Ready()) << ctl.Output();
  std::string local = ctl.CardDir() + "/../local.bin";
  std::string back = ctl.CardDir() + "/../back.bin";
  {
    std::ofstream f(local, std::ios::binary);
    f << "local content";
  }
  std::string out;
  std::string port = "--port " + std::to_string(ctl.Port()) + " login alice secret1 ";
  EXPECT_EQ(0, RunTool(port + "download " + local + " docs/new.bin fileinfo docs/new.bin upload docs/readme.txt " +
                           back + " dir docs \"shell\" \"reflect hi there\"",
                       &out))
      << out;
  EXPECT_EQ("local content", OnCard(ctl, "docs/new.bin"));
  EXPECT_NE(std::string::npos, out.find("file \"docs/new.bin\": 13 bytes")) << out;
  EXPECT_NE(std::string::npos, out.find("readme.txt")) << out;
  EXPECT_NE(std::string::npos, out.find("reflect hi there\n")) << out;
  std::ifstream f(back, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  EXPECT_EQ("read me", s.str());
  // Without a login the card is closed to the tool.
  EXPECT_EQ(1, RunTool("--port " + std::to_string(ctl.Port()) + " fileinfo docs/new.bin", &out)) << out;
  EXPECT_NE(std::string::npos, out.find("fileinfo refused")) << out;
}

// With "AsyncServices" every request runs in a job of the job manager: two
// clients move files at the same time, and one that drops halfway leaves
// the other's transfers and the controller intact.
TEST(OnlineFileE2E, AsyncServicesServeTwoClientsAtOnce) {
  Controller ctl({{"CmpFileTransfer", "AsyncServices", "1"}}, Card({{"shared.bin", "old"}}));
  ASSERT_TRUE(ctl.Ready()) << ctl.Output();
  auto a = Open(ctl);
  auto b = Open(ctl);
  ASSERT_TRUE(a && b);
  Bytes big = Pattern(200000, 9);
  bool bOk = false;
  std::thread t([&] {
    FileSession fb(*b);
    uint16_t r = 0xFFFF;
    Bytes back;
    bOk = fb.Download("b.bin", big, &r) && r == 0 && fb.Upload("b.bin", &back, &r) && r == 0 && back == big;
  });
  {
    FileSession fa(*a);
    FileReply sa;
    ASSERT_TRUE(fa.StartDownload("shared.bin", IdentityOf(big), false, &sa));
    ASSERT_EQ(0, sa.result);
    uint16_t r = 0;
    ASSERT_TRUE(fa.DownloadChunk(sa.handle, Bytes(big.begin(), big.begin() + 30000), &r));
    a.reset();  // drops halfway
  }
  t.join();
  EXPECT_TRUE(bOk);
  EXPECT_EQ(Str(big), OnCard(ctl, "b.bin"));
  EXPECT_EQ("old", OnCard(ctl, "shared.bin"));
  auto c = Open(ctl);
  ASSERT_TRUE(c);
  FileSession fc(*c);
  FileReply info;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  uint16_t r = 0xFFFF;
  // Once the dropped channel is gone, its name is free for a new download.
  do {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(fc.Download("shared.bin", big, &r)) << fc.Error();
  } while (r == 18 && std::chrono::steady_clock::now() < until);
  EXPECT_EQ(0, r);
  EXPECT_EQ(Str(big), OnCard(ctl, "shared.bin"));
}
