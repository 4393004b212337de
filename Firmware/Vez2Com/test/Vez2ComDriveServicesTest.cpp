// The drive services through the handler, over the ATA driver and the
// simulated IDE channel with its sector image: the identity list, raw
// sectors at their place, the failure texts in their order, the
// key/value service and the raw drive's own rights object.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "Board.h"
#include "SimAtaController.h"
#include "Vez2ComTestBench.h"
#include "ataDrv.h"
#include "kernelHost.h"

using namespace vez2comtest;

namespace {

// Tag 15 carries a signed 32-bit value in the byte order of Le; a refused request quotes the same
// number back as "Found Tag:15".
inline Bytes I32(int32_t v) { return Tag(15, Le(v)); }
// The address that starts both a raw read and a raw write: controller and drive signed, so that -1
// can be sent, then cylinder, head, sector and sector count unsigned. A write appends its data as
// tag 3 behind these six values.
Bytes Raw(int32_t c, int32_t d, uint32_t cyl, uint32_t h, uint32_t s, uint32_t n) {
  return Cat({I32(c), I32(d), U32(cyl), U32(h), U32(s), U32(n)});
}
// One key/value record: key, value bytes, type name. The type name is sent apart from the bytes
// and nothing here matches the two, so a case can call two bytes an INT32.
Bytes Kv(const std::string& sKey, const Bytes& value, const std::string& sType) {
  return Tag(0x85, Cat({S(sKey), Tag(3, value), S(sType)}));
}
// The count goes out as given, not taken from the records, so that a request can announce more or
// fewer records than it holds.
Bytes KvList(int32_t lCount, const std::vector<Bytes>& records) {
  return Request({Tag(0x84, Cat({I32(lCount), Cat(records)}))});
}
// Going through c_str() ends the text at its first zero byte, so a terminator sent along does not
// show up in the compared strings.
std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()).c_str(); }

