// The builder's description, tags, requests and boot project, read back
// with the firmware's tag reader and with the test's own minimal reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "AppBuilder.h"
#include "AppTestUtil.h"
#include "CmpBinTagUtil.h"

using namespace appbuild;
using apptest::Tag;
using apptest::U16;
using apptest::U32;

namespace {

// The firmware's reader over a document: the same tree shape as the test's.
bool FwWalk(BINTAGREADER* r, std::vector<Tag>* out) {
  for (;;) {
    RTS_I32 m = 0;
    if (BTagReaderMoveNext(r, &m) != ERR_OK) return false;
    if (m == BTAG_MOVE_LEFT || m == BTAG_MOVE_END) return true;
    Tag t;
    RTS_I32 bData = 0;
    if (BTagReaderGetTagId(r, &t.id) != ERR_OK || BTagReaderIsDataTag(r, &bData) != ERR_OK) return false;
    t.offset = r->tagStack[r->iDepth].ulContentOffset;
    if (bData) {
      RTS_UI8* p = nullptr;
      RTS_UI32 n = 0;
      if (BTagReaderGetContent(r, &p, &n) != ERR_OK) return false;
      t.data.assign(p, p + n);
      if (BTagReaderSkipContent(r) != ERR_OK || BTagReaderMoveNext(r, &m) != ERR_OK || m != BTAG_MOVE_LEFT)
        return false;
    } else if (!FwWalk(r, &t.kids)) {
      return false;
    }
    out->push_back(std::move(t));
  }
}

std::vector<Tag> FwRead(const Bytes& doc) {
  std::vector<Tag> out;
  BINTAGREADER r;
  Bytes copy = doc;
  EXPECT_EQ(ERR_OK, BTagReaderInit(&r, copy.data(), static_cast<RTS_UI32>(copy.size())));
  EXPECT_TRUE(FwWalk(&r, &out));
  return out;
}

std::vector<Tag> OwnRead(const Bytes& doc) {
  std::vector<Tag> out;
  EXPECT_TRUE(apptest::ReadTags(doc.data(), doc.size(), &out));
  return out;
}

void ExpectSame(const std::vector<Tag>& a, const std::vector<Tag>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); i++) {
    EXPECT_EQ(a[i].id, b[i].id);
    EXPECT_EQ(a[i].offset, b[i].offset) << "tag " << a[i].id;
    EXPECT_EQ(a[i].data, b[i].data);
    ExpectSame(a[i].kids, b[i].kids);
  }
}

// Both readers agree; the tree is returned.
std::vector<Tag> Read(const Bytes& doc) {
  std::vector<Tag> own = OwnRead(doc);
  ExpectSame(own, FwRead(doc));
  return own;
}

std::string Str(const Tag& t) { return std::string(reinterpret_cast<const char*>(t.data.data())); }

struct Record {
  uint16_t service;
  uint32_t session;
  Bytes content;
};

// A boot project: its header tag and the records after it.
bool SplitBootProject(const Bytes& app, Tag* pHeader, std::vector<Record>* pRecords, size_t* pHeaderLen = nullptr) {
  std::vector<Tag> first;
  size_t pos = 0;
  {
    // The header alone: its length tells where the records begin.
    const uint8_t* p = app.data();
    uint32_t id = 0, len = 0;
    int shift = 0;
    while (p < app.data() + app.size() && (*p & 0x80)) id |= (*p++ & 0x7F) << shift, shift += 7;
    id |= *p++ << shift;
    shift = 0;
    while (*p & 0x80) len |= (*p++ & 0x7F) << shift, shift += 7;
    len |= *p++ << shift;
    pos = static_cast<size_t>(p - app.data()) + len;
  }
  if (!apptest::ReadTags(app.data(), pos, &first) || first.size() != 1) return false;
  *pHeader = first[0];
  if (pHeaderLen) *pHeaderLen = pos;
  while (pos < app.size()) {
    if (app.size() - pos < 20) return false;
    const uint8_t* h = app.data() + pos;
    if (U16(h) != kProtocolId || U16(h + 2) != 16 || U16(h + 4) != kGroupApp) return false;
    uint32_t size = U32(h + 12);
    if (size > app.size() - pos - 20) return false;
    pRecords->push_back({U16(h + 6), U32(h + 8), Bytes(h + 20, h + 20 + size)});
    pos += 20 + size;
  }
  return true;
}

