// The drive's motion and monitoring values without bus: what each writes
// into the reader's buffer, through which transfer, behind which gate, and
// what it records as the axis's last IEC call. A stand-in channel answers
// each IDN with bytes or a code; a failing read scribbles over what it was
// given, so a value taken from a failed read shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <algorithm>
#include <vector>

#include "DriveOrim.h"
#include "DriveTestDrive.h"
#include "TestIecPouCallContr.h"
#include "kernelHost.h"

using namespace drivetest;

namespace {

// Runs a test body as a task of the host kernel. An ASSERT inside the body returns from the lambda
// alone, so callers set a flag or compare results after the task to notice a body that was cut
// short.
template <class F>
void InTask(F&& f) {
  host::runInTaskFn(std::forward<F>(f));
}

// Bit 15 tells a P parameter from an S parameter: 641 is 0x281, so P(641) is 0x8281. The OR needs
// n below 0x8000.
constexpr uint32_t P(uint32_t n) { return 0x8000u | n; }
constexpr uint32_t S(uint32_t n) { return n; }
// The element sits above the 16-bit IDN: Element(P(1043), 1) is 1 << 16 | 0x8413 = 0x18413, and
// Element(S(1300), 20) is 0x140514. The rows below spell these results out as literals, so a slip
// in this helper shows there.
constexpr uint32_t Element(uint32_t ulIdn, uint32_t ulElement) { return ulElement << 16 | ulIdn; }
// Fills the reader's buffer before the call; a byte that still holds it afterwards was not
// written.
constexpr uint8_t kUntouched = 0xA5;
constexpr int32_t kFailed = -1234;

// The template argument fixes how many bytes a row expects. Bytes<int16_t>(0) and
// Bytes<int32_t>(0) are both zero but differ in width, and the comparison with the padded buffer
// tells them apart.
template <typename T>
std::vector<uint8_t> Bytes(T v) {
  std::vector<uint8_t> b(sizeof v);
  std::memcpy(b.data(), &v, sizeof v);
  return b;
}

// One transfer as the drive asked for it. The flag tells which of the two transfers was used, and
// the defaulted comparison lets a whole vector of reads be checked, order included.
struct Read {
  uint32_t ulIdn;
  uint16_t uwLength;
  bool bSercos3Slave;
  bool operator==(const Read&) const = default;
};

// An active drive on its axis with its data written, firmware 2420000,
// the default DC-bus value 325.7 V, Ie16 0.5 and recording on.
struct Bench {
  Bench() : d(&axis) {
    // The hook is a plain static function, so it finds its bench through this pointer. That allows
    // one living Bench at a time.
    s_pThis = this;
    m_pfnOld = CL_DriveOrim::m_pfnServiceData;
    CL_DriveOrim::m_pfnServiceData = &OnData;
    // The assignments below come after Init, so they hold whatever Init put into the same fields.
    d.Init(&axis);
    d.SetSlaveType(CL_SercosSlave::SLAVETYPE_ACTIVE);
    d.m_ParType = E_PAR_TYPE_DRIVE_DATA_WRITTEN;
    d.m_lFWVersion = 2420000;
    d.m_dZkValueDefaultConst = 325.7;
    d.m_stSercos16BitEffectiveCurrentConversionFactor.dNormValue = 0.5;
    d.m_dDirection = 1.0;
    // A marker set before recording is switched on. A method that records nothing leaves "Before"
    // in place, which is how RunRows recognises it.
    axis.SetLastIecPou("Before", nullptr, 0);
    CL_TestIecPouCallContr::SetTestIecPouCallEnable(true);
  }
  ~Bench() {
    CL_TestIecPouCallContr::SetTestIecPouCallEnable(false);
    CL_DriveOrim::m_pfnServiceData = m_pfnOld;
    // The members d and axis are destroyed after this body, so the made-up slave address has to be
    // gone before their destructors run.
    axis.m_pSercos3Slave = nullptr;
    s_pThis = nullptr;
  }
  // The static hook points at this object and d was built on the address of its own axis; a copy
  // would share both and would restore the hook a second time.
  Bench(const Bench&) = delete;
  Bench& operator=(const Bench&) = delete;