class Vez2ComDrives : public ::testing::Test {
 protected:
  // The order matters: the drive is fitted into the board's controller first, and the driver's
  // start, which looks for drives, comes after it. The kernel has to run by then, since the start
  // is done inside a task.
  void SetUp() override {
    // The process id keeps test processes running side by side off each other's files. Tests
    // within one process share the path, which is why TearDown removes the files.
    m_nvram = ::testing::TempDir() + "vez2com-ata-" + std::to_string(getpid());
    m_board = Board::create(*boardVariant(0), m_nvram.c_str());
    ASSERT_NE(m_board, nullptr);
    std::string err;
    // Controller 0, drive 0 with 64 cylinders, 16 heads and 63 sectors per track. The image is
    // then found under the given path with "00" appended, the name Image() and TearDown use.
    ASSERT_TRUE(m_board->chip<SimAtaController>("ATA0")->fit({{0, 0, 64, 16, 63, "SIMCARD0001"}}, m_nvram + ".ata",
                                                             &err));
    // The kernel outlives the single test, so only the first SetUp of the process starts it.
    if (!host::kernelStarted()) host::kernelStart(host::ClockMode::Virtual);
    host::runInTaskFn([] { ataDrvInit(); });
    g_ulSimAtaFailCount = 0;
  }
  void TearDown() override {
    // The counter is a global of the process; a count left over would fail a command of the next
    // test.
    g_ulSimAtaFailCount = 0;
    // The board goes before its files, so that nothing of it still holds or writes them while they
    // are removed.
    m_board.reset();
    for (const char* s : {"", ".cmos", ".dataflash", ".ata00"}) std::remove((m_nvram + s).c_str());
  }
  // Folds a reply into one comparable string: "not served", "E", the code and the description for
  // an error envelope (0x82), or "ok" for anything else. The default capacity of 4096 bytes is
  // what the cases with too many sectors run into.
  std::string Outcome(uint16_t usId, const Bytes& request, uint32_t ulCapacity = 4096) {
    Reply r = m_bench.Handle(usId, request, ulCapacity);
    if (!r.bServed) return "not served";
    if (r.Envelope() == 0x82) return "E" + std::to_string(r.Error().lCode) + " " + r.Error().sDescription;
    return "ok";
  }
  // Reads the image file directly, past driver and handler, so a write is checked independently of
  // the read service. Bytes the file does not supply stay zero.
  Bytes Image(long lOffset, size_t n) {
    std::ifstream f(m_nvram + ".ata00", std::ios::binary);
    Bytes b(n);
    f.seekg(lOffset);
    f.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(n));
    return b;
  }
  // The records of a reply's one list: "key=type:hex bytes" each.
  std::vector<std::string> Records(const Reply& r) {
    std::vector<std::string> v;
    const std::vector<RTag> values = r.Values();
    EXPECT_EQ(values.size(), 1u);
    // EXPECT does not end the function, so a reply of another shape returns a marker text that
    // matches no expected list.
    if (values.size() != 1 || values[0].ulId != 0x84) return {"no list"};
    const std::vector<RTag>& t = values[0].tags;
    EXPECT_FALSE(t.empty());
    // Element 0 is the count; the records start at 1. Each holds key, value and type in this
    // order, while the string built from it puts the type before the value.
    for (size_t i = 1; i < t.size(); ++i) {
      EXPECT_EQ(t[i].ulId, 0x85u);
      if (t[i].tags.size() != 3) return {"bad record"};
      std::string s = Text(t[i].tags[0].content) + "=" + Text(t[i].tags[2].content) + ":";
      for (uint8_t b : t[i].tags[1].content) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X", b);
        s += hex;
      }
      v.push_back(s);
    }
    // The announced count has to equal the number of records that really followed.
    EXPECT_EQ(t[0].content, Le<int32_t>(static_cast<int32_t>(v.size())));
    return v;
  }
  // The unsigned char matters: a plain char above 0x7F could be sign-extended and print as more
  // than two digits.
  static std::string Hex(const std::string& s) {
    std::string h;
    for (unsigned char c : s) {
      char x[4];
      std::snprintf(x, sizeof x, "%02X", c);
      h += x;
    }
    return h;
  }
  // The numbers are little-endian: 63 sectors are 3F000000, 512 bytes are 00020000. The serial is
  // expected at its full 20 characters, padded by the caller, with a zero byte behind it.
  std::vector<std::string> Identity(const std::string& sSerial) {
    return {"Sectors=UINT32:3F000000", "Heads=UINT32:10000000", "Cylinders=UINT32:40000000",
            "BytesSector=UINT32:00020000", "SerialNumber=STRING:" + Hex(sSerial) + "00"};
  }

  Bench m_bench;
  std::string m_nvram;
  std::unique_ptr<Board> m_board;
};

TEST_F(Vez2ComDrives, DriveInfoListsTheIdentityOfTheDrive) {
  EXPECT_EQ(Records(m_bench.Handle(23, Request({I32(0), I32(0)}))), Identity("SIMCARD0001" + std::string(9, ' ')));
  // The serial's words hold their characters the other way round.
  std::memcpy(ataCtrl[0].drive[0].param.serial, "BADC                ", 20);
  // Each pair of characters is swapped, BA to AB and DC to CD. The new text shows up without
  // another driver start, so the answer comes from the driver's parameter block at the time of the
  // call.
  EXPECT_EQ(Records(m_bench.Handle(23, Request({I32(0), I32(0)}))), Identity("ABCD" + std::string(16, ' ')));
}

