// The drive's display on the shell's console: which sections each level
// prints, in which order, and that printing changes nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "DriveOrim.h"
#include "DriveTestDrive.h"
#include "kernelHost.h"

using namespace drivetest;

namespace {

// Runs f in a task of the simulated kernel and returns what it printed to stdout. The first flush
// keeps text already buffered out of the capture; the second pushes f's own buffered output into
// it before the capture ends.
template <class F>
std::string Captured(F&& f) {
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  host::runInTaskFn(std::forward<F>(f));
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

// Includes the leading newline and both rules, so tests can match it as an exact prefix or join it
// to a section's text. The address is the one a default-constructed TestDrive prints.
const std::string kHeader =
    "\n-------------------------------------\nlLogischAdresse= 0x84000001\n-------------------------------------\n";

// Counts overlapping matches too, since the search resumes one character after each hit: "aa" is
// found twice in "aaa".
size_t Count(const std::string& s, const std::string& sWhat) {
  size_t n = 0;
  for (size_t i = s.find(sWhat); i != std::string::npos; i = s.find(sWhat, i + 1)) n++;
  return n;
}

// A level is a bit mask, and one bit from 0 to 8 is enough for the header. 0x208 has bits 3 and 9
// and prints it; 0x600 has only bits 9 and 10 and does not.
TEST(DriveShow, TheHeaderOnlyWithBitsZeroToEight) {
  struct Case {
    int32_t lLevel;
    bool bHeader;
  } const cases[] = {{0x008, true}, {0x001, true}, {0x100, true}, {0x200, false}, {0x400, false},
                     {0x800, false}, {0x600, false}, {0x208, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lLevel);
    TestDrive d;
    const std::string s = Captured([&] { d.Show(c.lLevel); });
    // rfind with position 0 can match only at the start of the text, so this is a prefix test. The
    // count below also catches a header that is repeated or printed later.
    EXPECT_EQ(s.rfind(kHeader, 0) == 0, c.bHeader) << s;
    EXPECT_EQ(Count(s, "lLogischAdresse"), c.bHeader ? 1u : 0u) << s;
  }
  // Bit 3 has no section: the header alone.
  TestDrive d;
  EXPECT_EQ(Captured([&] { d.Show(0x008); }), kHeader);
}

TEST(DriveShow, EverySectionInItsOrder) {
  TestDrive d;
  // -1 sets every bit of the level, so all sections are requested at once.
  const std::string s = Captured([&] { d.Show(-1); });
  const char* const apcInOrder[] = {
      "lLogischAdresse= 0x84000001\n",
      "interne Member\n",
      "** allgemeine Member **\nCycleTime= ",
      "** interne Member der Objektparameter **\nm_dDirection= 1.000000\n",
      "** interne Member der Sercos-Parameter **\nm_dDrivePeakCurrentDigit= ",
      "m_fCurrIGain= ",            // written parameters
      "m_lDrivePeakCurrentmA= ",   // read parameters
      "P(19) : m_plVelLoad[0]= 0x",  // raw written values
      "P(628) : m_lTestSwitch2= 0x",
      "P(4) : m_stMaxVelocityContolPGain= 0x",  // raw read values
      "P(1071) : m_stJerkConversionFactor= 0x",
      "Umrechungsfaktoren\nm_dSpeedToUnitsSec= ",
      "Overload\nm_bOverload= false\n",
      "GetEncoderPosition()= ",
      "DelayTimes:\nm_bPosDelayDataFromSercos= 0\n",
      "Konstanten\nm_dKVoltShift= ",
      "m_dZkValueDefaultConst= ",
      "DRV_DRIVE_STOP_MODE_DEFAULT= 0\n",
      "SSLAVE_HW_VERSION_DEFAULT= HW_VERSION_DEFAULT  \n",
      "Steuerwort      P(402)= 0x",
      "Simuliertes Statuswort= 0x",
  };
  // Each search starts one character past the previous hit, so a text that is present but printed
  // too early fails as well. Text between the listed entries is not checked.
  size_t at = 0;
  for (const char* pc : apcInOrder) {
    const size_t i = s.find(pc, at);
    ASSERT_NE(i, std::string::npos) << pc << "\n" << s;
    at = i + 1;
  }
  // Level 0 from the shell asks for the same.
  EXPECT_EQ(Captured([&] { d.Show(0xFFF); }), s);
}

TEST(DriveShow, ConstantsOnly) {
  TestDrive d;
  d.m_dZkValueDefaultConst = 325.0;
  d.m_dKVoltShift = 4.0;
  const std::string s = Captured([&] { d.Show(0x200); });
  // Here 4.0 is expected as "4" and 325.0 as "325", without the six decimals seen in the overload
  // section.
  EXPECT_EQ(s.rfind("Konstanten\nm_dKVoltShift= 4\n", 0), 0u) << s;
  EXPECT_NE(s.find("\nm_dZkValueDefaultConst= 325\nDRV_DRIVE_STOP_MODE_DEFAULT= 0\n"), std::string::npos) << s;
  // The 33 constant members, one a line, before the defines.
  EXPECT_EQ(Count(s.substr(0, s.find("DRV_")), "\n"), 1u + 33u) << s;
  const char* const apcDefines[] = {
      "DRV_DRIVE_STOP_MODE_DEFAULT= 0\n", "DRV_ENCODERTYPE_DEFAULT= 2\n", "DRV_ENCODER_POSITION_STATE_DEFAULT= 0\n",
      "DRV_EZB_J_BRAKE_DEFAULT= 0\n", "DRV_FEEDBACKRESOLUTION_DEFAULT= 524288\n", "DRV_FEEDBACK_CURRENT_DEFAULT= 0\n",
      "DRV_I2T_DEFAULT= 0\n", "DRV_MAX_CURRENT_CONTROL_P_GAIN_S3_VALUE_DEFAULT= 8400\n",
      "DRV_NOMINALSPEED_DEFAULT= 3000\n", "DRV_MAX_VELOCITY_CONTROL_P_GAIN_S3_VALUE_DEFAULT= 2000\n",
      "DRV_MAX_VELOCITY_CONTROL_I_GAIN_S3_VALUE_DEFAULT= 1000\n", "DRV_MAX_MOTOR_NOM_CURR_FACTOR= 500\n",
      "DRV_MIN_MOTOR_NOM_CURR_FACTOR= 10\n", "DRV_MOTORPARTNUMBER_DEFAULT= MOTOR_PARTNUMBER_DEF\n",
      "DRV_MOTORSERIALNUMBER_DEFAULT= MOTOR_SER_NUMBER_DEF\n", "DRV_MOTORTYPE_DEFAULT= MOTOR_TYPE_DEFAULT  \n",
      "DRV_MOTOR_NOM_CURR_FACTOR_DEFAULT= 100\n", "DRV_TORQUE_VEL_GRADIENT_DEFAULT= 0\n",
      "DRV_TORQUE_VEL_MAX_DEFAULT= 0\n", "DRV_TORQUE_VEL_MIN_DEFAULT= 0\n", "DRV_UZK_INFLUENCE_DEFAULT= 0\n",
      "SSLAVE_CONTROLLERPARTNUMBER_DEFAULT= CONTR_PARTNUMBER_DEF\n",
      "SSLAVE_CONTROLLERSERIALNUMBER_DEFAULT= CONTR_SER_NUMBER_DEF\n",
      "SSLAVE_HW_VERSION_DEFAULT= HW_VERSION_DEFAULT  \n"};
  std::string sDefines;
  for (const char* pc : apcDefines) sDefines += pc;
  // Compares from the first define to the end of the output, so order and wording must match and
  // nothing may follow the last define.
  EXPECT_EQ(s.substr(s.find("DRV_DRIVE_STOP_MODE_DEFAULT")), sDefines);
}

TEST(DriveShow, OverloadAndCyclicWords) {
  TestDrive d;
  d.m_dLowLimit = -1.5;
  d.m_dHighLimit = 2.25;
  d.m_dMaxTorqueLimit = 1000.0;
  // Both states run on the same drive, so only the flag's text may differ. Level 0x080 is bit 7,
  // hence the header in front.
  for (bool bOverload : {false, true}) {
    d.m_bOverload = bOverload;
    EXPECT_EQ(Captured([&] { d.Show(0x080); }),
              kHeader + "Overload\nm_bOverload= " + (bOverload ? "true" : "false") +
                  "\nm_dLowLimit= -1.500000\nm_dHighLimit= 2.250000\nm_dMaxTorqueLimit= 1000.000000\n"
                  "m_bOverloadQuit= true\n-------------------------------------\n");
  }
  d.m_SendImage.uwDriveWord = 0xE000;
  d.m_wOrimControlWord = 0x0110;
  d.m_ReceiveImage.uwDriveWord = 0xC008;
  // The three words fill the start of the receive data in the order they are shown: two position
  // words, then the status word expected as P(406). 0x0012 also checks the padding to four hex
  // digits.
  const uint16_t auw[3] = {0x1234, 0xABCD, 0x0012};
  std::memcpy(d.m_ReceiveImage.aucData, auw, sizeof auw);
  d.m_wSimulatedStatusWord = 0x8000;
  EXPECT_EQ(Captured([&] { d.Show(0x400); }),
            "Steuerwort      P(402)= 0xE000\n"
            "OrimSteuerwort  P(403)= 0x0110\n"
            "Statuswort      P(405)= 0xC008\n"
            "Position[0]     P(404)= 0x1234\n"
            "Position[1]     P(404)= 0xABCD\n"
            "OrimStatuswort  P(406)= 0x0012\n"
            "Simuliertes Statuswort= 0x8000\n");
}

TEST(DriveShow, PositionDataShowTheEncoderPosition) {
  TestDrive d;
  // -1 masked with 0xFFFF gives 65535, and 65535 * 0.5 units per increment is the expected
  // 32767.5. The raw position is still printed as -1.
  d.m_lPosition[0] = -1;
  d.m_ulEncoderPositionMask = 0xFFFF;
  d.m_dUnitsPerIncr = 0.5;
  // Index 4 must be the last reference position shown, because the delay times have to follow
  // directly.
  d.m_lRefPosition[4] = 77;
  const std::string s = Captured([&] { d.Show(0x100); });
  EXPECT_EQ(s.rfind(kHeader + "GetEncoderPosition()= 32767.500000\nm_dOffset= ", 0), 0u) << s;
  EXPECT_NE(s.find("m_lPosition[0]= -1\n"), std::string::npos) << s;
  EXPECT_NE(s.find("m_lRefPosition[4]= 77\nDelayTimes:\n"), std::string::npos) << s;
}

// The display reads: the drive's bytes are the same afterwards.
TEST(DriveShow, ShowingChangesNothing) {
  TestDrive d;
  d.m_lPosition[0] = 123;
  d.m_wDeviceState = 9;
  d.m_wFeedBackCurrent = 4;
  // Compares the object's own bytes, pointers included, but not what those pointers refer to. The
  // copy must be taken after the members are set and before Show runs.
  std::vector<uint8_t> before(sizeof d);
  std::memcpy(before.data(), static_cast<const void*>(&d), sizeof d);
  Captured([&] { d.Show(-1); });
  EXPECT_EQ(std::memcmp(before.data(), static_cast<const void*>(&d), sizeof d), 0);
}

TEST(DriveShow, AnAddressWithoutAxisPrintsNothing) {
  // Level 0x100 would print at least the header for an existing drive, so empty output shows that
  // no drive was displayed.
  EXPECT_EQ(Captured([] { ShowDriveOrimPar(0x66090000, 0x100); }), "");
  EXPECT_EQ(Captured([] { ShowDriveOrimPar(0, 0); }), "");
}

}  // namespace