  // The channel needs no slave object behind it: only its presence counts.
  void WithSercos3Slave() { axis.m_pSercos3Slave = reinterpret_cast<CL_Sercos3Slave*>(0x1000); }
  // The datum is the 16-bit word at byte 6 of the receive image. Rows that expect a value from it
  // also expect an empty list of reads.
  void Datum(int16_t w) { std::memcpy(d.m_ReceiveImage.aucData + 6, &w, sizeof w); }
  // A null name has to become an empty string here, because a std::string must not be built from a
  // null pointer.
  std::string Recorded() const { return axis.GetLastIecPouName() != nullptr ? axis.GetLastIecPouName() : ""; }

  // Declared before d, since d takes its address on construction; members are destroyed in
  // reverse, so the axis also outlives the drive.
  TestAxis axis;
  TestDrive d;
  std::vector<Read> reads;
  std::map<uint32_t, std::vector<uint8_t>> answer;  // a read of an IDN not here fails

 private:
  static int32_t OnData(CL_DriveOrim*, CL_DriveOrim::S_DriveServiceData& rst) {
    Bench& b = *s_pThis;
    // Recorded before the answer is looked up, so a read that fails is listed as well.
    b.reads.push_back({rst.ulIdn, rst.uwLength, rst.bSercos3Slave});
    const auto it = b.answer.find(rst.ulIdn);
    if (it == b.answer.end()) {
      // A 2-byte value wrongly taken from this buffer would come out as 0x7777 and not as the
      // expected fallback.
      std::memset(rst.pData, 0x77, rst.uwLength);
      return kFailed;
    }
    // The answer must be exactly as long as the read. A mismatch fails the test, and the shorter
    // length below keeps the copy inside both buffers.
    EXPECT_EQ(it->second.size(), rst.uwLength);
    std::memcpy(rst.pData, it->second.data(), std::min<size_t>(it->second.size(), rst.uwLength));
    return 0;
  }
  static inline Bench* s_pThis = nullptr;
  decltype(CL_DriveOrim::m_pfnServiceData) m_pfnOld;
};

using Method = int32_t (CL_DriveOrim::*)(void*);

// What the buffer of 8 bytes holds afterwards: the written bytes, then
// the untouched rest.
std::vector<uint8_t> Buffer(std::vector<uint8_t> v) {
  // Bytes<int16_t>(-5) becomes FB FF followed by six bytes of 0xA5, so a method that writes four
  // bytes where two are expected fails. A value longer than 8 bytes would be cut.
  v.resize(8, kUntouched);
  return v;
}

// One call of one method with everything it may leave behind. The names are borrowed pointers, so
// their text must outlive the run.
struct Row {
  const char* pcName;
  // May be empty, given as nullptr, when the bench's defaults are the case to test.
  std::function<void(Bench&)> arrange;
  Method pfn;
  std::vector<uint8_t> value;  // the bytes written
  std::vector<Read> vReads;
  const char* pcRecorded;  // "" nothing recorded
};

// Each row gets its own task and a new Bench, so no kept value or recorded call carries over to
// the next row.
void RunRows(const std::vector<Row>& rows) {
  for (const Row& r : rows) {
    SCOPED_TRACE(r.pcName);
    // Set at the end of the task: a task that ends early has skipped checks.
    bool bDone = false;
    InTask([&] {
      Bench b;
      if (r.arrange) r.arrange(b);
      uint8_t auc[8];
      std::memset(auc, kUntouched, sizeof auc);
      // The result is 0 in every row, failed reads included: a failure shows in the value, not in
      // the return code.
      EXPECT_EQ((b.d.*r.pfn)(auc), 0);
      EXPECT_EQ(std::vector<uint8_t>(auc, auc + 8), Buffer(r.value));
      EXPECT_EQ(b.reads, r.vReads);
      if (r.pcRecorded[0] == '\0') {
        EXPECT_EQ(b.Recorded(), "Before");
      } else {
        EXPECT_EQ(b.Recorded(), r.pcRecorded);
        int32_t l = -1;
        // Checked with ASSERT because the next line copies four bytes from the recorded return. On
        // failure the lambda ends here and bDone stays false.
        ASSERT_EQ(b.axis.GetSizeOfLastIecPouReturn(), 4);
        std::memcpy(&l, b.axis.GetLastIecPouReturn(), sizeof l);
        EXPECT_EQ(l, 0);
      }
      bDone = true;
    });
    EXPECT_TRUE(bDone);
  }
}

// A second answer for the same IDN replaces the first.
void Answer(Bench& b, uint32_t ulIdn, std::vector<uint8_t> v) { b.answer[ulIdn] = std::move(v); }
void Fw(Bench& b, int32_t l) { b.d.m_lFWVersion = l; }

// Every monitoring value with the value it falls back to.
struct Monitor {
  // The fallback's width is part of the check, as the rest of the buffer must stay untouched.
  const char* pcName;
  Method pfn;
  std::vector<uint8_t> fallback;
  const char* pcRecorded;
};
const std::vector<Monitor>& Monitors() {
  // Built once and returned by reference. The DC-bus fallback is 325 although the default is
  // 325.7: the fraction is cut, since rounding would give 326.
  static const std::vector<Monitor> v = {
      {"PA_Temp", &CL_DriveOrim::GetPaTemp, Bytes<int16_t>(0), "GetPaTemp"},
      {"ControlBoardTemp", &CL_DriveOrim::GetBoardTemp, Bytes<int16_t>(0), "GetBoardTemp"},
      {"MotorTemp", &CL_DriveOrim::GetMotorTemp, Bytes<int16_t>(0), "GetMotorTemp"},
      {"EncoderTemp", &CL_DriveOrim::GetEncoderTemp, Bytes<int16_t>(0), "GetEncoderTemp"},
      {"DriveOverload", &CL_DriveOrim::GetI2t, Bytes<int32_t>(0), ""},
      {"DC_BusVoltage", &CL_DriveOrim::GetDCBusVoltage, Bytes<int32_t>(325), ""},
      {"FeedbackCurrent", &CL_DriveOrim::GetFeedBackCurrent, Bytes<int32_t>(0), ""},
      {"ControlSupplyVoltage", &CL_DriveOrim::GetControlSupplyVoltage, Bytes<float>(0.0f), ""},
      {"PhaseUpCounter", &CL_DriveOrim::GetPhaseUpCounter, Bytes<uint32_t>(0), ""},
      {"MechanicalEnergy", &CL_DriveOrim::GetMechanicalEnergy, Bytes<double>(0.0), ""},
      {"DissipatedEnergyDrive", &CL_DriveOrim::GetDissipatedEnergyDrive, Bytes<double>(0.0), ""},
      {"VizurudialEnergyDrive", &CL_DriveOrim::GetVizurudialEnergyDrive, Bytes<double>(0.0), ""},
      {"MotorCommutationState", &CL_DriveOrim::GetMotorCommutationState, Bytes<int16_t>(0), ""},
      {"OperationalHours", &CL_DriveOrim::GetOperationalHours, Bytes<uint32_t>(0), "GetOperationalHours"},
      {"PowerStageFrequency", &CL_DriveOrim::PowerStageFrequency, Bytes<uint32_t>(0), "PowerStageFrequency"},
      {"Current", &CL_DriveOrim::GetCurrent, Bytes<int32_t>(0), ""},
      {"TrackingDeviation", &CL_DriveOrim::GetTrackingDeviation, Bytes<double>(0.0), ""},
  };
  return v;
}

// A slave that is virtual, disabled or not yet read asks the drive
// nothing: every value is its fallback, even with every read answered
// and a datum in the AT.
TEST(DriveMonitor, WithoutTheGateEveryValueIsItsFallback) {
  // The first two gates change the slave type. The third leaves the slave active and takes back
  // the parameter type alone, so each condition is tested by itself.
  struct Gate {
    const char* pcName;
    std::function<void(Bench&)> arrange;
  } const gates[] = {
      {"virtual", [](Bench& b) { b.d.SetSlaveType(CL_SercosSlave::SLAVETYPE_VIRTUAL); }},
      {"disabled", [](Bench& b) { b.d.SetSlaveType(CL_SercosSlave::SLAVETYPE_DISABLED); }},
      {"before version read", [](Bench& b) { b.d.m_ParType = E_PAR_TYPE_DRIVE_DATA_READ - 2; }},
  };
  std::vector<Row> rows;
  // A deque keeps its elements in place on push_back, so the c_str() pointers stored in the rows
  // stay valid. In a vector, growth would move the short strings and leave those pointers
  // dangling.
  std::deque<std::string> names;
  // Three gates times 17 values give 51 rows.
  for (const Gate& g : gates)
    for (const Monitor& m : Monitors()) {
      names.push_back(std::string(g.pcName) + " " + m.pcName);
      rows.push_back({names.back().c_str(),
                      [&g](Bench& b) {
                        // The gate is captured by reference; that holds because RunRows is called
                        // while the gates array is still in scope.
                        g.arrange(b);
                        // With a slave present, its absence cannot be the reason for a fallback.
                        b.WithSercos3Slave();
                        // If the gate let the datum through, the current would be -100 x 0.5 x
                        // 1000 = -50000 and not 0.
                        b.Datum(-100);
                        b.d.m_lRefPosition[4] = 1000;
                        // Any read that slips past the gate is answered with success, and still
                        // fails the row because the expected list of reads is empty.
                        for (uint32_t ul : {P(641), P(640), P(130), P(642), P(1014), S(380), P(629), P(671), P(666),
                                            P(1045), Element(P(1043), 1), Element(P(1033), 1), Element(P(1078), 2),
                                            Element(S(1300), 20), P(1040), P(602)})
                          b.answer[ul] = std::vector<uint8_t>(8, 0x11);
                      },
                      m.pfn, m.fallback, {}, m.pcRecorded});
    }
  RunRows(rows);
}

TEST(DriveMonitor, DeviceState) {
  RunRows({
      {"a disabled slave reports 2", [](Bench& b) { b.d.SetSlaveType(CL_SercosSlave::SLAVETYPE_DISABLED); },
       &CL_DriveOrim::GetDeviceState, Bytes<int32_t>(2), {}, ""},
      {"virtual: the kept state", [](Bench& b) {
         // Sets both the gate and a kept state other than 0, so the expected 7 can come only from
         // the member.
         b.d.SetSlaveType(CL_SercosSlave::SLAVETYPE_VIRTUAL);
         b.d.m_wDeviceState = 7;
       },
       &CL_DriveOrim::GetDeviceState, Bytes<int32_t>(7), {}, ""},
      {"data type 6: the datum, sign-extended", [](Bench& b) {
         // The type selects the datum, so no read is expected. The word 0xFFFE must arrive as
         // 0xFFFFFFFE in the 32-bit result.
         b.d.m_wRT_DriveDataType = 6;
         b.Datum(-2);
       },
       &CL_DriveOrim::GetDeviceState, Bytes<int32_t>(-2), {}, ""},
      {"otherwise P-0-0615", [](Bench& b) { Answer(b, P(615), Bytes<int16_t>(0x0104)); },
       &CL_DriveOrim::GetDeviceState, Bytes<int32_t>(0x0104), {{P(615), 2, false}}, ""},
      {"a failed read keeps the last state", [](Bench& b) { b.d.m_wDeviceState = 3; },
       &CL_DriveOrim::GetDeviceState, Bytes<int32_t>(3), {{P(615), 2, false}}, ""},
  });
}

TEST(DriveMonitor, ValuesOfAnActiveDrive) {
  // Builds a row for a 16-bit temperature. The IDN is captured by value because arrange runs long
  // after this lambda has returned. The answer -5 shows that the sign is kept and that just two
  // bytes are written.
  auto temp = [](const char* pcName, Method pfn, uint32_t ulIdn, const char* pcRecorded) {
    return Row{pcName, [ulIdn](Bench& b) { Answer(b, ulIdn, Bytes<int16_t>(-5)); }, pfn, Bytes<int16_t>(-5),
               {{ulIdn, 2, false}}, pcRecorded};
  };
  RunRows({
      // The temperatures write 16 bits and record their call.
      temp("PA_Temp", &CL_DriveOrim::GetPaTemp, P(641), "GetPaTemp"),
      temp("ControlBoardTemp", &CL_DriveOrim::GetBoardTemp, P(640), "GetBoardTemp"),
      temp("MotorTemp", &CL_DriveOrim::GetMotorTemp, P(130), "GetMotorTemp"),
      temp("EncoderTemp", &CL_DriveOrim::GetEncoderTemp, P(642), "GetEncoderTemp"),
      {"a failed temperature is 0", nullptr, &CL_DriveOrim::GetMotorTemp, Bytes<int16_t>(0), {{P(130), 2, false}},
       "GetMotorTemp"},
      // Overload and DC bus: from the datum when its type names them.
      {"DriveOverload from the datum", [](Bench& b) {
         b.d.m_wRT_DriveDataType = 5;
         // As a signed word this is -32767, but the expected result is 32769: the overload is
         // widened without sign, unlike the device state.
         b.Datum(static_cast<int16_t>(0x8001));
       },
       &CL_DriveOrim::GetI2t, Bytes<int32_t>(0x8001), {}, ""},
      {"DriveOverload from P-0-1014", [](Bench& b) { Answer(b, P(1014), Bytes<uint16_t>(0xFFFE)); },
       &CL_DriveOrim::GetI2t, Bytes<int32_t>(0xFFFE), {{P(1014), 2, false}}, ""},
      {"DC_BusVoltage from the datum", [](Bench& b) {
         // Data type 4 selects the datum for the voltage. The row after it answers 40000, which
         // does not fit a signed 16-bit word, so the word read over the channel must be taken as
         // unsigned.
         b.d.m_wRT_DriveDataType = 4;
         b.Datum(560);
       },
       &CL_DriveOrim::GetDCBusVoltage, Bytes<int32_t>(560), {}, ""},
      {"DC_BusVoltage from S-0-0380", [](Bench& b) { Answer(b, S(380), Bytes<uint16_t>(40000)); },
       &CL_DriveOrim::GetDCBusVoltage, Bytes<int32_t>(40000), {{S(380), 2, false}}, ""},
      {"DC_BusVoltage failed: the default", nullptr, &CL_DriveOrim::GetDCBusVoltage, Bytes<int32_t>(325),
       {{S(380), 2, false}}, ""},
      {"DC_BusVoltage inactive: the default", [](Bench& b) { b.d.SetSlaveType(CL_SercosSlave::SLAVETYPE_INACTIVE); },
       &CL_DriveOrim::GetDCBusVoltage, Bytes<int32_t>(325), {}, ""},
      // Currents: raw x Ie16 x 1000 x direction, in mA.
      {"Current", [](Bench& b) {
         // -100 x 0.5 x 1000 x -1 = 50000. No data type is set here, while the feedback current
         // below needs type 2 to use the same word.
         b.Datum(-100);
         b.d.m_dDirection = -1.0;
       },
       &CL_DriveOrim::GetCurrent, Bytes<int32_t>(50000), {}, ""},
      {"FeedbackCurrent from the datum", [](Bench& b) {
         b.d.m_wRT_DriveDataType = 2;
         b.Datum(-100);
         b.d.m_dDirection = -1.0;
       },
       &CL_DriveOrim::GetFeedBackCurrent, Bytes<int32_t>(50000), {}, ""},
      {"FeedbackCurrent from P-0-0629", [](Bench& b) { Answer(b, P(629), Bytes<int16_t>(7)); },
       &CL_DriveOrim::GetFeedBackCurrent, Bytes<int32_t>(3500), {{P(629), 2, false}}, ""},
      {"FeedbackCurrent FW 1011: the kept value", [](Bench& b) {
         // At this firmware no read is made, and the kept raw value goes through the same
         // conversion: 4 x 0.5 x 1000 = 2000.
         Fw(b, 1011);
         b.d.m_wFeedBackCurrent = 4;
       },
       &CL_DriveOrim::GetFeedBackCurrent, Bytes<int32_t>(2000), {}, ""},
      {"FeedbackCurrent failed: the kept value", [](Bench& b) { b.d.m_wFeedBackCurrent = 4; },
       &CL_DriveOrim::GetFeedBackCurrent, Bytes<int32_t>(2000), {{P(629), 2, false}}, ""},
      {"FeedbackCurrent before version read: the kept value", [](Bench& b) {
         // The slave is active, yet at this stage of the parameters the channel is not asked and
         // the kept value 4 is converted.
         b.d.m_ParType = E_PAR_TYPE_DRIVE_VERSION_READ;
         b.d.m_wFeedBackCurrent = 4;
       },
       &CL_DriveOrim::GetFeedBackCurrent, Bytes<int32_t>(2000), {}, ""},
      {"FeedbackCurrent inactive: cleared", [](Bench& b) {
         // Unlike the cases above, an inactive slave does not get the kept value: 4 would give
         // 2000, but 0 is expected.
         b.d.SetSlaveType(CL_SercosSlave::SLAVETYPE_INACTIVE);
         b.d.m_wFeedBackCurrent = 4;
       },
       &CL_DriveOrim::GetFeedBackCurrent, Bytes<int32_t>(0), {}, ""},
      // Firmware thresholds.
      {"ControlSupplyVoltage FW 2420", [](Bench& b) {
         // The first firmware at which P-0-0671 is read. The raw 24000 becomes 24.0, a division by
         // 1000.
         Fw(b, 2420);
         Answer(b, P(671), Bytes<uint16_t>(24000));
       },
       &CL_DriveOrim::GetControlSupplyVoltage, Bytes<float>(24.0f), {{P(671), 2, false}}, ""},
      {"ControlSupplyVoltage failed", [](Bench& b) { Fw(b, 2420); }, &CL_DriveOrim::GetControlSupplyVoltage,
       Bytes<float>(0.0f), {{P(671), 2, false}}, ""},
      {"ControlSupplyVoltage FW 2419", [](Bench& b) {
         // One below the threshold. The read would be answered, so the 0 and the empty list of
         // reads show that the firmware alone holds it back.
         Fw(b, 2419);
         Answer(b, P(671), Bytes<uint16_t>(24000));
       },
       &CL_DriveOrim::GetControlSupplyVoltage, Bytes<float>(0.0f), {}, ""},
      {"PhaseUpCounter FW 2379", [](Bench& b) { Fw(b, 2379); }, &CL_DriveOrim::GetPhaseUpCounter, Bytes<uint32_t>(0),
       {}, ""},
      {"PhaseUpCounter FW 2380", [](Bench& b) {
         // The threshold itself; the row above, at 2379, expects no read. The value has four
         // different bytes, so a short or shifted copy shows.
         Fw(b, 2380);
         Answer(b, P(666), Bytes<uint32_t>(0x12345678));
       },
       &CL_DriveOrim::GetPhaseUpCounter, Bytes<uint32_t>(0x12345678), {{P(666), 4, false}}, ""},
      {"MechanicalEnergy FW 1329999", [](Bench& b) { Fw(b, 1329999); }, &CL_DriveOrim::GetMechanicalEnergy,
       Bytes<double>(0.0), {}, ""},
      {"MechanicalEnergy FW 1330000", [](Bench& b) {
         Fw(b, 1330000);
         Answer(b, P(1045), Bytes<double>(12.5));
       },
       &CL_DriveOrim::GetMechanicalEnergy, Bytes<double>(12.5), {{P(1045), 8, false}}, ""},
      // Through the Sercos III slave, with extended IDNs.
      {"DissipatedEnergyDrive", [](Bench& b) {
         // Both conditions are needed, the firmware and the slave. The next row keeps the slave
         // and lowers the firmware by one, and the read is gone.
         Fw(b, 1340000);
         b.WithSercos3Slave();
         Answer(b, Element(P(1043), 1), Bytes<double>(-3.25));
       },
       &CL_DriveOrim::GetDissipatedEnergyDrive, Bytes<double>(-3.25), {{0x18413, 8, true}}, ""},
      {"DissipatedEnergyDrive FW 1339999", [](Bench& b) {
         Fw(b, 1339999);
         b.WithSercos3Slave();
       },
       &CL_DriveOrim::GetDissipatedEnergyDrive, Bytes<double>(0.0), {}, ""},
      {"VizurudialEnergyDrive", [](Bench& b) {
         // The firmware stays at the bench's 2420000 here, so the slave's presence is what differs
         // from the following row.
         b.WithSercos3Slave();
         Answer(b, Element(P(1033), 1), Bytes<double>(7.0));
       },
       &CL_DriveOrim::GetVizurudialEnergyDrive, Bytes<double>(7.0), {{0x18409, 8, true}}, ""},
      {"VizurudialEnergyDrive without Sercos III slave", nullptr, &CL_DriveOrim::GetVizurudialEnergyDrive,
       Bytes<double>(0.0), {}, ""},
      {"MotorCommutationState", [](Bench& b) {
         // Element 2 of P-0-1078 gives 0x28436. The value has 16 bits and is written as such,
         // without widening.
         b.WithSercos3Slave();
         Answer(b, Element(P(1078), 2), Bytes<int16_t>(-3));
       },
       &CL_DriveOrim::GetMotorCommutationState, Bytes<int16_t>(-3), {{0x28436, 2, true}}, ""},
      {"OperationalHours", [](Bench& b) {
         b.WithSercos3Slave();
         Answer(b, Element(S(1300), 20), Bytes<uint32_t>(4321));
       },
       &CL_DriveOrim::GetOperationalHours, Bytes<uint32_t>(4321), {{0x140514, 4, true}}, "GetOperationalHours"},
      {"OperationalHours without Sercos III slave", nullptr, &CL_DriveOrim::GetOperationalHours, Bytes<uint32_t>(0),
       {}, "GetOperationalHours"},
      {"OperationalHours failed", [](Bench& b) { b.WithSercos3Slave(); }, &CL_DriveOrim::GetOperationalHours,
       Bytes<uint32_t>(0), {{0x140514, 4, true}}, "GetOperationalHours"},
      {"PowerStageFrequency", [](Bench& b) {
         // The slave's transfer does not depend on an extended IDN: P-0-1040 is asked without an
         // element and still goes through the slave. The 16-bit 0xFFFF is widened without sign to
         // 65535.
         b.WithSercos3Slave();
         Answer(b, P(1040), Bytes<uint16_t>(0xFFFF));
       },
       &CL_DriveOrim::PowerStageFrequency, Bytes<uint32_t>(0xFFFF), {{P(1040), 2, true}}, "PowerStageFrequency"},
      // The bleeder asks the detected type, not the active one.
      {"Bleeder from the datum", [](Bench& b) {
         // The detected type is set while the slave is inactive, so asking for an active slave
         // would give 0. The datum -1 arrives as 0xFFFF, not sign-extended.
         b.d.SetType(1);
         b.d.SetSlaveType(CL_SercosSlave::SLAVETYPE_INACTIVE);
         b.d.m_wRT_DriveDataType = 3;
         b.Datum(-1);
       },
       &CL_DriveOrim::GetBleeder, Bytes<uint32_t>(0xFFFF), {}, ""},
      {"Bleeder from P-0-0602", [](Bench& b) {
         // The last row leaves this call out: the slave is active and the answer is there, yet the
         // result is 0 and nothing is read.
         b.d.SetType(1);
         Answer(b, P(602), Bytes<uint16_t>(1));
       },
       &CL_DriveOrim::GetBleeder, Bytes<uint32_t>(1), {{P(602), 2, false}}, ""},
      {"Bleeder not detected", [](Bench& b) { Answer(b, P(602), Bytes<uint16_t>(1)); }, &CL_DriveOrim::GetBleeder,
       Bytes<uint32_t>(0), {}, ""},
  });
}

// The reference that matches the actual position: the history entries
// the acceleration delay selects, extrapolated by the reference delay.
TEST(DriveMonitor, TrackingDeviation) {
  // k is the acceleration delay divided by the cycle time of 2. The newer entry used is 3 - k,
  // held between 1 and 4 so that it and the one below it stay inside the five entries: k = -5
  // would give 8 and is held at 4, k = 3 would give 0 and is held at 1.
  struct Case {
    const char* pcName;
    double dRefAccDelayMs;
    int iNewer;  // the entry a
  } const cases[] = {
      {"internal mode, k = -1: entries 4 and 3", -2.0, 4},
      {"external mode, k = 0: entries 3 and 2", 0.0, 3},
      {"k = 1: entries 2 and 1", 2.0, 2},
      {"k = -5: entries 4 and 3", -10.0, 4},
      // Three cycles or more would reach before the newest entry.
      {"k = 3: entries 1 and 0", 6.0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pcName);
    // The two start values differ, so a task that ends before the call fails the comparison below.
    double d = 1.0;
    double dWant = 0.0;
    InTask([&] {
      CycleTime t(2);
      Bench b;
      // Fills the history with 5, 16, 27, 38 and 49, so a wrong pair of entries gives a different
      // deviation.
      for (int i = 0; i < 5; i++) b.d.m_lRefPosition[i] = 5 + 11 * i;
      b.d.m_lRefPosition[c.iNewer] = 1000;
      b.d.m_lRefPosition[c.iNewer - 1] = 900;
      b.d.m_dRefAccDelayMs = c.dRefAccDelayMs;
      // Reference 1000 + (1000 - 900) x -0.625 = 937.5, taken as 938. Less the actual 900 that is
      // 38 increments, and at -0.5 units each the deviation is -19.
      b.d.m_dRefDelay = -0.625;
      b.d.m_lPosition[0] = 900;
      b.d.m_dUnitsPerIncrDirection = -0.5;
      EXPECT_EQ(b.d.GetTrackingDeviation(&d), 0);
      dWant = b.d.Incr2UnitsNoDir(938 - 900);
    });
    // Checked outside the task: a read beyond the history ends the task.
    EXPECT_DOUBLE_EQ(d, dWant);
    // The comparison above uses the drive's own conversion for the expected value; the plain
    // number here also catches a change in that conversion.
    EXPECT_DOUBLE_EQ(d, -19.0);
  }
}

// Positions near the ends of the 32-bit range: the increments wrap as the
// drive's words do.
TEST(DriveMonitor, TrackingDeviationAcrossTheWrap) {
  InTask([] {
    CycleTime t(1);
    Bench b;
    // With a cycle of 1 this is k = -1, which selects entries 4 and 3.
    b.d.m_dRefAccDelayMs = -1.0;
    // The step from entry 3 to entry 4 crosses the end of the range: (min + 10) - (max - 9) is
    // -4294967276, which wraps in 32 bits to 20. Computed in a wider type without the wrap, the
    // deviation would be off by billions of increments.
    b.d.m_lRefPosition[4] = INT32_MIN + 10;
    b.d.m_lRefPosition[3] = INT32_MAX - 9;
    b.d.m_dRefDelay = 1.0;
    b.d.m_lPosition[0] = INT32_MAX;
    b.d.m_dUnitsPerIncrDirection = 1.0;
    double d = 0.0;
    b.d.GetTrackingDeviation(&d);
    // r = (min + 10) + 20 = min + 30; r - (max) = 31.
    EXPECT_DOUBLE_EQ(d, 31.0);
  });
}

TEST(DriveMonitor, MotionValuesTakeTheirWords) {
  InTask([] {
    CycleTime t(1);
    Bench b;
    b.d.m_dDirection = -1.0;
    b.d.m_dUnitsSecPerIncrCyc = 2.0;
    // Four different words, so a method that reads its neighbour's member gives a wrong value.
    b.d.m_lMechVelocity24_8 = 256;
    b.d.m_lMechRefVelocity24_8 = 512;
    b.d.m_lVelocity24_8 = 768;
    b.d.m_lRefVelocity24_8 = 1024;
    struct Case {
      Method pfn;
      double dWant;
    } const cases[] = {
        {&CL_DriveOrim::GetMechVelocity, b.d.Velocity24_8ToUnitsSecDir(256)},
        {&CL_DriveOrim::GetMechRefVelocity, b.d.Velocity24_8ToUnitsSecDir(512)},
        {&CL_DriveOrim::GetVelocity, b.d.Velocity24_8ToUnitsSecDir(768)},
        // Without the direction.
        {&CL_DriveOrim::GetRefVelocityAccess, b.d.Velocity24_8ToUnitsSecNoDir(1024)},
    };
    // The expected values come from the drive's own conversions. These two checks make sure that
    // the direction of -1 really separates them, as otherwise the last case could not show that
    // the direction is left out.
    EXPECT_LT(cases[0].dWant, 0.0);
    EXPECT_GT(cases[3].dWant, 0.0);
    for (const Case& c : cases) {
      double d = 0.0;
      EXPECT_EQ((b.d.*c.pfn)(&d), 0);
      EXPECT_DOUBLE_EQ(d, c.dWant);
    }
    // All four values come from members already held, so the service channel is not used.
    EXPECT_TRUE(b.reads.empty());
  });
}

// The encoder position is the drive family's: a drive that computes its
// own is asked.
TEST(DriveMonitor, EncoderPositionIsTheFamilysValue) {
  class OwnEncoder : public TestDrive {
   public:
    // An exact binary fraction, so the test can compare with plain equality.
    double GetEncoderPositionValue() override { return 12.25; }
  };
  InTask([] {
    OwnEncoder d;
    double dv = 0.0;
    // Called through the base class, so the value arrives only if GetEncoderPosition reaches the
    // override by virtual dispatch. The drive has no axis here and needs none for this call.
    CL_DriveOrim& r = d;
    EXPECT_EQ(r.GetEncoderPosition(&dv), 0);
    EXPECT_EQ(dv, 12.25);
  });
}

}  // namespace