TEST_F(Vez2ComDrives, RefusalsNameTheirCauseInOrder) {
  const Bytes w1000 = Tag(3, Bytes(1000, 0x5A));
  // Each row breaks one rule or several, and the expected text shows which check comes first. Both
  // lower bounds precede the upper ones: controller 2 with drive -1 complains about the drive.
  // Then follow the missing drive and the geometry, where sectors count from 1 and cylinder 63,
  // head 15, sector 63 is the last one, so two sectors from there run over the end. 0x800000
  // sectors are 4294967296 bytes, a size that would be 0 in 32 bits.
  struct Case {
    uint16_t usId;
    Bytes request;
    std::string sOutcome;
  } cases[] = {
      {23, Request({I32(-1), I32(0)}), "E-1 iIdeController4294967295\n"},
      {23, Request({I32(2), I32(0)}), "E-1 iIdeController >= ATA_MAX_CTRLS  !\nFound ctrl = 2 ATA_MAX_CTRLS = 2\n"},
      {23, Request({I32(2), I32(-1)}), "E-1 iDrive < 0  !\nFound drive = 4294967295\n"},
      {23, Request({I32(0), I32(2)}), "E-1 iDrive >= ATA_MAX_DRIVES  !\nFound drive = 2 ATA_MAX_DRIVES = 2\n"},
      {23, Request({I32(0), I32(1)}), "E-1 no drive at ctrl=0 drive=1\n"},
      {23, Request({I32(0), I32(0), I32(0)}), "E-1 ORIM:syntax error"},
      {23, Tag(0x85, Cat({I32(0), I32(0)})), "E-1 Envelope not found!!\n Found Tag:133"},
      {18, Request({Raw(-1, 0, 0, 0, 1, 1)}), "E-1 ctrl < 0  !\nFound ctrl = 4294967295\n"},
      {18, Request({Raw(2, -1, 0, 0, 1, 1)}), "E-1 drive < 0  !\nFound drive = 4294967295\n"},
      {18, Request({Raw(2, 0, 0, 0, 1, 1)}), "E-1 ctrl >= ATA_MAX_CTRLS  !\nFound ctrl = 2 ATA_MAX_CTRLS = 2\n"},
      {19, Request({Raw(0, 2, 0, 0, 1, 1), Tag(3, Bytes(512))}),
       "E-1 drive >= ATA_MAX_DRIVES  !\nFound drive = 2 ATA_MAX_DRIVES = 2\n"},
      {18, Request({Raw(1, 0, 0, 0, 1, 1)}), "E-1 no drive at ctrl=1 drive=0\n"},
      {19, Request({Raw(0, 1, 0, 0, 1, 1), Tag(3, Bytes(512))}), "E-1 no drive at ctrl=0 drive=1\n"},
      {18, Request({Raw(0, 0, 0, 0, 0, 1)}), "E-1 wrong parameters for ataRawio\n"},
      {18, Request({Raw(0, 0, 64, 0, 1, 1)}), "E-1 wrong parameters for ataRawio\n"},
      {18, Request({Raw(0, 0, 63, 15, 63, 2)}), "E-1 wrong parameters for ataRawio\n"},
      {18, Request({Raw(0, 0, 0, 0, 1, 0)}), "E-1 wrong parameters for ataRawio\n"},
      {18, Request({Raw(0, 0, 0, 0, 1, 8)}), "E-1 nSecs=8 exceeds the reply buffer\n"},
      {18, Request({Raw(0, 0, 0, 0, 1, 0x800000)}), "E-1 nSecs=8388608 exceeds the reply buffer\n"},
      {19, Request({Raw(0, 0, 0, 0, 1, 2), w1000}),
       "E-1 pBuf->GetCount() != ulSizeWriteInByte  !\nFound pBuf->GetCount() = 1000 ulSizeWriteInByte = 1024\n"},
      {19, Request({Raw(0, 0, 0, 0, 1, 0x800000), w1000}),
       "E-1 pBuf->GetCount() != ulSizeWriteInByte  !\nFound pBuf->GetCount() = 1000 ulSizeWriteInByte = 4294967296\n"},
      {19, Request({Raw(0, 0, 0, 0, 1, 1)}), "E-1 ORIM:Syntax error"},
      {19, Request({Raw(0, 0, 0, 0, 1, 1), Tag(3, Bytes(512)), I32(0)}), "E-1 ORIM:syntax error"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Outcome(c.usId, c.request), c.sOutcome) << c.usId << " " << c.sOutcome;
  }
  // Nothing reached the image.
  EXPECT_EQ(Image(0, 2 * 512), Bytes(2 * 512));
  // A failed command is the driver's failure, once.
  g_ulSimAtaFailCount = 1;
  // The driver's failure reaches the caller with the same text as a bad address. It uses up the
  // count of 1, so the identical request succeeds right after.
  EXPECT_EQ(Outcome(18, Request({Raw(0, 0, 0, 0, 1, 1)})), "E-1 wrong parameters for ataRawio\n");
  EXPECT_EQ(Outcome(18, Request({Raw(0, 0, 0, 0, 1, 1)})), "ok");
}