// The area contents that the code blocks of a download carry.
std::map<int, Bytes> CodeOf(const std::vector<std::vector<Tag>>& requests) {
  std::map<int, Bytes> areas;
  for (const auto& req : requests)
    for (const Tag& t : req) {
      if (t.id != 0x82) continue;
      for (const Tag& blk : t.kids) {
        EXPECT_EQ(0xA0u, blk.id);
        const Tag* dst = blk.Find(0x21);
        const Tag* dat = blk.Find(0x22);
        EXPECT_TRUE(dst && dat);
        if (!dst || !dat) continue;
        EXPECT_EQ(2u, dst->offset % 4) << "destination offset lies aligned";
        int area = U16(dst->data.data());
        uint32_t off = U32(dst->data.data() + 2), n = U32(dat->data.data());
        Bytes& b = areas[area];
        if (b.size() < off + n) b.resize(off + n);
        memcpy(b.data() + off, dat->data.data() + 4, n);
      }
    }
  return areas;
}

}  // namespace

TEST(AppBuilderTags, EncodingTable) {
  struct Case {
    Bytes got, want;
  } cases[] = {
      {DataTag(0x01, 0, {0x34, 0x12}), {0x01, 0x84, 0x80, 0x00, 0x34, 0x12, 0x00, 0x00}},
      {DataTag(0xFF7F, 2, {0x05, 0x05}), {0xFF, 0xFE, 0x03, 0x82, 0x80, 0x00, 0x05, 0x05}},
      {Container(0x81, {}), {0x81, 0x01, 0x80, 0x00}},
      {DataTag(0xD31, 0, {1, 2, 3, 4}), {0xB1, 0x1A, 0x84, 0x00, 1, 2, 3, 4}},
      {DataTag(0x10, 2, {}), {0x10, 0x02, 0x00, 0x00}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, c.got);
  // A length of 200 needs two bytes, stretched to keep the remainder.
  Bytes big = DataTag(0x22, 0, Bytes(200, 7));
  EXPECT_EQ(204u, big.size());
  ExpectSame(OwnRead(big), FwRead(big));
}

TEST(AppBuilderTags, Crc32IsTheStandardOne) {
  Bytes b{'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(0xCBF43926u, Crc32(b));
  EXPECT_EQ(0u, Crc32({}));
}

TEST(AppBuilderRequests, CreateAndLoginAsTheProgrammingSystemSendsThem) {
  Bytes create = Frame(kGroupApp, kSrvCreate, 0x77, CreateContent("Counter"));
  ASSERT_GE(create.size(), 20u);
  EXPECT_EQ(kProtocolId, U16(create.data()));
  EXPECT_EQ(16, U16(create.data() + 2));
  EXPECT_EQ(2, U16(create.data() + 4));
  EXPECT_EQ(3, U16(create.data() + 6));
  EXPECT_EQ(0x77u, U32(create.data() + 8));
  EXPECT_EQ(create.size() - 20, U32(create.data() + 12));
  std::vector<Tag> t = Read(Bytes(create.begin() + 20, create.end()));
  ASSERT_EQ(2u, t.size());
  EXPECT_EQ(0x81u, t[0].id);
  ASSERT_NE(nullptr, t[0].Find(0x10));
  EXPECT_EQ("Counter", Str(*t[0].Find(0x10)));
  EXPECT_EQ(2u, t[0].Find(0x10)->offset % 4);
  EXPECT_EQ(0x11u, t[1].id);
  EXPECT_TRUE(t[1].data.empty());

  std::vector<Tag> login = Read(LoginContent("Counter"));
  ASSERT_EQ(1u, login.size());
  EXPECT_EQ(1u, login[0].id);
  EXPECT_EQ("Counter", Str(login[0]));
}

TEST(AppBuilderRequests, DownloadCarriesTheImage) {
  const Image& img = apptest::Example("counter");
  std::vector<Bytes> dl = DownloadContents(img, 0x1234);
  ASSERT_EQ(1u, dl.size());
  std::vector<Tag> t = Read(dl[0]);
  ASSERT_GE(t.size(), 5u);
  // Tag 0 first: the application session of the login and both GUIDs.
  EXPECT_EQ(0u, t[0].id);
  ASSERT_EQ(40u, t[0].data.size());
  EXPECT_EQ(0x1234u, U32(t[0].data.data()));
  EXPECT_EQ(0, memcmp(t[0].data.data() + 8, img.codeGuid.b, 16));
  EXPECT_EQ(0, memcmp(t[0].data.data() + 24, img.dataGuid.b, 16));
  EXPECT_EQ("6a3f0c1e-5b2d-4e8f-9a71-0c4d2e6f8b13", GuidText(img.codeGuid));
  // The area list.
  EXPECT_EQ(1u, t[1].id);
  ASSERT_EQ(44u + 8 * img.areas.size(), t[1].data.size());
  EXPECT_EQ(img.areas.size(), U16(t[1].data.data()));
  for (size_t i = 0; i < img.areas.size(); i++) {
    const uint8_t* e = t[1].data.data() + 44 + 8 * i;
    EXPECT_EQ(img.areas[i].size, U32(e));
    EXPECT_EQ(img.areas[i].index, U16(e + 4));
    EXPECT_EQ(img.areas[i].type, U16(e + 6));
    EXPECT_LE(img.areas[i].bytes.size(), img.areas[i].size);
  }
  // The code blocks rebuild every area exactly.
  std::map<int, Bytes> code = CodeOf({t});
  for (const Area& a : img.areas) EXPECT_EQ(a.bytes, code[a.index]) << "area " << a.index;
  // Externals by name, each with its location at remainder 2.
  const Tag* ext = nullptr;
  const Tag* fin = nullptr;
  const Tag* props = nullptr;
  for (const Tag& x : t) {
    if (x.id == 0x85) ext = &x;
    if (x.id == 0x86) fin = &x;
    if (x.id == 0x88) props = &x;
  }
  ASSERT_TRUE(ext && fin && props);
  std::vector<std::string> names;
  for (const Tag& r : ext->kids) {
    ASSERT_EQ(0x80u, r.id);
    ASSERT_NE(nullptr, r.Find(1));
    EXPECT_EQ(18u, r.Find(1)->data.size()) << "location 18 bytes, ending aligned";
    EXPECT_EQ(2u, r.Find(1)->offset % 4);
    names.push_back(Str(*r.Find(2)));
  }
  EXPECT_EQ((std::vector<std::string>{"__sys__setup__tasks", "__sys__rts__cycle__2", "iecvaraccregisterinstance3",
                                      "iecvaraccunregisterinstance", "systimegetms"}),
            names);
  std::vector<std::string> fns;
  for (size_t i = 0; i < props->kids.size(); i++) {
    const Tag& s = props->kids[i];
    if (s.id != 2) continue;
    fns.push_back(Str(s));
    // Each name follows the location of the cell holding its function.
    ASSERT_GT(i, 0u);
    const Tag& loc = props->kids[i - 1];
    ASSERT_EQ(1u, loc.id);
    std::string kind = fns.back() == "GetBooleanProperty" ? "bool"
                       : fns.back() == "GetTextProperty"  ? "text"
                       : fns.back() == "GetNumberProperty" ? "number"
                                                           : "version";
    const Ref& cell = img.symbols.at("talo4_cell_prop_" + kind);
    EXPECT_EQ(cell.area, U16(loc.data.data()));
    EXPECT_EQ(cell.offset, U32(loc.data.data() + 2));
  }
  EXPECT_EQ((std::vector<std::string>{"GetBooleanProperty", "GetTextProperty", "GetNumberProperty",
                                      "GetVersionProperty"}),
            fns);
  // The finish: relocation first, the cells, the link table.
  ASSERT_FALSE(fin->kids.empty());
  EXPECT_EQ(0x62u, fin->kids[0].id);
  EXPECT_EQ(2u, fin->kids[0].offset % 4);
  EXPECT_EQ(img.relocate.offset, U32(fin->kids[0].data.data() + 2));
  int links = 0;
  for (const Tag& s : fin->kids)
    if (s.id == 0x68) {
      EXPECT_EQ(img.areas[static_cast<size_t>(links)].link, U32(s.data.data()));
      EXPECT_EQ(static_cast<uint32_t>(img.areas[static_cast<size_t>(links)].index), U32(s.data.data() + 4));
      links++;
    }
  EXPECT_EQ(static_cast<int>(img.areas.size()), links);
  for (uint32_t id : {0x61u, 0x64u, 0x65u, 0x63u}) EXPECT_NE(nullptr, fin->Find(id)) << id;
}

TEST(AppBuilderRequests, LargeDownloadIsSplitAndEachRequestBeginsWithTag0) {
  const Image& img = apptest::Example("counter");
  std::vector<Bytes> dl = DownloadContents(img, 9, 1200);
  ASSERT_GE(dl.size(), 3u);
  std::vector<std::vector<Tag>> reqs;
  for (size_t i = 0; i < dl.size(); i++) {
    reqs.push_back(Read(dl[i]));
    ASSERT_FALSE(reqs.back().empty());
    EXPECT_EQ(0u, reqs.back()[0].id);
    EXPECT_EQ(9u, U32(reqs.back()[0].data.data()));
    bool finish = reqs.back().back().id == 0x86;
    EXPECT_EQ(i + 1 == dl.size(), finish) << "only the last request finishes";
    EXPECT_LE(dl[i].size(), 1200u + 700u);
  }
  std::map<int, Bytes> code = CodeOf(reqs);
  for (const Area& a : img.areas) EXPECT_EQ(a.bytes, code[a.index]);
}

TEST(AppBuilderBootProject, HeaderRecordsAndCrcFile) {
  const Image& img = apptest::Example("counter");
  BootOptions opt;
  opt.session = 0x5A5A0001;
  Bytes app = BootProject(img, opt);
  Tag header;
  std::vector<Record> recs;
  size_t headerLen = 0;
  ASSERT_TRUE(SplitBootProject(app, &header, &recs, &headerLen));
  ExpectSame({header}, FwRead(Bytes(app.begin(), app.begin() + static_cast<long>(headerLen))));
  EXPECT_EQ(0x81u, header.id);
  ASSERT_EQ(4u, header.kids.size());
  EXPECT_EQ(0x70u, header.kids[0].id);
  EXPECT_EQ("Counter", Str(header.kids[0]));
  EXPECT_EQ(0x71u, header.kids[1].id);
  ASSERT_EQ(32u, header.kids[1].data.size());
  EXPECT_EQ(0, memcmp(header.kids[1].data.data(), img.codeGuid.b, 16));
  EXPECT_EQ(0x74u, header.kids[2].id);
  EXPECT_EQ(0x5A5A0001u, U32(header.kids[2].data.data()));
  EXPECT_EQ(0x75u, header.kids[3].id);
  EXPECT_EQ(0x10030082u, U32(header.kids[3].data.data()));
  for (const Tag& k : header.kids) EXPECT_EQ(0u, k.offset % 4);

  ASSERT_EQ(2u, recs.size());
  EXPECT_EQ(kSrvCreate, recs[0].service);
  EXPECT_EQ(0u, recs[0].session);
  EXPECT_EQ("Counter", Str(*Read(recs[0].content)[0].Find(0x10)));
  EXPECT_EQ(kSrvDownload, recs[1].service);
  std::vector<Tag> dl = Read(recs[1].content);
  EXPECT_EQ(0x5A5A0001u, U32(dl[0].data.data())) << "tag 0 carries the session of the header";

  // .crc: one tag 0xD31 at offset 0: the CRC of the whole .app, the name, fill.
  Bytes crc = CrcFile(app, img.name);
  std::vector<Tag> c = Read(crc);
  ASSERT_EQ(1u, c.size());
  EXPECT_EQ(0xD31u, c[0].id);
  EXPECT_EQ(0u, c[0].offset % 4);
  EXPECT_EQ(Crc32(app), U32(c[0].data.data()));
  EXPECT_EQ("Counter", std::string(reinterpret_cast<const char*>(c[0].data.data() + 4)));
  EXPECT_EQ(0u, crc.size() % 4);

  // Another target id is an option.
  opt.targetId = 0x10030099;
  Tag h2;
  std::vector<Record> r2;
  ASSERT_TRUE(SplitBootProject(BootProject(img, opt), &h2, &r2));
  EXPECT_EQ(0x10030099u, U32(h2.kids[3].data.data()));
}

TEST(AppBuilderBootProject, SettingsLinesRegisterIt) {
  struct Case {
    const char* in;
    bool start;
    const char* want;
  } cases[] = {
      {"", true, "[CmpApp]\nApplication.1=Counter\nCounter.Start=1\n"},
      {"[CmpApp]\nApplication.1=Other\n\n[CmpIecTask]\nX=1\n", false,
       "[CmpApp]\nApplication.1=Other\nApplication.2=Counter\n\n[CmpIecTask]\nX=1\n"},
      {"[cmpapp]\nApplication.3=counter\nCounter.Start=0\n", true, "[cmpapp]\nApplication.3=counter\nCounter.Start=1\n"},
      {"[Other]\nA=1\n", false, "[Other]\nA=1\n[CmpApp]\nApplication.1=Counter\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, RegisterBootProject(c.in, "Counter", c.start)) << c.in;
}

TEST(AppBuilderBootProject, DumpListsHeaderRecordsAndExternals) {
  Bytes app = BootProject(apptest::Example("counter"), {});
  std::string text = DumpBootProject(app);
  for (const char* want : {"name Counter", "target id 0x10030082", "record 0: group 2 service 3",
                           "record 1: group 2 service 5", "external systimegetms", "external __sys__setup__tasks",
                           "property function GetVersionProperty", "finish 0x62"})
    EXPECT_NE(std::string::npos, text.find(want)) << want << "\n" << text;
  // A cut file says where it broke instead of reading past the end.
  Bytes cut(app.begin(), app.begin() + static_cast<long>(app.size() / 2));
  EXPECT_NE(std::string::npos, DumpBootProject(cut).find("broken")) << DumpBootProject(cut);
  EXPECT_NE(std::string::npos, DumpBootProject({1, 2, 3}).find("not a boot project"));
}

TEST(AppBuilderDesc, FaultsNameTheLine) {
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"area 0 code\n", "application name"},
      {"application A\narea 12 code\n", "line 2"},
      {"application A\ntask T kind=cyclic\n", "task without body"},
      {"application A\ntask T kind=event body=b\n", "event function"},
      {"application A\nsymbol X x NOSUCHTYPE\n", "line 2"},
      {"application A\nproperty version Version 3.4\n", "a.b.c.d"},
      {"application A\nfrobnicate\n", "unknown statement"},
      {"application A\narea 0 data\n", "no code area"},
      {"application A\nchannel T C 1 v 8\n", "unknown task"},
      {"application A\nconnector M 0x8001 parent=Nope\n", "unknown parent"},
      {"application A\nconnector M 32 flags=on\n", "connector flags"},
      {"application A\nproperty text Title \"open\n", "unterminated"},
  };
  for (const Case& c : cases) {
    AppDesc d;
    std::string err;
    EXPECT_FALSE(ParseDesc(c.text, "/tmp", &d, &err)) << c.text;
    EXPECT_NE(std::string::npos, err.find(c.want)) << c.text << " -> " << err;
  }
  AppDesc d;
  std::string err;
  ASSERT_TRUE(ParseDesc("application A # comment\nsource x.c\n", "/src", &d, &err)) << err;
  EXPECT_EQ("/src/x.c", d.sources[0]);
  ASSERT_EQ(2u, d.areas.size());
  EXPECT_EQ(kAreaCode, d.areas[0].type);
}

TEST(AppBuilderBuild, CompilerFaultsComeBackAsMessages) {
  apptest::TempDir tmp;
  const std::string& dir = tmp.path;
  std::ofstream(dir + "/bad.c") << "void f(void) { this is not C; }\n";
  AppDesc d;
  std::string err;
  ASSERT_TRUE(ParseDesc("application Bad\nsource bad.c\n", dir, &d, &err));
  Image img;
  EXPECT_FALSE(Build(d, {}, &img, &err));
  EXPECT_NE(std::string::npos, err.find("bad.c")) << err;
  // A variable the description names but no program defines.
  ASSERT_TRUE(ParseDesc("application Bad\nsymbol X missing_var UDINT\n", dir, &d, &err));
  EXPECT_FALSE(Build(d, {}, &img, &err));
  EXPECT_NE(std::string::npos, err.find("missing_var")) << err;
}

TEST(AppBuilderTool, BuildsBootProjectRegistersItAndDumpsIt) {
  apptest::TempDir tmp;
  const std::string& dir = tmp.path;
  std::ofstream(dir + "/talo4.cfg") << "[CmpApp]\n";
  std::string cmd = std::string(TALO4_APPBUILD_BIN) + " build " + ExamplePath("counter") + " --out " +
                    dir + " --settings " + dir + "/talo4.cfg --start > " + dir + "/out.txt 2>&1";
  ASSERT_EQ(0, system(cmd.c_str()));
  std::ifstream cfg(dir + "/talo4.cfg");
  std::stringstream ss;
  ss << cfg.rdbuf();
  EXPECT_EQ("[CmpApp]\nApplication.1=Counter\nCounter.Start=1\n", ss.str());
  std::ifstream f(dir + "/Counter.app", std::ios::binary);
  Bytes app((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::ifstream fc(dir + "/Counter.crc", std::ios::binary);
  Bytes crc((std::istreambuf_iterator<char>(fc)), std::istreambuf_iterator<char>());
  EXPECT_EQ(CrcFile(app, "Counter"), crc);
  cmd = std::string(TALO4_APPBUILD_BIN) + " bpdump " + dir + "/Counter.app > " + dir + "/dump.txt";
  ASSERT_EQ(0, system(cmd.c_str()));
  std::ifstream dump(dir + "/dump.txt");
  std::stringstream ds;
  ds << dump.rdbuf();
  EXPECT_NE(std::string::npos, ds.str().find("external systimegetms"));

  // The online requests as files, each behind its service header.
  cmd = std::string(TALO4_APPBUILD_BIN) + " requests " + ExamplePath("counter") + " --out " + dir +
        " --app-session 0x99 --max-bytes 2000 > /dev/null";
  ASSERT_EQ(0, system(cmd.c_str()));
  auto load = [&](const std::string& n) {
    std::ifstream in(dir + "/" + n, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  Bytes login = load("login.bin");
  ASSERT_GE(login.size(), 20u);
  EXPECT_EQ(kSrvLogin, U16(login.data() + 6));
  EXPECT_EQ(kSrvCreate, U16(load("create.bin").data() + 6));
  for (int i = 0; i < 3; i++) {
    Bytes dl = load("download-" + std::to_string(i) + ".bin");
    ASSERT_GE(dl.size(), 28u) << i;
    EXPECT_EQ(kSrvDownload, U16(dl.data() + 6));
    EXPECT_EQ(dl.size() - 20, U32(dl.data() + 12));
    EXPECT_EQ(0x99u, U32(dl.data() + 24)) << "tag 0 holds the application session";
  }
  cmd = std::string(TALO4_APPBUILD_BIN) + " requests " + ExamplePath("counter") + " --out " + dir +
        " --online-change > /dev/null";
  ASSERT_EQ(0, system(cmd.c_str()));
  EXPECT_EQ(kSrvOnlineChange, U16(load("onlinechange-0.bin").data() + 6));
}

// An online change to a build whose data area is kept: only the renewed
// areas go, the relocation is told to leave the kept ones, and the finish
// brings the copy function in place of the last function and the version.
TEST(AppBuilderRequests, OnlineChangeLeavesTheKeptAreas) {
  AppDesc desc = apptest::ExampleDesc("counter");
  for (AreaDesc& a : desc.areas)
    if (a.index == 0) a.index = 2;
    else a.type |= kAreaKeep;
  Image img;
  std::string err;
  ASSERT_TRUE(Build(desc, {}, &img, &err)) << err;
  std::vector<std::vector<Tag>> reqs;
  for (const Bytes& c : OnlineChangeContents(img, 7, 1500)) {
    reqs.emplace_back();
    ASSERT_TRUE(apptest::ReadTags(c.data(), c.size(), &reqs.back()));
  }
  ASSERT_GE(reqs.size(), 2u);
  std::map<int, Bytes> code = CodeOf(reqs);
  ASSERT_EQ(1u, code.size()) << "the kept data area is not sent";
  ASSERT_EQ(1u, code.count(2));
  const uint8_t* table = code[2].data() + img.relocTable.offset;
  EXPECT_EQ(1u, U32(table + 48)) << "online-change mode";
  EXPECT_GT(U32(table + 52), 0u) << "the kept data's pointers into the code are patches";
  const Tag* fin = nullptr;
  for (const Tag& t : reqs.back())
    if (t.id == 0x86) fin = &t;
  ASSERT_NE(nullptr, fin);
  ASSERT_NE(nullptr, fin->Find(0x60));
  EXPECT_EQ(img.onlineChangeCopy->offset, U32(fin->Find(0x60)->data.data() + 2));
  EXPECT_EQ(nullptr, fin->Find(0x64)) << "the tasks are not set up again";
  EXPECT_EQ(nullptr, fin->Find(0x63));
  // The same build downloaded: everything goes, in download mode.
  std::vector<std::vector<Tag>> dl(1);
  ASSERT_TRUE(apptest::ReadTags(DownloadContents(img, 7)[0].data(), DownloadContents(img, 7)[0].size(), &dl[0]));
  std::map<int, Bytes> all = CodeOf(dl);
  EXPECT_EQ(2u, all.size());
  EXPECT_EQ(0u, U32(all[2].data() + img.relocTable.offset + 48));
}

// The login reply as the firmware's writer builds it.
TEST(AppBuilderRequests, LoginReplyGivesTheApplicationSession) {
  auto reply = [](uint32_t tag, const Bytes& body) {
    std::vector<RTS_UI8> buf(256);   // the heap lies in low memory, as writer buffers must
    BINTAGWRITER w;
    EXPECT_EQ(ERR_OK, BTagWriterInit(&w, buf.data(), static_cast<RTS_UI32>(buf.size())));
    EXPECT_EQ(ERR_OK, BTagWriterStartTag(&w, 0x81, BTAG_ALIGN(4, 0), 0));
    EXPECT_EQ(ERR_OK, BTagWriterStartTag(&w, tag, BTAG_ALIGN(4, 2), 0));
    EXPECT_EQ(ERR_OK, BTagWriterAppendBlob(&w, body.data(), static_cast<RTS_UI32>(body.size())));
    EXPECT_EQ(ERR_OK, BTagWriterAppendFillBytes(&w, 0, BTAG_ALIGN(4, 0)));
    EXPECT_EQ(ERR_OK, BTagWriterEndTag(&w, tag));
    EXPECT_EQ(ERR_OK, BTagWriterEndTag(&w, 0x81));
    RTS_UI8* p = nullptr;
    RTS_UI32 n = 0;
    EXPECT_EQ(ERR_OK, BTagWriterFinish(&w, &p, &n));
    return Bytes(p, p + n);
  };
  Bytes ok;
  PutU16(ok, 0);
  PutU32(ok, 0xC0FFEE);
  ok.resize(ok.size() + 32, 0xAB);
  uint16_t result = 99;
  uint32_t session = 0;
  ASSERT_TRUE(LoginReply(reply(0x10, ok), &result, &session));
  EXPECT_EQ(0, result);
  EXPECT_EQ(0xC0FFEEu, session);
  Bytes refused;
  PutU16(refused, 0x0500);
  session = 0;
  ASSERT_TRUE(LoginReply(reply(0x10, refused), &result, &session));
  EXPECT_EQ(0x0500, result);
  EXPECT_EQ(0u, session);
  ASSERT_TRUE(LoginReply(reply(0xFF7F, {17, 0}), &result, &session));
  EXPECT_EQ(17, result);
  EXPECT_FALSE(LoginReply({}, &result, &session));
  EXPECT_FALSE(LoginReply(reply(0x10, {0, 0}), &result, &session)) << "result 0 without a session";
}
