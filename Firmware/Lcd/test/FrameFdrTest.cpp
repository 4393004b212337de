// The device-replacement dialogs on the 20 × 4 display with the built-in
// texts: a manager double with configured and physical devices, the
// placeholders, and what each entry does.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FastDeviceReplacementManager.h"
#include "FrameHandlerMainDisplay.h"
#include "FrameTestDisplay.h"
#include "Lcd.h"
#include "LcdNeighbours.h"
#include "Sercos3Slave.h"
#include "SercosDevice.h"
#include "semLib.h"

namespace {

using frametest::FrameFixture;

// A configured device: its name as the framework would read it.
class Device final : public CL_SercosDevice {
 public:
  // The instance is the position in Start's name list, so a saved address tells which device was
  // meant.
  Device(uint32_t ulInstance, std::string sName)
      : CL_SercosDevice(S_LogicalAddress{0x8011, ulInstance, 0}, 0, nullptr, 1), m_sName(std::move(sName)) {}
  CL_SercosSlave* GetSercosSlaveRef() override { return m_pSercosSlave; }
  // Gives the name only for the device's own module type and instance with parameter 0, and an
  // empty text for other addresses. The pointer is good as long as the device lives.
  const char* LeseName(S_LogicalAddress st) const override {
    const S_LogicalAddress own = GibStLogAdr();
    return st.ulModuleType == own.ulModuleType && st.ulInstance == own.ulInstance && st.ulParameterId == 0
               ? m_sName.c_str()
               : "";
  }

 private:
  std::string m_sName;
};

// Stands in for the real manager and records what the dialog asks of it. The two device lists are
// handed out by pointer, so the dialog's removals show directly in m_log and m_phy.
class Manager : public CL_FastDeviceReplacementManager {
 public:
  // Created empty, so a task that waits on it blocks until somebody gives it.
  Manager() : m_sem(semBCreate(SEM_Q_FIFO, SEM_EMPTY)) {}
  ~Manager() override { semDelete(m_sem); }
  std::vector<CL_SercosDevice*>* GetUnconnectedDevicesLog() override { return &m_log; }
  std::vector<S_FDRDevicePhy>* GetUnconnectedDevicesPhy() override { return &m_phy; }
  uint32_t GetDevicesToReplace() const override { return m_ulTotal; }
  uint32_t GetCurrentDevice() const override { return m_ulCurrent; }
  void SetCurrentDevice(uint32_t ul) override { m_ulCurrent = ul; }
  SEM_ID GetWaitSemaphore() const override { return m_sem; }
  // Keeps each call as three digits in the order done, error, no trigger: "100" is a finished
  // replacement, "110" one that was given up.
  int32_t StopFDR(BOOL bDone, BOOL bError, BOOL bNoTrigger) override {
    m_stops.push_back(std::to_string(bDone) + std::to_string(bError) + std::to_string(bNoTrigger));
    // Null until SetLcd has been called. The dialog flag is cleared before the redraw, so that the
    // display no longer counts as being in a replacement when it draws.
    if (m_pLcd != nullptr) {
      m_pLcd->SetFDRInProgress(false);
      m_pLcd->ShowCurrentFrame();
    }
    return 0;
  }
  int32_t FDRTimeoutTrigger() override {
    ++m_lTriggers;
    return 0;
  }
  void SetLcd(CL_Lcd* p) override { m_pLcd = p; }