TEST_F(Vez2ComDrives, RawSectorsLandAtTheirPlaceAndReadBack) {
  Reply r = m_bench.Handle(18, Request({Raw(0, 0, 0, 0, 1, 1)}));
  // A read answers with two values, a status byte under tag 13 and the data; a write answers with
  // the status alone.
  ASSERT_EQ(r.Values().size(), 2u);
  EXPECT_EQ(r.Values()[0].ulId, 13u);
  EXPECT_EQ(r.Values()[0].content, Bytes{0x00});
  EXPECT_EQ(r.Values()[1].content, Bytes(512));
  Bytes data(512);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 3 + 1);
  r = m_bench.Handle(19, Request({Raw(0, 0, 1, 2, 3, 1), Tag(3, data)}));
  ASSERT_EQ(r.Values().size(), 1u);
  EXPECT_EQ(r.Values()[0].content, Bytes{0x00});
  // The offset of cylinder 1, head 2, sector 3: (1 * 16 + 2) * 63 + (3 - 1) = 1136 sectors, times
  // 512 is 581632. The sectors on both sides must still be zero.
  EXPECT_EQ(Image(581632, 512), data);
  EXPECT_EQ(Image(581632 - 512, 512), Bytes(512));
  EXPECT_EQ(Image(581632 + 512, 512), Bytes(512));
  r = m_bench.Handle(18, Request({Raw(0, 0, 1, 2, 3, 1)}));
  ASSERT_EQ(r.Values().size(), 2u);
  EXPECT_EQ(r.Values()[1].content, data);
  // A new board on the same NVRAM file finds the sector again.
  m_board.reset();
  m_board = Board::create(*boardVariant(0), m_nvram.c_str());
  ASSERT_NE(m_board, nullptr);
  std::string err;
  ASSERT_TRUE(m_board->chip<SimAtaController>("ATA0")->fit({{0, 0, 64, 16, 63, "SIMCARD0001"}}, m_nvram + ".ata",
                                                           &err));
  // The driver has to be started again to find the drive on the new board; the kernel is still
  // running from SetUp.
  host::runInTaskFn([] { ataDrvInit(); });
  r = m_bench.Handle(18, Request({Raw(0, 0, 1, 2, 3, 1)}));
  ASSERT_EQ(r.Values().size(), 2u);
  EXPECT_EQ(r.Values()[1].content, data);
}

