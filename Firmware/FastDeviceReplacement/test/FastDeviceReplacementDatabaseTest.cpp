// The firmware database off the bus: drive, coupler and safety controller
// file headers read from a test card, the newest file chosen per device
// of the configuration information, the errors of a family, and the
// drives' MAC addresses with a double of the ping command.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "FastDeviceReplacementBase.h"
#include "FastDeviceReplacementD1D2.h"
#include "FastDeviceReplacementD3D4.h"
#include "FastDeviceReplacementException.h"
#include "FastDeviceReplacementSlave.h"
#include "FastDeviceReplacementUtility.h"
#include "FdrTestSupport.h"
#include "GlobalDebug.h"
#include "Sercos3ConfigInfo.h"
#include "card.h"
#include "ipcomNet.h"
#include "kernelHostClocked.h"
#include "taskLib.h"

namespace {

using E = CL_FastDeviceReplacementException;
using U = CL_FastDeviceReplacementUtility;
using Family = CL_FastDeviceReplacementBase;
using Bytes = std::string;

const std::string kRoot = "ide0:\\QSYSTEM\\FirmwareDatabase";

// A drive file: the header size in words, the header (made even with a
// line feed), an image.
Bytes DriveFile(std::string strHeader) {
  if (strHeader.size() % 2) strHeader += '\n';
  const size_t n = strHeader.size() / 2;
  return Bytes{static_cast<char>(n & 0xFF), static_cast<char>(n >> 8)} + strHeader + Bytes("\x7f\x00\x01image", 8);
}
// A coupler or safety controller file: the XML, a NUL, an image.
Bytes XmlFile(const std::string& strXml) { return strXml + Bytes("\0\x7f image", 8); }

const char* const kSoundDrive = "Version: 144CE0\r\nDevType: TVR48/\r\nDescription: Drive Firmware\r\n";

// The five families as the manager makes them.
struct FamilyRow {
  const char* pcDir;
  bool bDrive;
  const std::string* pDevType;
  std::vector<std::string> vecIds;
};
const FamilyRow kFamilies[] = {
    {"D1",
     true,
     &strDEV_TYPE_IN_FW_FILE_TVR48,
     {strVENDOR_DEVICE_ID_TESSAL_48_DRIVE, strVENDOR_DEVICE_ID_TESSAL_POWER_SUPPLY}},
    {"D2", true, &strDEV_TYPE_IN_FW_FILE_KMR48, {strVENDOR_DEVICE_ID_INTEGRATED_TESSAL_48_DRIVE}},
    {"D3", false, &strDEV_TYPE_IN_FW_FILE_RQ8KV47, {strVENDOR_DEVICE_ID_RQ8KV47}},
    {"D4", false, &strDEV_TYPE_IN_FW_FILE_WTQ100, {strVENDOR_DEVICE_ID_WTQ100}},
    {"D5", false, &strDEV_TYPE_IN_FW_FILE_WTQ200, {strVENDOR_DEVICE_ID_WTQ200}},
};

std::unique_ptr<Family> MakeFamily(const FamilyRow& r, tSercos3ConfigInfo* p) {
  std::vector<std::string> ids = r.vecIds;
  const std::string strPath = kRoot + "/" + r.pcDir;
  if (r.bDrive)
    return std::make_unique<CL_FastDeviceReplacementD1D2>(strPath, *r.pDevType, strD1D2_FILE_SUFFIX, ids, p);
  return std::make_unique<CL_FastDeviceReplacementD3D4>(strPath, *r.pDevType, strD3D4_FILE_SUFFIX, ids, p);
}
const FamilyRow& Row(const char* pcDir) {
  for (const FamilyRow& r : kFamilies)
    if (std::string(r.pcDir) == pcDir) return r;
  abort();
}

// One device of the configuration information.
struct Device {
  const char* pcId;
  const char* pcFirmware;
  const char* pcIp;
  uint16_t uwVendor = 1;
  int32_t lWorkingState = 1;
  const char* pcMac = "02:1a:2b:3c:4d:5e";
};

// The ping command: answers from the nth request on (0: never).
int s_lAnswerAt = 1;
std::vector<std::string> s_vecPinged;
int PingDouble(int argc, char** argv) {
  if (argc == 3) s_vecPinged.push_back(argv[2]);
  return s_lAnswerAt != 0 && static_cast<int>(s_vecPinged.size()) >= s_lAnswerAt ? 0 : -1;
}

class FdrDatabase : public diagtest::DiagFixture {
 protected:
  void SetUp() override {
    DiagFixture::SetUp();
    char tmpl[] = "/tmp/fdrdbXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_strCard = tmpl;
    ASSERT_TRUE(host::cardSetRoot(m_strCard.c_str()));
    m_pSci = std::make_unique<tSercos3ConfigInfo>();
    InTask([&] { m_pController = std::make_unique<fdrtest::Controller>(); });
    s_lAnswerAt = 1;
    s_vecPinged.clear();
    U::s_pfnPingCommand = PingDouble;
  }
  void TearDown() override {
    U::s_pfnPingCommand = ipnet_cmd_ping;
    U::s_pfnTftpPut = iptftp_client_put;
    InTask([&] { m_pController.reset(); });
    DiagFixture::TearDown();
    std::system(("rm -rf '" + m_strCard + "'").c_str());
  }