  std::vector<CL_SercosDevice*> m_log;
  std::vector<S_FDRDevicePhy> m_phy;
  uint32_t m_ulTotal = 0, m_ulCurrent = 0;
  SEM_ID m_sem;
  std::vector<std::string> m_stops;
  int m_lTriggers = 0;
  CL_Lcd* m_pLcd = nullptr;
};

// The save hook is a plain function pointer, so its lambda cannot capture the fixture. The record
// therefore lives in a static, which SetUp has to empty for each test.
std::vector<S_LogicalAddress>& saves() {
  static std::vector<S_LogicalAddress> v;
  return v;
}
// What the save hook returns next; a test sets it to make the store fail, and SetUp puts it back
// to 0.
int32_t& saveResult() {
  static int32_t l = 0;
  return l;
}

class FrameFdrTest : public FrameFixture {
 protected:
  std::string LanguageFile() const override { return ""; }
  CL_FastDeviceReplacementManager* Manager() override { return &m_manager; }
  void SetUp() override {
    saves().clear();
    saveResult() = 0;
    // Installed before the base fixture's SetUp, so the hook is in place when the display comes
    // up.
    CL_LcdNeighbours::m_pfnSysSaveParByLogAddr = [](const S_LogicalAddress* p) {
      saves().push_back(*p);
      return saveResult();
    };
    FrameFixture::SetUp();
  }
  void TearDown() override {
    // The base fixture goes first and the devices and slaves last, because the manager's lists
    // hold plain pointers to them.
    FrameFixture::TearDown();
    CL_LcdNeighbours::m_pfnSysSaveParByLogAddr = nullptr;
    InTask([this] {
      m_devices.clear();
      m_slaves.clear();
    });
  }
  // Configured devices by name, physical ones by topological address and
  // serial number; then the dialog opened as the manager opens it.
  void Start(const std::vector<std::string>& vNames, const std::vector<std::pair<uint16_t, std::string>>& vPhy) {
    // The objects are made inside InTask, and TearDown destroys them inside it as well.
    InTask([&] {
      for (size_t i = 0; i < vNames.size(); ++i) {
        m_devices.push_back(std::make_unique<Device>(static_cast<uint32_t>(i), vNames[i]));
        m_manager.m_log.push_back(m_devices.back().get());
      }
      for (const auto& [uw, s] : vPhy) {
        m_slaves.push_back(std::make_unique<CL_Sercos3Slave>(nullptr, uw, uw, nullptr));
        S_FDRDevicePhy phy;
        phy.pSlave = m_slaves.back().get();
        strncpy(phy.acSerialNumber, s.c_str(), sizeof phy.acSerialNumber - 1);
        m_manager.m_phy.push_back(phy);
      }
    });
    // The total is fixed here while m_log shrinks with each assignment; that is why the second
    // device is shown as 2/2 and not as 1/1. The current device counts from 1.
    m_manager.m_ulTotal = static_cast<uint32_t>(vNames.size());
    m_manager.m_ulCurrent = 1;
    CL_FrameHandler* pH = m_pLcd->GetFrameHandler();
    // Frames 101 to 104 go to m_frames[0] to [3]. An ASSERT here leaves only Start, not the test
    // that called it.
    for (int32_t l : {101, 102, 103, 104}) ASSERT_EQ(pH->GetFrame(l, &m_frames[l - 101]), 0);
    // The information block of frame 101 carries the wrap state that the tests read through
    // m_pInfo; the blocks of 103 and 104 get the manager separately.
    m_pInfo = dynamic_cast<CL_InfoTextFDR*>(Frame(101)->GetInfoText());
    ASSERT_NE(m_pInfo, nullptr);
    m_pInfo->SetFDRManager(&m_manager);
    m_pInfo->m_lActive = 1;
    dynamic_cast<CL_InfoTextFDRStart*>(Frame(104)->GetInfoText())->SetFDRManager(&m_manager);
    dynamic_cast<CL_InfoTextFDRExit*>(Frame(103)->GetInfoText())->SetFDRManager(&m_manager);
    // The dialog begins at frame 104. The reset puts the mark on its first entry, "no", and Yes
    // and the tests count their key presses from there.
    Frame(104)->ResetViewPosition();
    m_pLcd->SetCurrentFrame(Frame(104));
    m_pLcd->SetFDRInProgress(true);
    ASSERT_EQ(Do([this] { return m_pLcd->ShowCurrentFrame(); }), 0);
  }
  CL_Frame* Frame(int32_t l) { return m_frames[l - 101]; }
  // The keys as the key task gives them.
  int Down() {
    return Do([this] { return m_pLcd->ButtonDownClick(); });
  }
  int Enter() {
    return Do([this] { return m_pLcd->ButtonEnterClick(); });
  }
  // From frame 104 to frame 101.
  void Yes() {
    // "no" is marked at first, so one step down reaches "yes" and enter opens frame 101.
    EXPECT_EQ(Down(), 0);
    EXPECT_EQ(Enter(), 0);
    ASSERT_EQ(m_pLcd->GetCurrentFrame(), Frame(101));
  }
  // Down to entry k of frame 101 (its page is longer than the display).
  void To(int k) {
    // Starting from the first entry, k is 0 for assign, 1 for next physical, 2 for show more and 3
    // for exit.
    for (int i = 0; i < k; ++i) EXPECT_EQ(Down(), 0);
  }
  std::string Line(int i) { return m_pLcd->Screen()[static_cast<size_t>(i)]; }
  // A line of blanks alone becomes empty: find_last_not_of gives npos, and npos + 1 is 0. A line
  // with a scroll mark in column 20 keeps its inner blanks, as the mark is no blank.
  static std::string Trim(std::string s) { return s.erase(s.find_last_not_of(' ') + 1); }

