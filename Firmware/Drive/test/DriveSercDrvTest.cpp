// The generic drive without bus: its parameters in its axis, the
// configuration lists in both modes, the connection it configures, the
// lengths and offsets, and its scaling and acceleration limit.
#include "DriveSercDrv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "DriveTestDrive.h"
#include "ErrorController.h"
#include "Kel7NumPar.h"
#include "Kel7StringPar.h"
#include "ObjVerwParNameContr.h"
#include "QSMD.h"
#include "TestIecPouCallContr.h"
#include "Sercos3.h"
#include "kernelHost.h"

using drivetest::CycleTime;

namespace {

// An ASSERT in the body returns from the lambda alone. Whatever follows the InTask call in the
// same test still runs, so code after it must not rely on an assertion inside.
template <class F>
void InTask(F&& f) {
  host::runInTaskFn(std::forward<F>(f));
}

constexpr int32_t kLogAdr = 0x66010000;

// A generic axis as its device component will make it: number 1, the axis
// table with its own name table.
class SercDrvAxis : public CL_Axis {
 public:
  // Each axis brings its own name table, sized like its parameter table. The registration needs a
  // place for the names that LeseName returns later, so the table is there before
  // RegisterParameter is called.
  SercDrvAxis() : CL_Axis(CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(kLogAdr), kParTableSize, nullptr, 1) {
    m_pObjVerwParNameContr = m_pNames = new CL_ObjVerwParNameContr(kParTableSize);
  }
  // The base destructor runs after this body and must find none of these pointers. The drive is
  // already destroyed at that point, being declared after the axis in Generic, and the name table
  // is owned and deleted here.
  ~SercDrvAxis() override {
    m_pObjVerwParNameContr = nullptr;
    m_pDriveOrim = nullptr;
    m_pSercosSlave = nullptr;
    delete m_pNames;
  }
  CL_SercosSlave* GetSercosSlaveRef() override { return m_pSercosSlave; }
  CL_ObjVerwParNameContr* m_pNames;
};

// The drive in its axis, initialised and registered.
struct Generic {
  // The order of declaration is the order of life: the axis first, then the drive that is linked
  // to it, and the drive goes first at the end.
  SercDrvAxis axis;
  CL_DriveSercDrv drive{kLogAdr};
  int32_t lRegistered = 0;
  // The drive is linked to the axis and initialised before the parameters are registered.
  // Registering writes the parameters' defaults into the drive, so a test of what Init alone sets
  // passes false and leaves that step out.
  explicit Generic(bool bRegister = true) {
    axis.m_pSercosSlave = &drive;
    axis.m_pDriveOrim = &drive;
    drive.Init(&axis);
    if (bRegister) lRegistered = axis.RegisterParameter(static_cast<int>(CL_Axis::kParType));
  }
  CL_Kel7Par* Par(int32_t lId) const {
    for (int i = 0; i < drive.GetSercDrvParameterCount(); i++) {
      CL_Kel7Par* p = drive.GetSercDrvParameterAt(i);
      // The mask drops bits 16 to 23, the byte that holds 0x01 in this drive's address, so that
      // type and parameter number can be compared whatever the instance. An id that no parameter
      // has ends in null.
      if ((static_cast<uint32_t>(p->GibLogAdr()) & 0xFF00FFFFu) == CL_Axis::kParType + static_cast<uint32_t>(lId))
        return p;
    }
    return nullptr;
  }
  // A write as a configuration file or IEC program makes it: through the
  // axis, by the parameter's address.
  int32_t Write(int32_t lId, void* pv) {
    // The value behind pv must have the parameter's own type, since it travels as an untyped
    // pointer. -9999 marks an id the drive does not have and differs from the -1 and -103 with
    // which the setters refuse a value.
    CL_Kel7Par* p = Par(lId);
    if (p == nullptr) return -9999;
    return axis.SchreibPar(CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(p->GibLogAdr()), pv);
  }
  int32_t WriteText(int32_t lId, const std::string& s) {
    // Padding with zeros to 128 bytes keeps a setter that looks through up to 100 characters
    // inside the block, and gives texts of up to 127 characters a terminator. A text of exactly
    // 100 characters thus reaches the setter whole and is refused there.
    std::vector<char> v(s.begin(), s.end());
    v.resize(128, '\0');
    return Write(lId, v.data());
  }
  // The mode has to be set before a list is written: in list mode the text is parsed as part of
  // the write, in text mode it is merely stored. The assignment replaces the whole switch word,
  // not one bit of it.
  void ListMode(bool b) { drive.m_lTestSwitch3 = b ? CL_DriveSercDrv::kTestListMode : 0; }
};

std::vector<uint16_t> List(const uint16_t* p, uint16_t n) {
  // A released list has a null pointer and compares as an empty vector; otherwise the n entries
  // are copied so that they can be compared by value.
  return p == nullptr ? std::vector<uint16_t>{} : std::vector<uint16_t>(p, p + n);
}

std::string Captured(const std::function<void()>& f) {
  testing::internal::CaptureStdout();
  f();
  // The output may still sit in the stdio buffer; without the flush it could miss the capture and
  // turn up later on the real output. Captures cannot be nested, so f must not start one itself.
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

// ---------------------------------------------------------------------
// Construction and initialisation.

TEST(DriveSercDrv, ConstructedUndefinedAndInitialisedToItsDefaults) {
  InTask([] {
    // A drive without Init still carries the built-in vendor id, with its length of 8 characters;
    // Init below replaces it by the configured one, which is empty.
    CL_DriveSercDrv d(kLogAdr);
    EXPECT_EQ(d.m_ParType, E_PAR_TYPE_UNDEFINED);
    EXPECT_EQ(d.E_DeviceType, CL_SercosSlave::DEVICE_SERCOS_DRIVE);
    EXPECT_STREQ(d.m_szExpectedVendorDeviceId, "SERCDRV/");
    EXPECT_EQ(d.m_lExpectedVendorDeviceIdLength, 8);
    EXPECT_EQ(d.m_uwExpectedVendorCode, 0);

    // Without registration no parameter default is written, so the values checked from here on
    // come from Init.
    Generic g(false);
    CL_DriveSercDrv& x = g.drive;
    EXPECT_EQ(x.m_ParType, E_PAR_TYPE_DEFAULT_INITIALIZED);
    EXPECT_EQ(x.m_pAxisSercDrv, &g.axis);
    EXPECT_EQ(x.m_pSercosDevice, &g.axis);
    EXPECT_DOUBLE_EQ(x.m_dPosDelay1Const, 1.4);
    EXPECT_DOUBLE_EQ(x.m_dPosDelay2Const, 1.07);
    EXPECT_DOUBLE_EQ(x.m_dPosDelay4Const, 0.9);
    EXPECT_DOUBLE_EQ(x.m_dPositionToSercosDelayMsConst, 0.24975);
    EXPECT_DOUBLE_EQ(x.m_dSercosToRefpos1DelayMsConst, 1.40025);
    EXPECT_DOUBLE_EQ(x.m_dSercosToRefpos2DelayMsConst, 3.14025);
    EXPECT_DOUBLE_EQ(x.m_dSercosToRefpos4DelayMsConst, 6.60025);
    // The torque constant is held twice, raw and normalised by 1000: 800 and 0.8. The two have to
    // stay in step.
    EXPECT_EQ(x.m_stTorqueConstant.uwSerc3Value, 800);
    EXPECT_DOUBLE_EQ(x.m_stTorqueConstant.dNormValue, 0.8);
    EXPECT_EQ(x.m_uwNominalSpeed, 3000);
    EXPECT_EQ(x.m_uwConfigurationListATLength, 2);
    EXPECT_EQ(x.m_uwConfigurationListMDTLength, 2);
    EXPECT_EQ(x.m_puwConfigurationListAT, nullptr);
    EXPECT_EQ(x.m_uwTelegramType, 4);
    EXPECT_EQ(x.m_uwPrimaryOperationMode, 3);
    EXPECT_EQ(x.m_ulModuloValue, 524288u);
    EXPECT_FLOAT_EQ(x.m_fMaxAcc, 3642805.0f);
    // The default agrees with the nominal speed: 3000 revolutions per minute times 360 units per
    // revolution, divided by 60, is 18000 units per second.
    EXPECT_FLOAT_EQ(x.m_fMaxVel, 18000.0f);
    EXPECT_DOUBLE_EQ(x.m_stMaxCurrentControlPGain.dNormValue, 8.4);
    // An empty configured id: the expectation compares nothing.
    EXPECT_STREQ(x.m_szExpectedVendorDeviceId, "");
    EXPECT_EQ(x.m_lExpectedVendorDeviceIdLength, 0);
  });
}

TEST(DriveSercDrv, PhaseZeroTakesTheConfiguredIdentityAndForgetsTheCalculation) {
  InTask([] {
    Generic g;
    // The identity is written to the configured values first; the expected values, which the
    // checks below read, take it over in TasksPhase0.
    uint16_t uwCode = 0x1234;
    ASSERT_EQ(g.Write(0xD3, &uwCode), 0);
    ASSERT_EQ(g.WriteText(0xD4, "VENDOR-DRIVE"), 0);
    g.drive.m_bCalculateParams = true;
    // What a run-up and its cycles leave behind.
    CL_DriveSercDrv& d = g.drive;
    d.m_fMaxAcc = 1.0f;
    d.m_fMaxVel = 2.0f;
    d.m_dOffset = d.m_dRefOffset = 3.0;
    d.m_lPosition[0] = 4;
    d.m_lRefPosition[2] = 5;
    d.m_lDrivePeakCurrentmA = 6;
    d.m_fTorqueConstant = 7.0f;
    d.m_ulFeedbackResolution = 8;
    d.m_dUnitsPerIncr = 9.0;
    d.m_bYOffsetEnable = true;
    std::strcpy(d.m_cMotorType, "M");
    d.m_dFeedConstant = 720.0;
    d.m_dIntFeedConstant = 1.0;
    d.m_dMaxTorqueLimit = 10.0;
    g.drive.TasksPhase0(0);
    EXPECT_FLOAT_EQ(d.m_fMaxAcc, 3642805.0f);
    EXPECT_FLOAT_EQ(d.m_fMaxVel, 18000.0f);
    EXPECT_EQ(d.m_dOffset + d.m_dRefOffset, 0.0);
    EXPECT_EQ(d.m_lPosition[0] + d.m_lRefPosition[2] + d.m_lDrivePeakCurrentmA, 0);
    // The raw value 800 stands for 0.8, and this working copy is smaller by another factor of
    // 1000: 0.0008.
    EXPECT_FLOAT_EQ(d.m_fTorqueConstant, 0.0008f);
    EXPECT_EQ(d.m_ulFeedbackResolution, 524288u);
    EXPECT_EQ(d.m_dUnitsPerIncr, 1.0);
    EXPECT_FALSE(d.m_bYOffsetEnable);
    EXPECT_STREQ(d.m_cMotorType, "");
    // The internal feed follows the working copies; the limit the current.
    EXPECT_DOUBLE_EQ(d.m_dIntFeedConstant, 720.0);
    EXPECT_EQ(d.m_dMaxTorqueLimit, 0.0);
    EXPECT_FALSE(g.drive.m_bCalculateParams);
    EXPECT_EQ(g.drive.m_ParType, E_PAR_TYPE_DEFAULT_INITIALIZED);
    // Code, text and length are taken over together. The length is that of the text without its
    // terminator, 12 for VENDOR-DRIVE.
    EXPECT_EQ(g.drive.m_uwExpectedVendorCode, 0x1234);
    EXPECT_STREQ(g.drive.m_szExpectedVendorDeviceId, "VENDOR-DRIVE");
    EXPECT_EQ(g.drive.m_lExpectedVendorDeviceIdLength, 12);
  });
}

// ---------------------------------------------------------------------
// Parameters.

enum class T { U16, U32, I32, F32, Str };
struct Row {
  int32_t lId;
  const char* pcName;
  T eType;
  const char* pcAccess;
  double dMin, dMax;  // a text's size in dMin
};
// Row i describes the drive's parameter i, so a parameter added to the drive needs its row at the
// same place. A text's size includes the terminator: 81 bytes hold 80 characters. The position
// offsets end at 748 because a position takes two of the 750 words.
const Row kRows[] = {
    {0x7F, "StatusWord", T::U16, "AD", 0, 65535},
    {0x80, "ControlWord", T::U16, "AD", 0, 65535},
    {0x81, "AT_0", T::U16, "AD", 0, 65535},
    {0x82, "AT_1", T::U16, "AD", 0, 65535},
    {0x83, "AT_2", T::U16, "AD", 0, 65535},
    {0x84, "AT_3", T::U16, "AD", 0, 65535},
    {0x9D, "AT_4", T::U16, "AD", 0, 65535},
    {0x9E, "AT_5", T::U16, "AD", 0, 65535},
    {0xAB, "AT_6", T::U16, "AD", 0, 65535},
    {0xD3, "ConfiguredVendorCode", T::U16, "EF", 0, 65535},
    {0xD4, "ConfiguredVendorDeviceId", T::Str, "EF", 81, 0},
    {0x92, "ConfigurationListAT", T::Str, "EF", 100, 0},
    {0x94, "ConfigurationListATLength", T::U16, "EF", 0, 750},
    {0x93, "ConfigurationListMDT", T::Str, "EF", 100, 0},
    {0x95, "ConfigurationListMDTLength", T::U16, "EF", 0, 750},
    {0x8A, "ControllerPeakC", T::I32, "EF", 0, 1000000},
    {0x8E, "FeedbackResolution", T::U32, "EF", 1, 4294967295.0},
    {0x8C, "J_Gesamt", T::F32, "EF", 0.1, 1000000},
    {0x8B, "MaxRPM", T::U16, "EF", 0, 65535},
    {0x85, "MDT_0", T::U16, "ED", 0, 65535},
    {0x86, "MDT_1", T::U16, "ED", 0, 65535},
    {0x87, "MDT_2", T::U16, "ED", 0, 65535},
    {0x88, "MDT_3", T::U16, "ED", 0, 65535},
    {0xAC, "MDT_4", T::U16, "ED", 0, 65535},
    {0x8F, "ModuloValue", T::U32, "ED", 0, 4294967295.0},
    {0x89, "MotorPeakC", T::I32, "EF", 0, 1000000},
    {0x97, "PositionCommandValueOffset", T::U16, "EF", 0, 748},
    {0x96, "PositionFeedbackValueOffset", T::U16, "EF", 0, 748},
    {0x91, "PrimaryOperationMode", T::U16, "ED", 0, 65535},
    {0x90, "TelegramType", T::U16, "ED", 0, 7},
    {0x8D, "TorqueConstantSet", T::U16, "EF", 0, 65535},
};

template <class P>
void ExpectLimits(CL_Kel7Par* p, const Row& r) {
  // The cast fails for a parameter of another value type, even one with the same limits. The
  // ASSERT leaves this helper alone, and the loop over the rows goes on.
  auto* pTyped = dynamic_cast<P*>(p);
  ASSERT_NE(pTyped, nullptr) << "type";
  // A float's limits as the float holds them.
  auto held = [&](double d) { return r.eType == T::F32 ? static_cast<double>(static_cast<float>(d)) : d; };
  // 0.1 is not exact in a float and reads back as about 0.10000000149, too far from the double 0.1
  // for this comparison; whole limits such as 1000000 pass unchanged.
  EXPECT_DOUBLE_EQ(static_cast<double>(pTyped->GibMin()), held(r.dMin));
  EXPECT_DOUBLE_EQ(static_cast<double>(pTyped->GibMax()), held(r.dMax));
}

TEST(DriveSercDrvParameters, EveryRowInOrderBehindTheDriveObjects) {
  InTask([] {
    Generic g;
    ASSERT_EQ(g.lRegistered, 0);
    // The drive object's own rows are there too, and none of ours clashes
    // with one of them.
    EXPECT_GT(g.drive.GetOwnParameterCount(), 0);
    // The count is asserted before the loop, which uses the same index for the table and the
    // drive.
    ASSERT_EQ(g.drive.GetSercDrvParameterCount(), static_cast<int>(std::size(kRows)));
    for (int i = 0; i < static_cast<int>(std::size(kRows)); i++) {
      const Row& row = kRows[i];
      SCOPED_TRACE(row.pcName);
      CL_Kel7Par* p = g.drive.GetSercDrvParameterAt(i);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(static_cast<uint32_t>(p->GibLogAdr()) & 0xFF00FFFFu,
                CL_Axis::kParType + static_cast<uint32_t>(row.lId));
      // These parameters share the axis's number range with those of the drive object, so an id
      // used by both would make the address ambiguous.
      EXPECT_EQ(g.drive.GetOwnParameter(row.lId), nullptr) << "clashes with the drive object";
      const S_LogicalAddress st = CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(p->GibLogAdr());
      // The axis must find this very object by its address, not an equal one; reads and writes
      // from outside take that way.
      EXPECT_EQ(g.axis.ErmittleParInstanz(st), p);
      const char* pcName = g.axis.LeseName(st);
      EXPECT_STREQ(pcName != nullptr ? pcName : "", row.pcName);
      EXPECT_STREQ(p->GetAccessType(), row.pcAccess);
      switch (row.eType) {
        case T::Str:
          ASSERT_NE(dynamic_cast<CL_Kel7StringPar*>(p), nullptr);
          EXPECT_EQ(p->GibGroesse(), static_cast<int32_t>(row.dMin));
          break;
        case T::U16: ExpectLimits<CL_Kel7Uint16Par>(p, row); break;
        case T::U32: ExpectLimits<CL_Kel7Uint32Par>(p, row); break;
        case T::I32: ExpectLimits<CL_Kel7Int32Par>(p, row); break;
        case T::F32: ExpectLimits<CL_Kel7FloatPar>(p, row); break;
      }
    }
    // Registering wrote the rows' defaults; the torque constant the limits
    // are computed with stays the one Init set, raw and normalised alike.
    EXPECT_EQ(g.drive.m_stTorqueConstant.uwSerc3Value, 800);
    EXPECT_DOUBLE_EQ(g.drive.m_stTorqueConstant.dNormValue, 0.8);
    EXPECT_EQ(g.drive.m_uwNominalSpeed, 3000);
    EXPECT_EQ(g.drive.m_lMotorPeakC, 10000);
    EXPECT_FLOAT_EQ(g.drive.m_fJGesamt, 1.0f);
  });
}

TEST(DriveSercDrvParameters, DataWordsAreTheImagesBehindTheDriveWords) {
  InTask([] {
    Generic g;
    // Every word has a value of its own, so a parameter bound to the wrong word of the image shows
    // up at once.
    const uint16_t auwAt[7] = {0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0x6666, 0x7777};
    std::memcpy(g.drive.m_ReceiveImage.aucData, auwAt, sizeof auwAt);
    g.drive.m_ReceiveImage.uwDriveWord = 0xC008;
    // The ids are not consecutive: AT_4 to AT_6 lie at 0x9D, 0x9E and 0xAB. The list gives them in
    // the order of the data words.
    const int32_t aAt[] = {0x81, 0x82, 0x83, 0x84, 0x9D, 0x9E, 0xAB};
    for (int i = 0; i < 7; i++) {
      uint16_t uw = 0;
      ASSERT_EQ(g.Par(aAt[i])->LesePar(&uw), 0);
      EXPECT_EQ(uw, auwAt[i]) << "AT data word " << i + 1;
    }
    uint16_t uwStatus = 0;
    // The status word is a field of its own in the receive image and not part of aucData, so data
    // word 1 still starts at byte 0.
    g.Par(0x7F)->LesePar(&uwStatus);
    EXPECT_EQ(uwStatus, 0xC008);
    const int32_t aMdt[] = {0x85, 0x86, 0x87, 0x88, 0xAC};
    for (int i = 0; i < 5; i++) {
      uint16_t uw = static_cast<uint16_t>(0xA000 + i);
      ASSERT_EQ(g.Write(aMdt[i], &uw), 0);
      uint16_t uwImage;
      // Data word i + 1 starts at byte 2 * i; the write through the axis must land in the send
      // image itself, not in a copy.
      std::memcpy(&uwImage, g.drive.m_SendImage.aucData + 2 * i, sizeof uwImage);
      EXPECT_EQ(uwImage, 0xA000 + i) << "MDT data word " << i + 1;
    }
  });
}

// ---------------------------------------------------------------------
// Configuration lists.

TEST(DriveSercDrvList, ListModeParsesOrRefusesAndKeepsThePreviousList) {
  struct Case {
    std::string sText;
    int32_t lResult;
    std::vector<uint16_t> vList;  // after the write
  };
  // An entry is the number with bit 15 set for P: P(1069) is 0x8000 + 0x042D = 0x842D, and S(47)
  // stays 47.
  const std::vector<uint16_t> kPrevious = {47, 0x842D, 51};
  // Entries are separated by one semicolon and a single one may end the text, while a doubled or
  // missing one is refused, as is the number 0. 99 blanks fit the buffer but hold no entry; 100
  // characters leave no room for the terminator.
  const Case aCases[] = {
      {"S(47);P(1069);S(51)", 0, {47, 0x842D, 51}},
      {"S(47);", 0, {47}},
      {"P(32767)", 0, {0xFFFF}},
      {"S(47)P(1)", -1, kPrevious},
      {"S(0)", -1, kPrevious},
      {"X(1)", -1, kPrevious},
      {"S(47", -1, kPrevious},
      {"S(47);;S(1)", -1, kPrevious},
      {"S()", -1, kPrevious},
      {"S(1)", 0, {1}},
      {"S(1);S(", -1, kPrevious},
      {"S(1)(", -1, kPrevious},
      // Past 15 bits a number would take the P bit, or wrap.
      {"S(32768)", -1, kPrevious},
      {"P(99999999999)", -1, kPrevious},
      {std::string(99, ' '), -1, kPrevious},
      {std::string(100, 'S'), -1, kPrevious},
  };
  InTask([&] {
    for (const Case& c : aCases) {
      SCOPED_TRACE("\"" + c.sText + "\"");
      Generic g;
      g.ListMode(true);
      // Each case starts from a good list of three entries. A refusal must leave list, count and
      // text as they were, even when the error comes after a valid first entry, as in S(1);S(.
      ASSERT_EQ(g.WriteText(0x92, "S(47);P(1069);S(51)"), 0);
      EXPECT_EQ(g.WriteText(0x92, c.sText), c.lResult);
      EXPECT_EQ(List(g.drive.m_puwConfigurationListAT, g.drive.m_uwConfigurationListATCount), c.vList);
      EXPECT_EQ(g.drive.m_uwConfigurationListATCount, c.vList.size());
      EXPECT_STREQ(g.drive.m_szConfigurationListAT, c.lResult == 0 ? c.sText.c_str() : "S(47);P(1069);S(51)");
    }
  });
}

TEST(DriveSercDrvList, AnEmptyTextReleasesTheList) {
  InTask([] {
    Generic g;
    g.ListMode(true);
    ASSERT_EQ(g.WriteText(0x93, "S(36);S(47)"), 0);
    ASSERT_NE(g.drive.m_puwConfigurationListMDT, nullptr);
    EXPECT_EQ(g.WriteText(0x93, ""), 0);
    // An empty text is a valid write, not a refusal: it returns 0, and pointer and count go back
    // to the state without a list.
    EXPECT_EQ(g.drive.m_puwConfigurationListMDT, nullptr);
    EXPECT_EQ(g.drive.m_uwConfigurationListMDTCount, 0);
    EXPECT_STREQ(g.drive.m_szConfigurationListMDT, "");
  });
}

TEST(DriveSercDrvList, TextModeStoresAnyTextAndLeavesTheListAlone) {
  InTask([] {
    Generic g;
    g.ListMode(true);
    ASSERT_EQ(g.WriteText(0x92, "S(47);S(51)"), 0);
    g.ListMode(false);
    for (const char* pc : {"S-0-0051.0.0;P-0-1040.0.1", "not a list at all", "S(0)", ""}) {
      SCOPED_TRACE(pc);
      EXPECT_EQ(g.WriteText(0x92, pc), 0);
      EXPECT_STREQ(g.drive.m_szConfigurationListAT, pc);
      // Text mode does not touch the parsed list, so 47 and 51 stay behind while the text changes.
      // The two can therefore disagree after the mode has been switched.
      EXPECT_EQ(List(g.drive.m_puwConfigurationListAT, g.drive.m_uwConfigurationListATCount),
                (std::vector<uint16_t>{47, 51}));
    }
    // Longer than the buffer: refused in text mode too.
    EXPECT_EQ(g.WriteText(0x92, std::string(100, 'x')), -1);
    // The last text accepted in the loop was the empty one, and that is what the refused write
    // leaves.
    EXPECT_STREQ(g.drive.m_szConfigurationListAT, "");
  });
}

TEST(DriveSercDrvList, AnUnterminatedTextIsNeverReadPastItsBuffer) {
  InTask([] {
    Generic g;
    for (bool bList : {false, true}) {
      g.ListMode(bList);
      // Exactly the buffer, no terminator in it: the next byte is never
      // looked at (the sanitizer build watches the heap block's end).
      std::unique_ptr<char[]> p(new char[CL_DriveSercDrv::kConfigurationListSize]);
      // The setter is called directly here because WriteText would pad the text with zeros. Every
      // byte of the block is an S, so the search for the end has to stop at the size of the
      // buffer.
      std::memset(p.get(), 'S', CL_DriveSercDrv::kConfigurationListSize);
      EXPECT_EQ(g.drive.SetConfigurationListAT(p.get()), -1);
      EXPECT_EQ(g.drive.SetConfigurationListAT(nullptr), -1);
    }
  });
}

// ---------------------------------------------------------------------
// Lengths, offsets and the other checked settings.

TEST(DriveSercDrvSettings, LengthsAndOffsetsKeepTheirWordsWithinTheData) {
  // The steps build on each other on one drive, so their order matters: a refused step must leave
  // the length and offset that the step before had reached.
  struct Step {
    const char* pcWhat;
    int32_t lId;
    uint16_t uwValue;
    int32_t lResult;
    uint16_t uwLength, uwOffset;  // AT length and feedback offset after the step
  };
  // An accepted offset leaves room for the two words of a position: offset + 2 must not exceed the
  // length. Offset 8 just fits into length 10, and length 9 is then refused since 8 + 2 > 9.
  // Length 0 is the exception and takes offset 0 alone, resetting the one that was set.
  const Step aSteps[] = {
      {"length 10", 0x94, 10, 0, 10, 0},
      {"offset 9 (9 + 2 > 10)", 0x96, 9, -1, 10, 0},
      {"offset 8", 0x96, 8, 0, 10, 8},
      {"length 9 below offset + 2", 0x94, 9, -1, 10, 8},
      {"length 751", 0x94, 751, -1, 10, 8},
      {"length 0 clears the offset", 0x94, 0, 0, 0, 0},
      {"offset 5 with length 0", 0x96, 5, -1, 0, 0},
      {"offset 1 with length 0", 0x96, 1, -1, 0, 0},
      {"offset 0 with length 0", 0x96, 0, 0, 0, 0},
      {"length 750", 0x94, 750, 0, 750, 0},
      {"offset 748", 0x96, 748, 0, 750, 748},
      {"offset 749", 0x96, 749, -1, 750, 748},
      {"offset 65535", 0x96, 65535, -1, 750, 748},
  };
  InTask([&] {
    Generic g;
    for (const Step& s : aSteps) {
      SCOPED_TRACE(s.pcWhat);
      // The parameter write takes a pointer to a value that can be changed, and the steps are
      // const, hence the copy.
      uint16_t uw = s.uwValue;
      EXPECT_EQ(g.Write(s.lId, &uw), s.lResult);
      EXPECT_EQ(g.drive.m_uwConfigurationListATLength, s.uwLength);
      EXPECT_EQ(g.drive.m_uwPosFeedbackValOffset, s.uwOffset);
    }
    // The MDT side pairs its length with the command offset alone.
    uint16_t uw = 6;
    // Length 6 and offset 4 fit exactly, 4 + 2 = 6, so length 5 is refused. Length 0 clears the
    // command offset, while the feedback offset keeps the 748 from the last steps of the table.
    EXPECT_EQ(g.Write(0x95, &uw), 0);
    uw = 4;
    EXPECT_EQ(g.Write(0x97, &uw), 0);
    uw = 5;
    EXPECT_EQ(g.Write(0x95, &uw), -1);
    uw = 0;
    EXPECT_EQ(g.Write(0x95, &uw), 0);
    EXPECT_EQ(g.drive.m_uwPosCommandValOffset, 0);
    EXPECT_EQ(g.drive.m_uwPosFeedbackValOffset, 748);
  });
}

TEST(DriveSercDrvSettings, DeviceIdAndResolution) {
  InTask([] {
    Generic g;
    // The buffer has 81 bytes: 80 characters and the terminator fit, 81 characters do not, and the
    // refused text leaves the former one whole.
    EXPECT_EQ(g.WriteText(0xD4, std::string(80, 'A')), 0);
    EXPECT_EQ(std::string(g.drive.m_szConfiguredVendorDeviceId), std::string(80, 'A'));
    EXPECT_EQ(g.WriteText(0xD4, std::string(81, 'B')), -1);
    EXPECT_EQ(std::string(g.drive.m_szConfiguredVendorDeviceId), std::string(80, 'A'));
    // Zero is refused because the scaling divides by the resolution. The write goes to the user
    // value; the working copy follows with the calculation.
    uint32_t ul = 0;
    EXPECT_EQ(g.Write(0x8E, &ul), -1);
    EXPECT_EQ(g.drive.m_ulFeedbackResolutionUser, 524288u);
    ul = 4096;
    EXPECT_EQ(g.Write(0x8E, &ul), 0);
    EXPECT_EQ(g.drive.m_ulFeedbackResolutionUser, 4096u);
    EXPECT_EQ(g.drive.SetConfiguredVendorDeviceID(nullptr), -1);
  });
}

// ---------------------------------------------------------------------
// Connection.

TEST(DriveSercDrvConnection, ListModeCarriesTheParsedIdnsWithTheConfiguredLength) {
  InTask([] {
    Generic g;
    g.ListMode(true);
    ASSERT_EQ(g.WriteText(0x92, "S(47);P(1069);S(51)"), 0);
    // The length counts data words of two bytes and is set apart from the list, which has three
    // entries here.
    uint16_t uw = 4;
    ASSERT_EQ(g.Write(0x94, &uw), 0);
    QSMD_CONNECTION mdt{}, at{};
    bool bMasterFirst = true;
    g.drive.ConfigureConnection(true, &mdt, &at, &bMasterFirst);
    // The slave's own entry 0x87 comes first and the parsed list follows. Four entries of 4 bytes
    // give the 16 bytes of list length.
    EXPECT_EQ(std::vector<uint32_t>(at.aulConfigList, at.aulConfigList + 4),
              (std::vector<uint32_t>{0x87, 47, 0x842D, 51}));
    EXPECT_EQ(at.usConfigListActLength, 16);
    EXPECT_EQ(at.usConfigListMaxLength, 16);
    // Four bytes precede the data, then come the four configured words: 4 + 4 * 2 = 12.
    EXPECT_EQ(at.usLength, 12);
    EXPECT_EQ(at.usMaxLength, 12);
    EXPECT_EQ(g.drive.GetRealTimeDataSize(), 12);
    // No MDT list: the control word alone.
    EXPECT_EQ(mdt.aulConfigList[0], 0x86u);
    // One entry of 4 bytes remains, and the connection shrinks to the 4 bytes in front of the
    // data.
    EXPECT_EQ(mdt.usConfigListActLength, 4);
    EXPECT_EQ(mdt.usLength, 4);
    EXPECT_EQ(g.drive.GetMDTRealTimeDataSize(), 4);
    EXPECT_TRUE(bMasterFirst);
  });
}

TEST(DriveSercDrvConnection, TextModeHandsTheTextToTheSlave) {
  InTask([] {
    Generic g;
    ASSERT_EQ(g.WriteText(0x92, "S-0-0051.0.0;P-0-1040.0.1"), 0);
    uint16_t uw = 4;
    ASSERT_EQ(g.Write(0x94, &uw), 0);
    ASSERT_EQ(g.WriteText(0x93, "S-0-0047.0.0"), 0);
    QSMD_CONNECTION mdt{}, at{};
    bool b = true;
    g.drive.ConfigureConnection(true, &mdt, &at, &b);
    // The text is interpreted when the connection is configured: P sets bit 15 and the last field,
    // 1, goes to bit 16, so P-0-1040.0.1 becomes 0x00018000 with 1040 in the low bits.
    EXPECT_EQ(std::vector<uint32_t>(at.aulConfigList, at.aulConfigList + 3),
              (std::vector<uint32_t>{0x87, 51, 0x00018000u | 1040u}));
    EXPECT_EQ(at.usConfigListActLength, 12);
    EXPECT_EQ(at.usLength, 4 + 8);
    EXPECT_EQ(g.drive.GetRealTimeDataSize(), 12);
    EXPECT_EQ(std::vector<uint32_t>(mdt.aulConfigList, mdt.aulConfigList + 2), (std::vector<uint32_t>{0x86, 47}));
    EXPECT_EQ(mdt.usLength, 4 + 4);
    EXPECT_EQ(g.drive.GetMDTRealTimeDataSize(), 8);
  });
}

TEST(DriveSercDrvConnection, AnUnparsableTextIsReportedAndTheConfigurationGoesOn) {
  InTask([] {
    Generic g;
    // Text mode stores this without looking at it, so the write succeeds and the error appears no
    // earlier than in ConfigureConnection.
    ASSERT_EQ(g.WriteText(0x92, "S-0-0051.0.0;garbage"), 0);
    ASSERT_EQ(g.WriteText(0x93, "S-0-0047.0.0"), 0);
    CL_ErrorController* pErr = g.drive.GetErrorController();
    ASSERT_NE(pErr, nullptr);
    // Checked before the call as well, so that the state found afterwards is known to come from
    // the configuration.
    EXPECT_FALSE(pErr->TestState(0));
    QSMD_CONNECTION mdt{}, at{};
    bool b = true;
    g.drive.ConfigureConnection(true, &mdt, &at, &b);
    EXPECT_TRUE(pErr->TestState(0));
    // What came before the error stays; the MDT is configured all the same.
    EXPECT_EQ(at.aulConfigList[0], 0x87u);
    EXPECT_EQ(at.aulConfigList[1], 51u);
    EXPECT_EQ(std::vector<uint32_t>(mdt.aulConfigList, mdt.aulConfigList + 2), (std::vector<uint32_t>{0x86, 47}));
  });
}

TEST(DriveSercDrvConnection, WithoutTheConfigureFlagOnlyTheSlavesDefaults) {
  InTask([] {
    Generic g;
    g.ListMode(true);
    ASSERT_EQ(g.WriteText(0x92, "S(47)"), 0);
    QSMD_CONNECTION mdt{}, at{};
    bool b = true;
    // A parsed list is present, but without the flag none of it reaches the connections: the
    // structures keep the zeros they were created with, and the real-time size is 0.
    g.drive.ConfigureConnection(false, &mdt, &at, &b);
    EXPECT_EQ(at.usConfigListActLength, 0);
    EXPECT_EQ(at.aulConfigList[0], 0u);
    EXPECT_EQ(at.usLength, 0);
    EXPECT_EQ(mdt.usLength, 0);
    EXPECT_EQ(g.drive.GetRealTimeDataSize(), 0);
  });
}

// ---------------------------------------------------------------------
// Display.

TEST(DriveSercDrvShow, GenericSection) {
  InTask([] {
    Generic g;
    // The checks look for pieces of the output, so other sections that Show prints do not matter
    // to them.
    std::string s = Captured([&] { g.drive.Show(-1); });
    EXPECT_NE(s.find("\n\n####### DriveSercDrv::Show() #######\n"), std::string::npos) << s;
    EXPECT_NE(s.find("m_bDirectionUser             = rechts\n"), std::string::npos);
    EXPECT_NE(s.find("m_bCalculateParams           = false\n"), std::string::npos);
    EXPECT_NE(s.find("--- Konfigurierbarer Echtzeitkanal ---\n"), std::string::npos);
    EXPECT_NE(s.find("TelegramType = 0x4h (S-0-0015)\n"), std::string::npos);
    EXPECT_NE(s.find("IDN-Liste AT (S-0-0016) ist NULL"), std::string::npos);
    EXPECT_NE(s.find("IDN-Liste MDT (S-0-0024) ist NULL"), std::string::npos);
    EXPECT_NE(s.find("Primary Operation Mode=0x3h (S-0-0032)\n"), std::string::npos);
    EXPECT_NE(s.find("\n" + std::string(38, '-') + "\n"), std::string::npos);

    g.ListMode(true);
    ASSERT_EQ(g.WriteText(0x92, "S(47);P(1069)"), 0);
    g.drive.m_bDirectionUser = false;
    s = Captured([&] { g.drive.Show(-1); });
    // The display takes the stored entry apart again: 0x842D has bit 15 set and is shown as P with
    // the number 1069.
    EXPECT_NE(s.find("IDN-Liste AT[2] (S-0-0016):\nIndex:0  IDN:S-47\nIndex:1  IDN:P-1069\n"), std::string::npos) << s;
    EXPECT_NE(s.find("m_bDirectionUser             = links\n"), std::string::npos);
  });
}

// ---------------------------------------------------------------------
// Scaling and the acceleration limit, with a master in the phase given.

class SercDrvScaling : public testing::Test {
 protected:
  void SetUp() override {
    // The master has to exist before a drive is made ready, as Ready sets the phase through
    // g_pSercos3.
    InTask([&] { m_pMaster = new CL_Sercos3(S_LogicalAddress{0x8086, 0, 0}); });
  }
  void TearDown() override {
    InTask([&] { delete m_pMaster; });
  }
  // A drive past phase 2 with the master in the phase.
  static void Ready(Generic& g, int32_t lPhase, int32_t lSlaveType = CL_SercosSlave::SLAVETYPE_ACTIVE) {
    g_pSercos3->m_lPhase = lPhase;
    // This is the state TasksPhase2 leaves on the bus; CalculateParams refuses a drive that has
    // not come so far. The slave type is set as well because the limits depend on it.
    g.drive.m_ParType = E_PAR_TYPE_DRIVE_VERSION_READ;
    g.drive.m_lSlaveType = lSlaveType;
  }
  CL_Sercos3* m_pMaster = nullptr;
};

TEST_F(SercDrvScaling, UnitsAndVelocityByCycleTime) {
  struct Case {
    int32_t lT;
    float fIntMaxVel;
    double dIncr2Unit;
  };
  // The internal velocity grows with the cycle time, m_fMaxVel * T / 100000: 18000 * 2 / 100000 =
  // 0.36. The factor m_dIncr2Unit falls with it, 1000 / T.
  for (const Case& c : {Case{1, 0.18f, 1000.0}, Case{2, 0.36f, 500.0}, Case{4, 0.72f, 250.0}}) {
    SCOPED_TRACE(c.lT);
    CycleTime t(c.lT);
    InTask([&] {
      Generic g;
      Ready(g, 2);
      EXPECT_EQ(g.drive.CalculateParams(), 0);
      EXPECT_FLOAT_EQ(g.drive.m_fMaxVel, 18000.0f);
      EXPECT_FLOAT_EQ(g.drive.m_fIntMaxVel, c.fIntMaxVel);
      EXPECT_DOUBLE_EQ(g.drive.m_dUnitsPerIncr, 360.0 / 524288.0);
      EXPECT_DOUBLE_EQ(g.drive.m_dUnitsPerIncrDirection, 360.0 / 524288.0);
      EXPECT_DOUBLE_EQ(g.drive.m_dIncr2Unit, c.dIncr2Unit);
      EXPECT_DOUBLE_EQ(g.drive.m_dUnitsSecPerIncrCyc, 1000.0 * 360.0 / 524288.0 / c.lT);
      // An acceleration counts the cycle time twice, hence its square: with T = 4 the factor is
      // 1e6 / 16, where the velocity above has 1000 / 4.
      EXPECT_DOUBLE_EQ(g.drive.m_dUnitsSecSecPerIncrCycCyc, 1e6 * 360.0 / 524288.0 / (c.lT * c.lT));
      // A calculation in phase 2 already counts as done, though the parameter state moves on in
      // phase 3 alone.
      EXPECT_TRUE(g.drive.m_bCalculateParams);
      // Phase 2 leaves the state as it was.
      EXPECT_EQ(g.drive.m_ParType, E_PAR_TYPE_DRIVE_VERSION_READ);
    });
  }
}

TEST_F(SercDrvScaling, UserVelocityByKindOfSlave) {
  struct Case {
    int32_t lSlaveType;
    float fUser;
    float fMaxVel;
  };
  // An active drive takes the smaller of the user's value and its own 18000. A virtual one has no
  // such limit and takes 20000 as it is, and for a disabled one the user's value is ignored.
  const Case aCases[] = {
      {CL_SercosSlave::SLAVETYPE_ACTIVE, 10000.0f, 10000.0f},
      {CL_SercosSlave::SLAVETYPE_ACTIVE, 20000.0f, 18000.0f},
      {CL_SercosSlave::SLAVETYPE_VIRTUAL, 20000.0f, 20000.0f},
      {CL_SercosSlave::SLAVETYPE_DISABLED, 10000.0f, 18000.0f},
  };
  CycleTime t(1);
  for (const Case& c : aCases) {
    InTask([&] {
      Generic g;
      Ready(g, 3, c.lSlaveType);
      g.drive.m_fMaxVelUser = c.fUser;
      g.drive.CalculateParams();
      EXPECT_FLOAT_EQ(g.drive.m_fMaxVel, c.fMaxVel) << c.lSlaveType << " " << c.fUser;
    });
  }
}

TEST_F(SercDrvScaling, OutsidePhasesTwoAndThreeOrBeforePhaseTwoNothingChanges) {
  CycleTime t(1);
  InTask([] {
    for (int32_t lParType : {1, 2}) {
      Generic g;
      Ready(g, 3);
      g.drive.m_ParType = lParType;
      // A changed user value makes a partial run visible: the working feed constant must still be
      // 360 after the refusal, so the state is checked before any user value is taken over.
      g.drive.m_dFeedConstantUser = 720.0;
      EXPECT_EQ(g.drive.CalculateParams(), -1);
      EXPECT_FALSE(g.drive.m_bCalculateParams);
      EXPECT_EQ(g.drive.m_ParType, lParType);
      EXPECT_DOUBLE_EQ(g.drive.m_dFeedConstant, 360.0);
    }
    // Here the parameter state is far enough and the master's phase alone causes the refusal.
    for (int32_t lPhase : {0, 1, 4}) {
      Generic g;
      Ready(g, lPhase);
      EXPECT_EQ(g.drive.CalculateParams(), -1) << lPhase;
      EXPECT_FALSE(g.drive.m_bCalculateParams);
      EXPECT_FLOAT_EQ(g.drive.m_fIntMaxVel, 0.0f);
    }
  });
}

TEST_F(SercDrvScaling, PhaseThreeCompletesTheParameterState) {
  CycleTime t(1);
  InTask([] {
    Generic g;
    Ready(g, 3);
    g.drive.m_bDirectionUser = false;
    g.drive.m_lGearInUser = 2;
    g.drive.m_lGearOutUser = 3;
    g.drive.m_ulModuloValueUser = 1000;
    uint32_t ulRes = 1000;
    ASSERT_EQ(g.Write(0x8E, &ulRes), 0);
    EXPECT_EQ(g.drive.CalculateParams(), 0);
    EXPECT_EQ(g.drive.m_ParType, E_PAR_TYPE_DRIVE_DATA_WRITTEN);
    EXPECT_DOUBLE_EQ(g.drive.m_dDirection, -1.0);
    // The gear scales the feed: 360 * 2 / 3 = 240. Over 1000 increments that is 0.24 units each,
    // and the reversed direction puts the minus sign into m_dUnitsPerIncrDirection alone.
    EXPECT_DOUBLE_EQ(g.drive.m_dIntFeedConstant, 240.0);
    EXPECT_EQ(g.drive.m_ulFeedbackResolution, 1000u);
    EXPECT_EQ(g.drive.m_ulModuloValue, 1000u);
    EXPECT_DOUBLE_EQ(g.drive.m_dUnitsPerIncrDirection, -0.24);
  });
}

TEST_F(SercDrvScaling, MaximumAccelerationFromCurrentTorqueConstantAndInertia) {
  struct Case {
    int32_t lT;
    double dIntMaxAcc;
  };
  // The internal limit is m_fMaxAcc * T * T / 1e8: 3666930 / 1e8 = 0.0366693 for T = 1, four times
  // that for T = 2 and sixteen times for T = 4.
  for (const Case& c : {Case{1, 0.0366693}, Case{2, 0.146677}, Case{4, 0.586709}}) {
    SCOPED_TRACE(c.lT);
    CycleTime t(c.lT);
    InTask([&] {
      Generic g;
      Ready(g, 3);
      EXPECT_EQ(g.drive.CalculateParams(), 0);
      // The peak current is the smaller of motor and controller, both 10000 mA by default. Times
      // the torque constant 0.8 it gives the torque limit of 8000 below.
      EXPECT_EQ(g.drive.m_lDrivePeakCurrentmA, 10000);
      EXPECT_NEAR(g.drive.m_dMaxTorqueLimit, 8000.0, 1e-3);
      EXPECT_DOUBLE_EQ(g.drive.m_dTotalReducedInertia, 0.0001);
      EXPECT_NEAR(g.drive.m_fMaxAcc, 3666930.0, 1.0);
      // The tolerance is relative because the expected values are rounded to six digits and differ
      // by a factor of 16.
      EXPECT_NEAR(g.drive.m_dIntMaxAcc, c.dIntMaxAcc, c.dIntMaxAcc * 1e-5);
    });
  }
}

TEST_F(SercDrvScaling, UserAccelerationByKindOfSlave) {
  struct Case {
    int32_t lSlaveType;
    float fUser;
    float fMaxAcc;
    double dIntMaxAcc;
  };
  // As with the velocity, the active drive is held to the smaller of the two values: 5e6 is cut to
  // the 3666930 it can reach itself. The virtual one keeps 5e6, which is 0.05 internally.
  const Case aCases[] = {
      {CL_SercosSlave::SLAVETYPE_ACTIVE, 1e6f, 1e6f, 0.01},
      {CL_SercosSlave::SLAVETYPE_ACTIVE, 5e6f, 3666930.0f, 0.0366693},
      {CL_SercosSlave::SLAVETYPE_VIRTUAL, 5e6f, 5e6f, 0.05},
  };
  CycleTime t(1);
  for (const Case& c : aCases) {
    InTask([&] {
      Generic g;
      Ready(g, 3, c.lSlaveType);
      g.drive.m_fMaxAccUser = c.fUser;
      g.drive.CalculateParams();
      EXPECT_NEAR(g.drive.m_fMaxAcc, c.fMaxAcc, 1.0) << c.fUser;
      EXPECT_NEAR(g.drive.m_dIntMaxAcc, c.dIntMaxAcc, c.dIntMaxAcc * 1e-5);
    });
  }
}

TEST_F(SercDrvScaling, DriveValueWritesAfterTheCalculation) {
  CycleTime t(1);
  InTask([] {
    Generic g;
    // Before the calculation the writes only store.
    int32_t l = 5000;
    EXPECT_EQ(g.Write(0x89, &l), 0);
    // The smaller of motor 5000 and controller 10000 is taken at once, while the acceleration
    // keeps its default until a calculation has been made.
    EXPECT_EQ(g.drive.m_lDrivePeakCurrentmA, 5000);
    EXPECT_FLOAT_EQ(g.drive.m_fMaxAcc, 3642805.0f);
    l = 10000;
    EXPECT_EQ(g.Write(0x89, &l), 0);
    uint16_t uwRpm = 1500;
    EXPECT_EQ(g.Write(0x8B, &uwRpm), 0);
    EXPECT_FLOAT_EQ(g.drive.m_fMaxVel, 18000.0f);

    Ready(g, 3);
    uwRpm = 3000;
    ASSERT_EQ(g.Write(0x8B, &uwRpm), 0);
    ASSERT_EQ(g.drive.CalculateParams(), 0);
    // The reference for the halves below, taken with full current, the torque constant 0.8 and
    // inertia 1.
    const float fAcc = g.drive.m_fMaxAcc;

    l = 5000;
    // The controller's value changes the peak current but starts no new calculation of the
    // acceleration; the motor's value, written further down, does.
    EXPECT_EQ(g.Write(0x8A, &l), 0);
    EXPECT_EQ(g.drive.m_lDrivePeakCurrentmA, 5000);
    EXPECT_FLOAT_EQ(g.drive.m_fMaxAcc, fAcc) << "no new calculation";
    // Back to 10000, so that the halving that follows comes from the motor's current alone.
    l = 10000;
    EXPECT_EQ(g.Write(0x8A, &l), 0);
    l = 5000;
    EXPECT_EQ(g.Write(0x89, &l), 0);
    EXPECT_NEAR(g.drive.m_fMaxAcc, fAcc / 2, 1.0);

    uwRpm = 1500;
    EXPECT_EQ(g.Write(0x8B, &uwRpm), 0);
    // After the calculation a new speed acts immediately: 1500 * 360 / 60 = 9000, and internally
    // 9000 / 100000 = 0.09.
    EXPECT_FLOAT_EQ(g.drive.m_fMaxVel, 9000.0f);
    EXPECT_FLOAT_EQ(g.drive.m_fIntMaxVel, 0.09f);
    EXPECT_FLOAT_EQ(g.drive.m_fMaxSpeed, 1500.0f);

    // The torque constant takes effect at the next calculation.
    uint16_t uwKt = 1600;
    EXPECT_EQ(g.Write(0x8D, &uwKt), 0);
    EXPECT_DOUBLE_EQ(g.drive.m_stTorqueConstant.dNormValue, 1.6);
    EXPECT_NEAR(g.drive.m_fMaxAcc, fAcc / 2, 1.0);
    float fJ = 2.0f;
    // Writing the inertia starts the calculation that also picks up the waiting torque constant:
    // 1.6 / 0.8 doubles the torque and the inertia 2 halves the result, so the half from the motor
    // current remains.
    EXPECT_EQ(g.Write(0x8C, &fJ), 0);
    EXPECT_NEAR(g.drive.m_fMaxAcc, fAcc / 2, 1.0) << "twice the torque, twice the inertia";
  });
}

TEST_F(SercDrvScaling, DriveValuesOutsideTheirLimitsChangeNothing) {
  InTask([] {
    Generic g;
    Ready(g, 3);
    // The calculation comes first, because from then on an accepted value could change the
    // acceleration; the check of m_fMaxAcc would notice it.
    ASSERT_EQ(g.drive.CalculateParams(), 0);
    const float fAcc = g.drive.m_fMaxAcc;
    for (int32_t l : {-1, 1000001, INT32_MIN}) {
      // The setters are called directly, without the parameter in front, so the limits have to be
      // kept by the setters themselves.
      EXPECT_EQ(g.drive.SetMotorPeakC(&l), -103);
      EXPECT_EQ(g.drive.SetControllerPeakC(&l), -103);
    }
    // NaN compares false with both limits, so a check that merely looks for too small or too large
    // would let it through. The other values lie just outside 0.1 to 1000000.
    for (float f : {0.05f, 1000001.0f, std::numeric_limits<float>::quiet_NaN(), -1.0f})
      EXPECT_EQ(g.drive.SetJGesamt(&f), -103) << f;
    EXPECT_EQ(g.drive.SetMotorPeakC(nullptr), -103);
    EXPECT_EQ(g.drive.m_lMotorPeakC, 10000);
    EXPECT_EQ(g.drive.m_lControllerPeakC, 10000);
    EXPECT_EQ(g.drive.m_lDrivePeakCurrentmA, 10000);
    EXPECT_FLOAT_EQ(g.drive.m_fJGesamt, 1.0f);
    EXPECT_FLOAT_EQ(g.drive.m_fMaxAcc, fAcc);
  });
}

TEST_F(SercDrvScaling, ZeroCurrentGivesNoAccelerationButNoFailure) {
  InTask([] {
    Generic g;
    Ready(g, 3);
    // Zero is within the limits and is a valid setting. It gives torque and acceleration 0, and
    // the calculation still reports success.
    int32_t l = 0;
    ASSERT_EQ(g.Write(0x89, &l), 0);
    EXPECT_EQ(g.drive.CalculateParams(), 0);
    EXPECT_FLOAT_EQ(g.drive.m_fMaxAcc, 0.0f);
    EXPECT_EQ(g.drive.m_dMaxTorqueLimit, 0.0);
  });
}

TEST_F(SercDrvScaling, TheCalculationIsRecordedAsTheAxissLastCallAlsoWhenItFails) {
  InTask([] {
    ASSERT_NE(g_pTestIecPouCallContr, nullptr);
    Generic g;
    auto recorded = [&] {
      // 99 is no result of the calculation, so a record without a return value cannot pass for
      // one.
      int32_t l = 99;
      EXPECT_STREQ(g.axis.GetLastIecPouName(), "CalculateParams");
      EXPECT_EQ(g.axis.GetSizeOfLastIecPouReturn(), 4);
      // The recorded return is raw bytes; the size check of 4 just before says that an int32_t can
      // be copied from it.
      if (g.axis.GetLastIecPouReturn() != nullptr) std::memcpy(&l, g.axis.GetLastIecPouReturn(), sizeof l);
      return l;
    };
    CL_TestIecPouCallContr::SetTestIecPouCallEnable(true);
    // The drive is not ready yet, so the calculation is refused at its start; the record must be
    // there with the -1 all the same.
    EXPECT_EQ(g.drive.CalculateParams(), -1);
    EXPECT_EQ(recorded(), -1);
    Ready(g, 3);
    EXPECT_EQ(g.drive.CalculateParams(), 0);
    EXPECT_EQ(recorded(), 0);
    int32_t l = 0;
    // A later call takes the place of the calculation in the record, which holds the axis's last
    // call alone.
    EXPECT_EQ(g.drive.GetRtDriveDataDint(0, &l), -1);
    EXPECT_STREQ(g.axis.GetLastIecPouName(), "GetRtDriveDataDint");
    // The switch is static and outlasts this test's objects, so it is turned off again for the
    // tests that follow.
    CL_TestIecPouCallContr::SetTestIecPouCallEnable(false);
  });
}

TEST_F(SercDrvScaling, RealTimeDriveDataAreNotSupported) {
  InTask([] {
    Generic g;
    int32_t l = 77;
    EXPECT_EQ(g.drive.SetRtDriveDataType(0, 1), -1);
    EXPECT_EQ(g.drive.GetRtDriveDataDint(0, &l), -1);
    // The 77 set before shows that the refused read leaves the caller's variable untouched.
    EXPECT_EQ(l, 77);
    EXPECT_EQ(g.drive.TasksPhase3End(), -1) << "master in phase 0";
  });
}

}  // namespace