  // A file of the database, D1/x.dat for instance.
  void Put(const std::string& strRel, const Bytes& b) {
    const std::string strPath = m_strCard + "/QSYSTEM/FirmwareDatabase/" + strRel;
    std::system(("mkdir -p '" + strPath.substr(0, strPath.rfind('/')) + "'").c_str());
    std::ofstream(strPath, std::ios::binary).write(b.data(), static_cast<std::streamsize>(b.size()));
  }
  void SetDevices(const std::vector<Device>& v) {
    *m_pSci = tSercos3ConfigInfo{};
    m_pSci->NumOfEntries = static_cast<uint16_t>(v.size());
    for (size_t i = 0; i < v.size(); i++) {
      tSercos3ConfigInfoEntry& e = m_pSci->aSCIEntry[i];
      e.stLogicalAddress = S_LogicalAddress{0x8097, static_cast<uint32_t>(i + 1), 0};
      e.VendorCode = v[i].uwVendor;
      e.WorkingState = v[i].lWorkingState;
      snprintf(e.VendorDeviceId, sizeof e.VendorDeviceId, "%s", v[i].pcId);
      snprintf(e.FW_Version, sizeof e.FW_Version, "%s", v[i].pcFirmware);
      snprintf(e.IPAddress, sizeof e.IPAddress, "%s", v[i].pcIp);
      snprintf(e.MACAddress, sizeof e.MACAddress, "%s", v[i].pcMac);
    }
  }

  // A family's phase-2 work: its result and its slaves as "ip mac
  // address file version"; the slaves, which outlive their family, are
  // deleted after it.
  struct Outcome {
    bool bResult = false;
    std::vector<std::string> vecSlaves;
    bool operator==(const Outcome&) const = default;
  };
  Outcome Phase2(const char* pcDir) {
    Outcome o;
    InTask([&] {
      std::unique_ptr<Family> p = MakeFamily(Row(pcDir), m_pSci.get());
      o.bResult = p->OnPhase2();
      const std::vector<CL_FastDeviceReplacementSlave*> v = p->GetSlaves();
      for (CL_FastDeviceReplacementSlave* s : v)
        o.vecSlaves.push_back(s->GetIPAddress() + " " + s->GetMACAddress() + " " +
                              diagtest::adr(s->GetLogicalAddress()) + " " + s->GetFirmwareFile()->GetFileName() + " " +
                              std::to_string(s->GetFirmwareFile()->GetVersion()));
      p.reset();
      for (CL_FastDeviceReplacementSlave* s : v) delete s;
    });
    return o;
  }