TEST_F(Vez2ComDrives, GenericServiceAnswersGetAtaInformationOnly) {
  const Bytes name = Str("GetAtaInformation");
  Bytes nameZ = name;
  nameZ.push_back(0);
  const Bytes sv = Kv("ServiceName", name, "STRING"), c0 = Kv("Controller", Le<int32_t>(0), "INT32"),
              d0 = Kv("Drive", Le<int32_t>(0), "INT32");
  const std::vector<std::string> identity = Identity("SIMCARD0001" + std::string(9, ' '));
  // A row without the identity expects an empty list, not an error. Among the accepted ones, a
  // name that is only the beginning of the service's name is enough, a longer one is not, and of
  // two Drive records the later wins: 1, then 0, reads drive 0.
  struct Case {
    const char* what;
    std::vector<Bytes> records;
    bool bIdentity;
  } cases[] = {
      {"name, controller, drive", {sv, c0, d0}, true},
      {"any order", {d0, c0, sv}, true},
      {"name with its zero", {Kv("ServiceName", nameZ, "STRING"), c0, d0}, true},
      {"empty name", {Kv("ServiceName", {}, "STRING"), c0, d0}, true},
      {"beginning of the name", {Kv("ServiceName", Str("GetAta"), "STRING"), c0, d0}, true},
      {"a later index replaces", {sv, Kv("Drive", Le<int32_t>(1), "INT32"), c0, d0}, true},
      {"no drive", {sv, c0}, false},
      {"drive as UINT32", {sv, c0, Kv("Drive", Le<int32_t>(0), "UINT32")}, false},
      {"2-byte drive", {sv, c0, Kv("Drive", Le<int16_t>(0), "INT32")}, false},
      {"controller -1", {sv, Kv("Controller", Le<int32_t>(-1), "INT32"), d0}, false},
      {"controller 2", {sv, Kv("Controller", Le<int32_t>(2), "INT32"), d0}, false},
      {"slot without a drive", {sv, c0, Kv("Drive", Le<int32_t>(1), "INT32")}, false},
      {"name as UINT32", {Kv("ServiceName", name, "UINT32"), c0, d0}, false},
      {"longer name", {Kv("ServiceName", Str("GetAtaInformationX"), "STRING"), c0, d0}, false},
      {"key in other case", {sv, Kv("controller", Le<int32_t>(0), "INT32"), d0}, false},
      {"empty list", {}, false},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> got =
        Records(m_bench.Handle(21, KvList(static_cast<int32_t>(c.records.size()), c.records)));
    EXPECT_EQ(got, c.bIdentity ? identity : std::vector<std::string>{}) << c.what;
  }
  // Malformed lists, unlike unsuitable values, are errors: four records under a count of 3, three
  // under 4, a plain value in place of a record, a record in place of the list (133 is 0x85), and
  // a record with a fourth element.
  EXPECT_EQ(Outcome(21, KvList(3, {sv, c0, d0, d0})), "E-1 ORIM:syntax error");
  EXPECT_EQ(Outcome(21, KvList(4, {sv, c0, d0})), "E-1 ORIM:syntax error");
  EXPECT_EQ(Outcome(21, KvList(2, {sv, I32(0)})), "E-1 Complex tag expected, but not found!\n Found Tag:15");
  EXPECT_EQ(Outcome(21, Request({Tag(0x85, {})})), "E-1 List expected, but not found !\nFound Tag 133\n");
  EXPECT_EQ(Outcome(21, KvList(1, {Tag(0x85, Cat({S("Drive"), Tag(3, Le<int32_t>(0)), S("INT32"), I32(1)}))})),
            "E-1 ORIM:syntax error. Expected Endtag, but not found.");
}

TEST_F(Vez2ComDrives, RawAccessHasItsOwnRightsObject) {
  // The refusal code set here, 0x18, comes back as the error code 24.
  m_bench.m_users.m_mapRefused["Device.RawDrive"] = 0x18;
  EXPECT_EQ(Outcome(18, Request({Raw(0, 0, 0, 0, 1, 1)})), "E24 ORIM:access denied: Device.RawDrive\n");
  EXPECT_EQ(Outcome(23, Request({I32(0), I32(0)})), "ok");
  ASSERT_FALSE(m_bench.m_users.m_vChecks.empty());
  // The refused read was the first request of this bench, so the first recorded check is its own:
  // the view right on the raw drive's object.
  EXPECT_EQ(m_bench.m_users.m_vChecks.front(), "Device.RawDrive 7 " + std::to_string(USERDB_RIGHT_VIEW));
}

}  // namespace