  ::Manager m_manager;
  // These own the devices and slaves; the manager's lists only point to them, so an entry removed
  // by the dialog can still be examined here.
  std::vector<std::unique_ptr<Device>> m_devices;
  std::vector<std::unique_ptr<CL_Sercos3Slave>> m_slaves;
  CL_Frame* m_frames[4] = {};
  CL_InfoTextFDR* m_pInfo = nullptr;
};

// The whole way through the dialog: each assignment stores the serial number in the configured
// device, saves that parameter, and takes the pair off both lists. With the last pair gone the
// manager is told to stop.
TEST_F(FrameFdrTest, AssignsTwoDevicesAndEnds) {
  Start({"DevA", "DevB"}, {{3, "SN3"}, {4, "SN4"}});
  // Three lines and two entries: a page longer than the display.
  EXPECT_EQ(m_pLcd->Screen(), (std::vector<std::string>{"WARNING             ", "SercosSl.not found  ",
                                                        "Activate FDR?      |", "> no               v"}));
  EXPECT_EQ(Down(), 0);
  EXPECT_EQ(Line(3), "> yes               ");
  EXPECT_EQ(Enter(), 0);
  ASSERT_EQ(m_pLcd->GetCurrentFrame(), Frame(101));
  EXPECT_EQ(Frame(101)->GetPreviousFrame(), Frame(104));
  // Device 1 of 2, then 3, the topological address of the physical device on offer.
  EXPECT_EQ(Trim(Line(0)), "FDR SNRC1/2 3");
  EXPECT_EQ(Trim(Line(1)), "DevA");
  EXPECT_EQ(Trim(Line(2)), "SN3                |");
  EXPECT_EQ(Line(3), "> assign device    v");

  // "assign device" is already marked when the frame opens, so enter alone pairs DevA with SN3.
  EXPECT_EQ(Enter(), 0);
  ASSERT_EQ(saves().size(), 1u);
  EXPECT_EQ(saves()[0].ulModuleType, 0x8011u);
  EXPECT_EQ(saves()[0].ulInstance, 0u);
  EXPECT_EQ(saves()[0].ulParameterId, 180u);
  EXPECT_STREQ(m_devices[0]->m_szConfiguredSerialNumber, "SN3");
  // Only the assigned pair is gone; the dialog has moved on to DevB and the device at address 4.
  EXPECT_EQ(m_manager.m_log, std::vector<CL_SercosDevice*>{m_devices[1].get()});
  ASSERT_EQ(m_manager.m_phy.size(), 1u);
  EXPECT_EQ(Trim(Line(0)), "FDR SNRC2/2 4");
  EXPECT_EQ(Trim(Line(1)), "DevB");
  // One device is still to be assigned, so no stop yet.
  EXPECT_TRUE(m_manager.m_stops.empty());

  EXPECT_EQ(Enter(), 0);
  EXPECT_EQ(saves().size(), 2u);
  EXPECT_STREQ(m_devices[1]->m_szConfiguredSerialNumber, "SN4");
  EXPECT_EQ(m_manager.m_stops, std::vector<std::string>{"100"});
  EXPECT_TRUE(m_manager.m_log.empty() && m_manager.m_phy.empty());
  // Every key woke the manager's wait.
  EXPECT_EQ(m_manager.m_lTriggers, 4);
}

// "next physical" offers another physical device for the same configured one. The start is at
// address 3, so three presses give 4, 7 and then 3 again.
TEST_F(FrameFdrTest, NextPhysicalGoesRoundAndNeverShowsTheOverflowMark) {
  Start({"DevA", "DevB"}, {{3, "SN3"}, {4, "SN4"}, {7, "SN7"}});
  Yes();
  To(1);
  EXPECT_EQ(Trim(Line(3)), "> next physical    v");
  for (uint16_t uw : {4, 7, 3}) {
    EXPECT_EQ(Enter(), 0);
    EXPECT_EQ(Trim(Line(0)), "FDR SNRC1/2 " + std::to_string(uw));
    // Three characters and 16 blanks put the scroll mark in column 20.
    EXPECT_EQ(Trim(Line(2)), "SN" + std::to_string(uw) + "                |");
    // The view was reset: the first entry is selected again.
    EXPECT_EQ(Line(3), "> assign device    v");
    // Because enter moved the mark back to "assign device", the entry has to be chosen again in
    // each round.
    To(1);
  }
  // All lines of the page are searched, also those outside the window, for a placeholder left
  // unreplaced.
  for (const std::string& s : *Frame(101)->GetOutput()) EXPECT_EQ(s.find("[["), std::string::npos) << s;
  // Paging through the devices must not store anything.
  EXPECT_TRUE(saves().empty());
}

// Frame 101 cuts a long name, frame 102 shows it in full over several lines, and going back
// returns to cutting.
TEST_F(FrameFdrTest, ShowMoreWrapsAndBackUnwraps) {
  const std::string sName = "a name of thirty characters!!";  // 29
  Start({sName}, {{3, "SN3"}});
  Yes();
  // Beside the scroll column 18 characters are left: 16 of the name and the two dots.
  EXPECT_EQ(Line(1), "a name of thirty..  ");
  To(2);
  EXPECT_EQ(Enter(), 0);
  ASSERT_EQ(m_pLcd->GetCurrentFrame(), Frame(102));
  EXPECT_EQ(Frame(102)->GetPreviousFrame(), Frame(101));
  // "[FDR SNRC1/1 3]", "[" name "]" split in two, "[SN3]", the entry.
  const std::vector<std::string>& v = *Frame(102)->GetOutput();
  // The name with its brackets has 31 characters and breaks into 18 and 13, which makes four
  // information lines and one entry.
  ASSERT_EQ(v.size(), 5u);
  EXPECT_EQ(Trim(v[1]), "[a name of thirty");
  EXPECT_EQ(v[2], "characters!!]      |");
  // The information fills the display: "back" is selected once it reaches
  // the last line.
  EXPECT_EQ(Trim(v[4]), "  back");
  // Five lines on four: one step down brings the entry to the last line.
  To(1);
  EXPECT_EQ(Line(3), "> back              ");
  EXPECT_EQ(Enter(), 0);
  ASSERT_EQ(m_pLcd->GetCurrentFrame(), Frame(101));
  // The two frames share this flag, so it has to be off again or frame 101 would wrap too.
  EXPECT_EQ(m_pInfo->m_bWrapLines, 0);
  EXPECT_EQ(Line(1), "a name of thirty..  ");
}

// Both ways to give up, "no" at the start and "exit FDR" after the question in frame 103, end in
// the same stop with done and error set.
TEST_F(FrameFdrTest, GivingUpStopsWithAnError) {
  Start({"DevA"}, {{3, "SN3"}});
  EXPECT_EQ(Enter(), 0);  // "no"
  EXPECT_EQ(m_manager.m_stops, std::vector<std::string>{"110"});
  EXPECT_FALSE(m_pLcd->GetFDRInProgress());

  m_manager.m_stops.clear();
  // The dialog is reopened by hand, as a second Start would add the devices to the lists again.
  // The first stop cleared the flag, so it is set anew.
  m_pLcd->SetCurrentFrame(Frame(104));
  Frame(104)->ResetViewPosition();
  m_pLcd->SetFDRInProgress(true);
  Yes();
  To(3);
  EXPECT_EQ(Enter(), 0);
  ASSERT_EQ(m_pLcd->GetCurrentFrame(), Frame(103));
  EXPECT_EQ(m_pLcd->Screen(), (std::vector<std::string>{"Really exit FDR?    ", "> back              ",
                                                        "  exit FDR          ", "                    "}));
  // "back" is the first entry, so a hasty enter does not leave the dialog.
  EXPECT_EQ(Enter(), 0);  // back
  ASSERT_EQ(m_pLcd->GetCurrentFrame(), Frame(101));
  To(3);
  EXPECT_EQ(Enter(), 0);
  EXPECT_EQ(Down(), 0);
  EXPECT_EQ(Enter(), 0);  // exit FDR
  // The way through "back" added no stop of its own.
  EXPECT_EQ(m_manager.m_stops, std::vector<std::string>{"110"});
  EXPECT_TRUE(saves().empty());
}

// A store that refuses must leave everything as it was, so that the user can try the same pair
// again; the store's error comes back as the result of the key.
TEST_F(FrameFdrTest, AFailedSaveLeavesTheDevices) {
  Start({"DevA", "DevB"}, {{3, "SN3"}, {4, "SN4"}});
  Yes();
  const std::vector<std::string> before = m_pLcd->Screen();
  saveResult() = -1;
  EXPECT_EQ(Enter(), -1);
  EXPECT_EQ(m_manager.m_log.size(), 2u);
  EXPECT_EQ(m_manager.m_phy.size(), 2u);
  EXPECT_EQ(m_manager.m_ulCurrent, 1u);
  EXPECT_EQ(m_pLcd->GetCurrentFrame(), Frame(101));
  EXPECT_EQ(m_pLcd->Screen(), before);
  EXPECT_TRUE(m_manager.m_stops.empty());
}

// Texts that hold placeholders are shown as they are.
TEST_F(FrameFdrTest, PlaceholdersInTheDevicesTextsStay) {
  // Device texts that look like placeholders must not be replaced in their turn when they are put
  // into a line.
  Start({"N[[SNRC]]"}, {{3, "A[[SNRC]]B"}});
  Yes();
  EXPECT_EQ(Trim(Line(1)), "N[[SNRC]]");
  EXPECT_EQ(Trim(Line(2)), "A[[SNRC]]B         |");
  m_manager.m_log[0] = m_devices[0].get();
  m_manager.m_phy[0].acSerialNumber[0] = '\0';
  strncpy(m_manager.m_phy[0].acSerialNumber, "[[log.device]]", 80);
  // Showing the frame again reads the serial number anew from the manager's list.
  EXPECT_EQ(Do([this] { return Frame(101)->Show(); }), 0);
  EXPECT_EQ(Trim(Line(2)), "[[log.device]]     |");
}

// With 1 as its first argument Show leaves the placeholders in the output, so the raw texts of
// both frames can be compared.
TEST_F(FrameFdrTest, KeepingThePlaceholders) {
  Start({"DevA"}, {{3, "SN3"}});
  m_pInfo->m_bWrapLines = 1;
  for (int32_t l : {101, 102}) {
    Frame(l)->ResetViewPosition();
    EXPECT_EQ(Do([this, l] { return Frame(l)->Show(1, 0, 0); }), 0);
    const std::vector<std::string>& v = *Frame(l)->GetOutput();
    // The line has 25 characters and still stays whole although wrapping is on, because this show
    // does not fit its lines to the display. Frame 102 sets brackets round the same text.
    EXPECT_EQ(v[0], l == 101 ? "FDR SNRC[[x/y]] [[TAddr]]" : "[FDR SNRC[[x/y]] [[TAddr]]]") << l;
    if (l == 101) {
      // Three information lines and "assign device" come first, so index 4 is the second entry.
      EXPECT_EQ(v[4], "next physical[[overflowsym]]");
    }
  }
  // Without a manager the dialog's frames refuse to show.
  m_pInfo->SetFDRManager(nullptr);
  // The frame reports the null pointer as an error instead of showing a half-filled text.
  EXPECT_EQ(Do([this] { return Frame(101)->Show(); }), ERR_LCD_INTERNAL_NULLPOINTER);
}

}  // namespace