  std::string m_strCard;
  std::unique_ptr<tSercos3ConfigInfo> m_pSci;
  std::unique_ptr<fdrtest::Controller> m_pController;
};

// --- drive files -----------------------------------------------------------------------

// Which of the families takes a file as a candidate: the newest file for a
// device whose version text reads as none.
std::string ChosenIn(const std::string& strName) {
  std::string str;
  for (const FamilyRow& r : kFamilies) {
    std::unique_ptr<Family> p = MakeFamily(r, nullptr);
    p->readDatabase();
    CL_FastDeviceReplacementBaseFile* pFile = p->getNewestFirmwareFile("abc");
    if (pFile != nullptr && pFile->GetFileName() == strName) str += r.pcDir;
  }
  return str;
}

TEST_F(FdrDatabase, ADriveHeaderGivesVersionTypeAndDescriptionAndItsFamily) {
  const struct {
    const char* pcWhat;
    Bytes bFile;
    uint32_t ulVersion;
    const char* pcDevType;
    const char* pcDescription;
    const char* pcChosenIn;
  } aCases[] = {
      {"sound", DriveFile(kSoundDrive), 1330400, "TVR48/", "Drive Firmware", "D1"},
      {"0x", DriveFile("Version: 0x144CE0\r\nDevType: TVR48/\r\nDescription: Drive Firmware\r\n"), 1330400, "TVR48/",
       "Drive Firmware", "D1"},
      {"no blank", DriveFile("Version:144CE0\r\nDevType: TVR48/\r\nDescription: Drive Firmware\r\n"), 0x44CE0, "TVR48/",
       "Drive Firmware", "D1"},
      {"key case", DriveFile("version: 144CE0\r\nDevType: TVR48/\r\nDescription: Drive Firmware\r\n"), 0, "TVR48/",
       "Drive Firmware", ""},
      {"trailing blank", DriveFile("Version: 144CE0\r\nDevType: TVR48/\r\nDescription: Drive Firmware \r\n"), 1330400,
       "TVR48/", "Drive Firmware ", ""},
      {"LF only, D2", DriveFile("Version: 144CE4\nDevType: KMR48/\nDescription: Drive Firmware"), 0x144CE4, "KMR48/",
       "Drive Firmware", "D2"},
      {"last of a key", DriveFile("Version: 1\nDevType: TVR48/\nVersion: 144CE0\nDescription: Drive Firmware\n"),
       1330400, "TVR48/", "Drive Firmware", "D1"},
      {"NULs end key and type",
       DriveFile(Bytes("Version\0x: 144CE0\r\nDevType: TVR48/\0junk\r\nDescription: Drive Firmware\r\n", 70)), 1330400,
       "TVR48/", "Drive Firmware", "D1"},
      {"size 0", Bytes("\0\0", 2) + kSoundDrive, 0, "", "", ""},
      {"one byte", Bytes("\x05", 1), 0, "", "", ""},
      {"empty", Bytes(), 0, "", "", ""},
      // A line that ends at its colon has an empty value; the other lines
      // still count.
      {"bare key line", DriveFile("Version: 144CE0\nDevType:\nDevType: TVR48/\nDescription: Drive Firmware\n"), 1330400,
       "TVR48/", "Drive Firmware", "D1"},
      {"bare key line last", DriveFile("Version: 144CE0\nDescription: Drive Firmware\nDevType:\n"), 1330400, "",
       "Drive Firmware", ""},
      {"bare unknown key", DriveFile(std::string(kSoundDrive) + "Foo:\n"), 1330400, "TVR48/", "Drive Firmware", "D1"},
      // A size beyond the file reads what the file has.
      {"size beyond the file", Bytes("\xFF\x7F", 2) + kSoundDrive, 1330400, "TVR48/", "Drive Firmware", "D1"},
      {"size with bit 15", Bytes("\x40\x80", 2) + kSoundDrive, 1330400, "TVR48/", "Drive Firmware", "D1"},
  };
  for (const auto& c : aCases) {
    SCOPED_TRACE(c.pcWhat);
    Put("D1/x.dat", c.bFile);
    Put("D2/x.dat", c.bFile);
    InTask([&] {
      SCOPED_TRACE(c.pcWhat);
      CL_FastDeviceReplacementD1D2File f;
      EXPECT_NO_THROW(f.Init("x.dat", kRoot + "/D1"));
      EXPECT_EQ(f.GetVersion(), c.ulVersion);
      EXPECT_EQ(f.GetDevType(), c.pcDevType);
      EXPECT_EQ(f.GetDescription(), c.pcDescription);
      EXPECT_EQ(f.GetFileNameFullPath(), kRoot + "/D1/x.dat");
      EXPECT_EQ(ChosenIn("x.dat"), c.pcChosenIn);
    });
  }
}

TEST_F(FdrDatabase, ADriveHeaderIsReadNoFurtherThanTheFile) {
  const struct {
    const char* pcWhat;
    Bytes bFile;  // null: no file
    Bytes bHeader;
  } aCases[] = {
      {"as the size says",
       Bytes("\x02\x00"
             "abcdef",
             8),
       "abcd"},
      {"short file",
       Bytes("\x03\x00"
             "AB",
             4),
       Bytes("AB\0\0", 4)},
      {"0x7FFF words on 100 bytes", Bytes("\xFF\x7F", 2) + Bytes(98, 'x'), Bytes(98, 'x') + Bytes(2, '\0')},
      {"bit 15",
       Bytes("\x00\x80"
             "ab",
             4),
       Bytes("ab\0\0", 4)},
      {"one byte", Bytes("\x05", 1), ""},
  };
  for (const auto& c : aCases) {
    SCOPED_TRACE(c.pcWhat);
    Put("D1/h.dat", c.bFile);
    InTask([&] {
      EXPECT_EQ(CL_FastDeviceReplacementD1D2File().readFileHeader(kRoot + "/D1/h.dat"), c.bHeader) << c.pcWhat;
    });
  }
  InTask([&] { EXPECT_EQ(CL_FastDeviceReplacementD1D2File().readFileHeader(kRoot + "/D1/none.dat"), ""); });
}

TEST(FdrDriveFile, AVersionIsReadAsHexadecimal) {
  const struct {
    const char* pcText;
    uint32_t ul;
  } aCases[] = {{"144CE0", 0x144CE0},
                {"  0X1f", 0x1F},
                {"0x144ce0\r", 0x144CE0},
                {"ffffffff", 0xFFFFFFFF},
                {"100000000", 0},
                {"zz", 0},
                {"", 0},
                {"0x", 0},
                {"12g4", 0x12},
                {"-5", 0}};
  for (const auto& c : aCases) {
    std::string str = c.pcText;
    EXPECT_EQ(CL_FastDeviceReplacementD1D2File::stringHexToUINT32(str), c.ul) << c.pcText;
  }
}

// --- coupler and safety controller files ------------------------------------------------

TEST_F(FdrDatabase, ACouplerHeaderGivesVersionAndTypeAndItsFamily) {
  const struct {
    const char* pcWhat;
    Bytes bFile;
    uint32_t ulVersion;
    const char* pcDevType;
    const char* pcChosenIn;
  } aCases[] = {
      {"sound", XmlFile("<Firmware Ver=\"1020304\" Mat=\"RQ8KV47\"/>"), 1020304, "RQ8KV47", "D3"},
      {"upper case", XmlFile("<FIRMWARE VER=\"1020304\" MAT=\"RQ8KV47\"/>"), 1020304, "RQ8KV47", "D3"},
      {"declaration first", XmlFile("<?xml version=\"1.0\"?>\r\n<Firmware Ver=\"1020304\" Mat=\"RQ8KV47\"/>"), 1020304,
       "RQ8KV47", "D3"},
      {"child of the top", XmlFile("<Pack><Firmware Ver=\"2000000\" Mat=\"WTQ100\"/></Pack>"), 2000000, "WTQ100", "D4"},
      {"safety 200", XmlFile("<Firmware Mat=\"WTQ200\" Ver=\" 3\"/>"), 3, "WTQ200", "D5"},
      {"dotted", XmlFile("<Firmware Ver=\"01.02\" Mat=\"RQ8KV47\"/>"), 1, "RQ8KV47", "D3"},
      {"hex letters", XmlFile("<Firmware Ver=\"12AB\" Mat=\"RQ8KV47\"/>"), 12, "RQ8KV47", "D3"},
      {"too large", XmlFile("<Firmware Ver=\"4294967296\" Mat=\"RQ8KV47\"/>"), 0, "RQ8KV47", ""},
      {"no version", XmlFile("<Firmware Mat=\"RQ8KV47\"/>"), 0, "RQ8KV47", ""},
      {"no type", XmlFile("<Firmware Ver=\"1020304\"/>"), 1020304, "", ""},
      {"NUL in the XML", Bytes("<Firmware Ver=\"1020304\" Mat=\"RQ8\0KV47\"/>", 40), 0, "", ""},
      {"other element", XmlFile("<Firmwar Ver=\"1020304\" Mat=\"RQ8KV47\"/>"), 0, "", ""},
      {"not XML", XmlFile("Ver=1020304 Mat=RQ8KV47"), 0, "", ""},
      {"NUL first", XmlFile(""), 0, "", ""},
      {"no NUL", Bytes("<Firmware Ver=\"7\" Mat=\"WTQ100\"/>"), 7, "WTQ100", "D4"},
      {"drive header", DriveFile(kSoundDrive), 0, "", ""},
  };
  for (const auto& c : aCases) {
    SCOPED_TRACE(c.pcWhat);
    for (const char* pcDir : {"D3", "D4", "D5"}) Put(std::string(pcDir) + "/x.fw", c.bFile);
    InTask([&] {
      SCOPED_TRACE(c.pcWhat);
      CL_FastDeviceReplacementD3D4File f;
      EXPECT_NO_THROW(f.Init("x.fw", kRoot + "/D3"));
      EXPECT_EQ(f.GetVersion(), c.ulVersion);
      EXPECT_EQ(f.GetDevType(), c.pcDevType);
      EXPECT_EQ(f.GetDescription(), "");
      EXPECT_EQ(ChosenIn("x.fw"), c.pcChosenIn);
    });
  }
}

TEST_F(FdrDatabase, ACouplerHeaderEndsAtItsNulOrTheFile) {
  const std::string strLong(CL_FastDeviceReplacementD3D4File::kMaxHeaderBytes + 700, 'y');
  const struct {
    const char* pcWhat;
    Bytes bFile;
    Bytes bHeader;
  } aCases[] = {
      {"NUL", Bytes("<a/>\0<b/>", 9), "<a/>"},
      {"no NUL", Bytes("<a/>\r\n"), "<a/>\r\n"},
      {"empty", Bytes(), ""},
      {"longer than a header may be", strLong, strLong.substr(0, CL_FastDeviceReplacementD3D4File::kMaxHeaderBytes)},
  };
  for (const auto& c : aCases) {
    SCOPED_TRACE(c.pcWhat);
    Put("D3/h.fw", c.bFile);
    InTask([&] {
      EXPECT_EQ(CL_FastDeviceReplacementD3D4File().readFileHeader(kRoot + "/D3/h.fw"), c.bHeader) << c.pcWhat;
    });
  }
  InTask([&] { EXPECT_EQ(CL_FastDeviceReplacementD3D4File().readFileHeader(kRoot + "/D3/none.fw"), ""); });
}

// --- the choice ----------------------------------------------------------------------------

Bytes Coupler(const char* pcVer, const char* pcMat = "RQ8KV47") {
  return XmlFile(std::string("<Firmware Ver=\"") + pcVer + "\" Mat=\"" + pcMat + "\"/>");
}

TEST_F(FdrDatabase, EachWorkingDeviceOnAnotherVersionGetsOneSlaveWithTheNewestFile) {
  const std::vector<std::pair<const char*, Bytes>> vFiles = {
      {"old.fw", Coupler("1010000")}, {"new.fw", Coupler("1020304")},    {"safety.fw", Coupler("9999999", "WTQ100")},
      {"zero.fw", Coupler("0")},      {"drive.dat", Coupler("9999999")}, {"nothing.fw", Coupler("x")}};
  const struct {
    const char* pcWhat;
    std::vector<Device> vDevices;
    bool bResult;
    std::vector<std::string> vSlaves;
  } aCases[] = {
      {"on the newest version", {{"RQ8KV47", "V01.02.03.04", "172.20.0.5"}}, false, {}},
      {"on a newer version",
       {{"RQ8KV47", "V01.02.03.05", "172.20.0.5"}},
       true,
       {"172.20.0.5 02:1a:2b:3c:4d:5e {8097,1,0} new.fw 1020304"}},
      {"on an older version",
       {{"RQ8KV47", "V01.01.00.00", "172.20.0.5", 1, 1, "00:11:22:33:44:55"}},
       true,
       {"172.20.0.5 00:11:22:33:44:55 {8097,1,0} new.fw 1020304"}},
      {"unreadable version",
       {{"RQ8KV47", "abc", "172.20.0.5"}},
       true,
       {"172.20.0.5 02:1a:2b:3c:4d:5e {8097,1,0} new.fw 1020304"}},
      {"not working", {{"RQ8KV47", "abc", "172.20.0.5", 1, 0}}, false, {}},
      {"vendor code 2", {{"RQ8KV47", "abc", "172.20.0.5", 2}}, false, {}},
      {"another family", {{"WTQ100", "abc", "172.20.0.5"}, {"KMR48", "abc", "172.20.0.6"}}, false, {}},
      {"one address twice",
       {{"RQ8KV47", "abc", "172.20.0.5"}, {"RQ8KV47", "V01.00.00.00", "172.20.0.5"}},
       true,
       {"172.20.0.5 02:1a:2b:3c:4d:5e {8097,1,0} new.fw 1020304"}},
      {"only the second counts",
       {{"RQ8KV47", "V01.02.03.04", "172.20.0.5"}, {"RQ8KV47", "V01.00.00.00", "172.20.0.7"}},
       true,
       {"172.20.0.7 02:1a:2b:3c:4d:5e {8097,2,0} new.fw 1020304"}},
  };
  for (const auto& f : vFiles) Put(std::string("D3/") + f.first, f.second);
  // An entry that is no file has no header.
  std::system(("mkdir -p '" + m_strCard + "/QSYSTEM/FirmwareDatabase/D3/folder.fw'").c_str());
  for (const auto& c : aCases) {
    SCOPED_TRACE(c.pcWhat);
    SetDevices(c.vDevices);
    fdrtest::Messages();
    const Outcome o = Phase2("D3");
    EXPECT_EQ(o.bResult, c.bResult);
    EXPECT_EQ(o.vecSlaves, c.vSlaves);
    EXPECT_EQ(fdrtest::Messages(), std::vector<std::string>{});
  }
}

TEST_F(FdrDatabase, OfTwoNewestFilesTheOneListedLaterIsChosen) {
  Put("D3/a.fw", Coupler("1020304"));
  Put("D3/b.fw", Coupler("1020304"));
  Put("D3/c.fw", Coupler("1000000"));
  SetDevices({{"RQ8KV47", "abc", "172.20.0.5"}});
  std::vector<std::string> vNames;
  InTask([&] { vNames = U::IdentifyFirmwareFileNames(kRoot + "/D3", "fw"); });
  vNames.erase(std::remove(vNames.begin(), vNames.end(), "c.fw"), vNames.end());
  ASSERT_EQ(vNames.size(), 2u);
  EXPECT_EQ(Phase2("D3").vecSlaves,
            std::vector<std::string>{"172.20.0.5 02:1a:2b:3c:4d:5e {8097,1,0} " + vNames[1] + " 1020304"});
}

TEST_F(FdrDatabase, WithoutFilesAWorkingDeviceIsError12AndNoneIsNothing) {
  const std::string strController = diagtest::adr(m_pController->GibStLogAdr());
  Put("D3/readme.txt", "no firmware");
  Put("D3/old.dat", DriveFile(kSoundDrive));
  const struct {
    const char* pcWhat;
    const char* pcDir;
    std::vector<Device> vDevices;
    std::vector<std::string> vMessages;
  } aCases[] = {
      {"no file of the suffix",
       "D3",
       {{"RQ8KV47", "V01.02.03.04", "172.20.0.5"}},
       {"331 " + strController + " 1 no fw file/0c"}},
      {"no directory", "D4", {{"WTQ100", "V01.02.03.04", "172.20.0.5"}}, {"331 " + strController + " 1 no fw file/0c"}},
      {"no device of the family", "D3", {{"WTQ100", "V01.02.03.04", "172.20.0.5"}}, {}},
      {"no device at all", "D3", {}, {}},
  };
  for (const auto& c : aCases) {
    SCOPED_TRACE(c.pcWhat);
    SetDevices(c.vDevices);
    fdrtest::Messages();
    const Outcome o = Phase2(c.pcDir);
    EXPECT_FALSE(o.bResult);
    EXPECT_EQ(o.vecSlaves, std::vector<std::string>{});
    EXPECT_EQ(fdrtest::Messages(), c.vMessages);
  }
}

TEST_F(FdrDatabase, WithoutTheControllerObjectTheFamilyThrows10) {
  Put("D3/new.fw", Coupler("1020304"));
  SetDevices({{"RQ8KV47", "abc", "172.20.0.5"}});
  InTask([&] {
    CL_Quorvane* p = g_pQuorvane;
    g_pQuorvane = nullptr;
    std::unique_ptr<Family> f = MakeFamily(Row("D3"), m_pSci.get());
    try {
      f->OnPhase2();
      ADD_FAILURE() << "no error";
    } catch (const E& e) {
      EXPECT_EQ(e.GetError(), E::E_FDR_ERROR_NO_CONTROLLER);
    }
    g_pQuorvane = p;
    EXPECT_TRUE(f->GetSlaves().empty());
  });
}

TEST_F(FdrDatabase, AnEntryCountBeyondTheTableStopsAtItsLastPlace) {
  Put("D3/new.fw", Coupler("1020304"));
  SetDevices({});
  m_pSci->NumOfEntries = 0xFFFF;
  tSercos3ConfigInfoEntry& e = m_pSci->aSCIEntry[kSercos3ConfigInfoEntries - 1];
  e = tSercos3ConfigInfoEntry{};
  e.stLogicalAddress = S_LogicalAddress{0x8097, 200, 0};
  e.VendorCode = 1;
  e.WorkingState = 1;
  // Texts without a NUL of their own.
  memset(e.IPAddress, '7', sizeof e.IPAddress);
  memcpy(e.VendorDeviceId, "RQ8KV47", 8);
  memcpy(e.FW_Version, "abc", 4);
  memset(e.MACAddress, 'a', sizeof e.MACAddress);
  EXPECT_EQ(Phase2("D3").vecSlaves, std::vector<std::string>{std::string(16, '7') + " " + std::string(18, 'a') +
                                                             " {8097,c8,0} new.fw 1020304"});
}

TEST_F(FdrDatabase, TheDefaultCardHasTheFiveFamiliesWithoutFiles) {
  ASSERT_TRUE(host::cardSetRoot(TALO4_CARD_TEMPLATE));
  const std::string strController = diagtest::adr(m_pController->GibStLogAdr());
  for (const FamilyRow& r : kFamilies) {
    SCOPED_TRACE(r.pcDir);
    InTask([&] {
      DIR* p = vx::opendir((kRoot + "/" + r.pcDir).c_str());
      EXPECT_NE(p, nullptr);
      if (p != nullptr) vx::closedir(p);
    });
    SetDevices({});
    fdrtest::Messages();
    EXPECT_FALSE(Phase2(r.pcDir).bResult);
    EXPECT_EQ(fdrtest::Messages(), std::vector<std::string>{});
    SetDevices({{r.vecIds[0].c_str(), "V01.00.00.00", "172.20.0.5"}});
    EXPECT_FALSE(Phase2(r.pcDir).bResult);
    EXPECT_EQ(fdrtest::Messages(), std::vector<std::string>{"331 " + strController + " 1 no fw file/0c"});
  }
  ASSERT_TRUE(host::cardSetRoot(m_strCard.c_str()));
}

// The TFTP put: each transfer takes 50 ticks; the most that ran at once.
int s_lTransfers = 0, s_lMostTransfers = 0;
int SlowTftp(const char*, const char*, const char*, int, int) {
  s_lMostTransfers = std::max(s_lMostTransfers, ++s_lTransfers);
  taskDelay(50);
  s_lTransfers--;
  return 0;
}

TEST_F(FdrDatabase, AtMostNineTransfersOfOneFamilyRunAtATime) {
  Put("D3/new.fw", Coupler("1020304"));
  std::vector<Device> v;
  std::vector<std::string> vIps;
  for (int i = 0; i < 12; i++) vIps.push_back("172.20.0." + std::to_string(10 + i));
  for (const std::string& str : vIps) v.push_back({"RQ8KV47", "abc", str.c_str()});
  SetDevices(v);
  s_lTransfers = s_lMostTransfers = 0;
  U::s_pfnTftpPut = SlowTftp;
  EXPECT_TRUE(host::runClocked(
      [&] {
        std::unique_ptr<Family> p = MakeFamily(Row("D3"), m_pSci.get());
        ASSERT_TRUE(p->OnPhase2());
        std::vector<CL_FastDeviceReplacementSlave*> vSlaves = p->GetSlaves();
        ASSERT_EQ(vSlaves.size(), 12u);
        for (CL_FastDeviceReplacementSlave* s : vSlaves) {
          ASSERT_GE(s->Start(0, const_cast<char*>("TskFDRD10"), 254, 10, 10000, nullptr), 0);
          s->SetNewJob(CL_FastDeviceReplacementSlave::FDR_SLAVE_JOB_TRANSFER);
        }
        for (CL_FastDeviceReplacementSlave* s : vSlaves)
          while (s->GetOnRunState() != CL_FastDeviceReplacementSlave::FDR_D1_SLAVE_STATE_IDLE || s->HasPendingJob())
            taskDelay(10);
        for (CL_FastDeviceReplacementSlave* s : vSlaves) delete s;
      },
      200000));
  U::s_pfnTftpPut = iptftp_client_put;
  EXPECT_EQ(s_lMostTransfers, 9);
  EXPECT_EQ(s_lTransfers, 0);
}

// --- drives' MAC addresses ------------------------------------------------------------------

TEST_F(FdrDatabase, ADriveReportingItsMacIsNotPingedAnOlderOneIs) {
  Put("D1/d.dat", DriveFile(kSoundDrive));
  const struct {
    const char* pcWhat;
    const char* pcFirmware;
    int lAnswerAt;
    int lPings;
    std::vector<std::string> vSlaves;
    std::vector<std::string> vMessages;
  } aCases[] = {
      {"reports its MAC", "V01.33.04.01", 1, 0, {"172.20.0.5 02:1a:2b:3c:4d:5e {8097,1,0} d.dat 1330400"}, {}},
      {"unreadable version", "abc", 1, 0, {"172.20.0.5 02:1a:2b:3c:4d:5e {8097,1,0} d.dat 1330400"}, {}},
      // No host network holds the address: ARP fails once the drive answers.
      {"answers the third ping", "V01.33.03.00", 3, 3, {}, {"331 {8097,1,0} 1 arpResolve/15"}},
      {"never answers", "V01.33.03.00", 0, 10, {}, {"331 {8097,1,0} 1 no ping/19"}},
  };
  for (const auto& c : aCases) {
    SCOPED_TRACE(c.pcWhat);
    // The scan goes on with the next device.
    SetDevices({{"TVR48DxS", c.pcFirmware, "172.20.0.5"}, {"TVR48PS", "V01.34.00.00", "172.20.0.9"}});
    s_lAnswerAt = c.lAnswerAt;
    s_vecPinged.clear();
    fdrtest::Messages();
    const Outcome o = Phase2("D1");
    std::vector<std::string> vSlaves = c.vSlaves;
    vSlaves.push_back("172.20.0.9 02:1a:2b:3c:4d:5e {8097,2,0} d.dat 1330400");
    EXPECT_TRUE(o.bResult);
    EXPECT_EQ(o.vecSlaves, vSlaves);
    EXPECT_EQ(s_vecPinged, std::vector<std::string>(static_cast<size_t>(c.lPings), "172.20.0.5"));
    EXPECT_EQ(fdrtest::Messages(), c.vMessages);
  }
}

TEST(FdrShell, EachDebugSwitchSetsItsSubmodule) {
  const struct {
    int (*pfnOn)();
    int (*pfnOff)();
    int lSubmodule;
  } aCases[] = {{FastDeviceReplacementBaseDebugOn, FastDeviceReplacementBaseDebugOff, 2},
                {FastDeviceReplacementBaseFileDebugOn, FastDeviceReplacementBaseFileDebugOff, 3},
                {FastDeviceReplacementD1D2DebugOn, FastDeviceReplacementD1D2DebugOff, 4},
                {FastDeviceReplacementD1D2FileDebugOn, FastDeviceReplacementD1D2FileDebugOff, 5},
                {FastDeviceReplacementD3D4DebugOn, FastDeviceReplacementD3D4DebugOff, 6},
                {FastDeviceReplacementD3D4FileDebugOn, FastDeviceReplacementD3D4FileDebugOff, 7}};
  for (const auto& c : aCases) {
    c.pfnOn();
    EXPECT_TRUE(CL_GlobalDebug::GetGlobalDebug());
    EXPECT_EQ(CL_GlobalDebug::GetModuleLevel(107, static_cast<unsigned char>(c.lSubmodule)), 8) << c.lSubmodule;
    c.pfnOff();
    EXPECT_FALSE(CL_GlobalDebug::GetGlobalDebug());
    EXPECT_EQ(CL_GlobalDebug::GetModuleLevel(107, static_cast<unsigned char>(c.lSubmodule)), 0) << c.lSubmodule;
  }
}

}  // namespace
