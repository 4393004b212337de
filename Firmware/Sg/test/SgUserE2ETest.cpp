// The user generator in a booted talo4: the ring example's boot project
// with a program whose function block implements the event-callback
// interface. Once axis 1 is ready, a 1 ms task starts the user generator
// by name with that block; the callback adds 0.1 to the reference in each
// call and ends in its 1000th. A trace of the reference the task copies
// shows it rising in steps of 0.1 and then standing 100 higher; the axis
// is in its job meanwhile and ready after, and axis 2 stays where it was.
// A later job whose block cannot be read is refused by the axis, which
// stays ready and where it was.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "AppBuilder.h"
#include "OnlineController.h"
#include "Sercos3RingCard.h"
#include "Talo4Process.h"

namespace {

const char kSource[] =
    "#include \"talo4app.h\"\n"
    "TALO4_EXTERNAL(ControllerEnableSet);\n"
    "TALO4_EXTERNAL(GetAxisState);\n"
    "TALO4_EXTERNAL(FC_UserRefGeneratorStart);\n"
    "TALO4_EXTERNAL(GetRefPosition);\n"
    "#pragma pack(push, 4)\n"
    "typedef struct { uint32_t type, instance, parameter; } ADDR;\n"
    "typedef struct { ADDR adr; int32_t result; } R32;\n"
    "typedef struct { ADDR adr; double result; } RDBL;\n"
    "typedef struct { ADDR adr; uint32_t callback; int32_t mode, job, result; } USERSTART;\n"
    "typedef struct { uint32_t event, provider; uint16_t kind, version; uint32_t data, user; } EVENTPARAM;\n"
    "typedef struct { double refpos, refacc; int32_t cont, first; } USERDATA;\n"
    "#pragma pack(pop)\n"
    "TALO4_STATIC_ASSERT(sizeof(USERSTART) == 28, \"FC_UserRefGeneratorStart record\");\n"
    "TALO4_STATIC_ASSERT(sizeof(USERDATA) == 24, \"the user generator's block\");\n"
    // The function block: its interface word at offset 4.
    "typedef struct { uint32_t header, itf; int32_t calls, firsts; } USERCB;\n"
    "extern uint32_t user_cb_table[];\n"
    "USERCB cb, bad_cb;\n"
    "int32_t bad_result = 99, bad_calls = -1, wait;\n"
    "uint32_t cb_event, cb_provider, cb_kind, cb_version;\n"
    "void user_cb_event(uint32_t* block) {\n"
    "  USERCB* self = (USERCB*)TALO4_PTR(block[0]);\n"
    "  const EVENTPARAM* e = (const EVENTPARAM*)TALO4_PTR(block[1]);\n"
    "  USERDATA* d = (USERDATA*)TALO4_PTR(e->data);\n"
    "  cb_event = e->event; cb_provider = e->provider; cb_kind = e->kind; cb_version = e->version;\n"
    "  self->calls++;\n"
    "  if (d->first) self->firsts++;\n"
    "  d->refpos += 0.1;\n"
    "  if (self->calls == 1000) d->cont = 0;\n"
    "}\n"
    "static const ADDR axis1 = {0x8066, 0, 0};\n"
    "static const ADDR axis2 = {0x8066, 1, 0};\n"
    "int32_t step, go, state = -1, start_result = 99, calls, firsts, seen5, state_after = -1;\n"
    "double refpos, ref_start, ref_end, ref2_start, ref2_end;\n"
    "static double ref(ADDR a) {\n"
    "  RDBL d = {a, -1.0};\n"
    "  TALO4_CALL(GetRefPosition, &d);\n"
    "  return d.result;\n"
    "}\n"
    "void user_cycle(const TALO4_TASK_PARAMS* p) {\n"
    "  (void)p;\n"
    "  R32 r = {axis1, -1};\n"
    "  TALO4_CALL(GetAxisState, &r); state = r.result;\n"
    "  refpos = ref(axis1);\n"
    "  calls = cb.calls; firsts = cb.firsts;\n"
    // The enable is kept up every cycle, as for any axis in motion.
    "  r.result = 99; TALO4_CALL(ControllerEnableSet, &r);\n"
    "  if (step == 0) {\n"
    "    if (state == 3) step = 1;\n"
    "    return;\n"
    "  }\n"
    // Ready: wait for the go of the test, written from outside (perhaps
    // more than once: a write may be repeated until no cycle ran in
    // between, so only the step counts).
    "  if (step == 1 && go) step = 2;\n"
    "  if (step == 2) {\n"
    "    USERSTART s = {axis1, 0, 0, -1, 99};\n"
    "    ref_start = refpos; ref2_start = ref(axis2);\n"
    "    cb.itf = TALO4_A32(user_cb_table);\n"
    "    s.callback = TALO4_A32(&cb.itf);\n"
    "    TALO4_CALL(FC_UserRefGeneratorStart, &s); start_result = s.result;\n"
    "    step = 3;\n"
    "  } else if (step == 3) {\n"
    "    if (state == 5) seen5 = 1;\n"
    "    if (cb.calls >= 1000 && state != 5) {\n"
    "      state_after = state; ref_end = refpos; ref2_end = ref(axis2); step = 4;\n"
    "    }\n"
    // A block whose interface word points where nothing is: queued, then
    // refused when the axis takes it (message 188); the real-time task
    // and the program run on.
    // Three seconds later, after the trace.
    "  } else if (step == 4 && ++wait == 3000) {\n"
    "    USERSTART s = {axis1, TALO4_A32(&bad_cb.itf), 0, -1, 99};\n"
    "    bad_cb.itf = 16;\n"
    "    TALO4_CALL(FC_UserRefGeneratorStart, &s); bad_result = s.result;\n"
    "    step = 5;\n"
    "  } else if (step >= 5 && step < 60) {\n"
    "    if (++step == 60) bad_calls = cb.calls;\n"
    "  }\n"
    "}\n";

const char kDesc[] =
    "source user.c\n"
    "external ControllerEnableSet\nexternal GetAxisState\nexternal FC_UserRefGeneratorStart\n"
    "external GetRefPosition\n"
    "methodtable user_cb_table 4 user_cb_event\n"
    "task UserTask kind=cyclic interval=1000 priority=3 body=user_cycle\n"
    "symbol User.step step DINT ro\n"
    "symbol User.go go DINT\n"
    "symbol User.state state DINT ro\n"
    "symbol User.start_result start_result DINT ro\n"
    "symbol User.calls calls DINT ro\n"
    "symbol User.firsts firsts DINT ro\n"
    "symbol User.seen5 seen5 DINT ro\n"
    "symbol User.state_after state_after DINT ro\n"
    "symbol User.cb_event cb_event UDINT ro\n"
    "symbol User.cb_provider cb_provider UDINT ro\n"
    "symbol User.cb_kind cb_kind UDINT ro\n"
    "symbol User.cb_version cb_version UDINT ro\n"
    "symbol User.refpos refpos LREAL ro\n"
    "symbol User.ref_start ref_start LREAL ro\n"
    "symbol User.ref_end ref_end LREAL ro\n"
    "symbol User.ref2_start ref2_start LREAL ro\n"
    "symbol User.ref2_end ref2_end LREAL ro\n"
    "symbol User.bad_result bad_result DINT ro\n"
    "symbol User.bad_calls bad_calls DINT ro\n";

// Reads the names until the step passes lStep or 60 s have gone.
bool ReadUntil(const std::string& sPort, const std::vector<std::string>& vNames, int64_t lStep, std::string* pOut) {
  std::string sArgs = sPort + "login alice secret1 var-read User.step";
  for (const std::string& s : vNames) sArgs += " var-read User." + s;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  do {
    pOut->clear();
    RunTool(sArgs, pOut);
    if (VarReadDint(*pOut, "User.step") >= lStep) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (std::chrono::steady_clock::now() < end);
  return false;
}

TEST(SgUserE2E, AnIecCallbackComputesTheReferenceOfAGenericAxis) {
  TempCard card;
  std::ofstream(card.workDir() + "/user.c", std::ios::binary | std::ios::trunc) << kSource;
  ASSERT_NO_FATAL_FAILURE(sercos3test::PrepareRingCard(2, card.workDir(), card.cardDir(), kDesc));
  for (const CardFile& f : UserCard())
    std::ofstream(std::filesystem::path(card.cardDir()) / f.path, std::ios::binary) << f.content;
  // The same build as the boot project's gives the variable's place.
  appbuild::AppDesc desc;
  appbuild::Image img;
  std::string err;
  ASSERT_TRUE(appbuild::LoadDesc(card.workDir() + "/sercosring.desc", &desc, &err) &&
              appbuild::Build(desc, {}, &img, &err))
      << err;
  const appbuild::Ref refpos = img.symbols.at("refpos");
  const int port = FreeTcpPort();
  ASSERT_GT(port, 0);
  ASSERT_TRUE(SetIniValue(card.cardDir() + "/QSYSTEM/talo4.cfg", "CmpMXBlkDrvTcp", "ListenPort", std::to_string(port)));
  std::unique_ptr<Talo4Process> p = StartOnCard(card, port, "nvram-sguser.bin");
  ASSERT_TRUE(p);
  ASSERT_TRUE(p->waitBootEnd()) << p->bootSeen();
  const std::string sPort = "--port " + std::to_string(port) + " ";
  std::string sOut;
  if (!ReadUntil(sPort, {"state"}, 1, &sOut)) {
    const size_t from = p->output().size();
    p->shell("RtpShow");
    p->shell("ShowSercos3App");
    p->shell("DriveSercDrvShow");
    p->shell("AxisShow");
    std::this_thread::sleep_for(std::chrono::seconds(2));
    FAIL() << sOut << p->output().substr(from) << "\n---\n" << p->output();
  }

  // A trace of the reference from about the go to well after the job's
  // second.
  const std::string csv = card.workDir() + "/refpos.csv";
  const std::string sVar = "refpos@" + std::to_string(refpos.area) + ":" + std::to_string(refpos.offset) + ":15:8";
  std::string sTrace;
  int lTrace = -1;
  std::thread trace([&] {
    lTrace = RunTool(sPort + "login alice secret1 trace " + desc.name + " UserTask 3000 " + csv + " " + sVar, &sTrace);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  const int lGo = RunTool(sPort + "login alice secret1 var-write User.go 1", &sOut);
  trace.join();
  ASSERT_EQ(lGo, 0) << sOut;
  ASSERT_EQ(lTrace, 0) << sTrace;
  ASSERT_TRUE(
      ReadUntil(sPort,
                {"state", "start_result", "calls", "firsts", "seen5", "state_after", "cb_event", "cb_provider",
                 "cb_kind", "cb_version", "ref_start", "ref_end", "ref2_start", "ref2_end", "bad_result", "bad_calls"},
                60, &sOut))
      << sOut << p->output();
  EXPECT_EQ(VarReadDint(sOut, "User.start_result"), 0) << sOut;
  EXPECT_EQ(VarReadDint(sOut, "User.calls"), 1000) << sOut;
  EXPECT_EQ(VarReadDint(sOut, "User.firsts"), 1) << sOut;
  EXPECT_EQ(VarReadDint(sOut, "User.seen5"), 1) << sOut;
  EXPECT_EQ(VarReadDint(sOut, "User.state_after"), 3) << sOut;
  // Axis 1 (0x66, instance 0): event 2 × 1024 of class 0x1000.
  EXPECT_EQ(VarReadDint(sOut, "User.cb_event"), 0x10000800) << sOut;
  EXPECT_EQ(VarReadDint(sOut, "User.cb_provider"), 8215) << sOut;
  EXPECT_EQ(VarReadDint(sOut, "User.cb_kind"), 8) << sOut;
  EXPECT_EQ(VarReadDint(sOut, "User.cb_version"), 1) << sOut;
  const double dStart = VarReadLreal(sOut, "User.ref_start");
  EXPECT_NEAR(VarReadLreal(sOut, "User.ref_end"), dStart + 100.0, 1e-9) << sOut;
  EXPECT_EQ(VarReadLreal(sOut, "User.ref2_end"), VarReadLreal(sOut, "User.ref2_start")) << sOut;
  EXPECT_EQ(VarReadDint(sOut, "User.bad_result"), 0) << sOut;
  EXPECT_EQ(VarReadDint(sOut, "User.bad_calls"), 1000) << sOut;
  // The axis reported the job it could not start (188, logged as 8330).
  EXPECT_TRUE(WaitForOutput(*p, "8330;GT=1,", 5000)) << p->output();

  // Every traced value lies on the grid of 0.1 above the start, never
  // falls, and the last stands 100 higher.
  const std::vector<double> v = TraceCsvValues(sercos3test::FileText(csv))["refpos"];
  ASSERT_GE(v.size(), 500u) << sercos3test::FileText(csv);
  int lRises = 0;
  for (size_t i = 0; i < v.size(); i++) {
    const double k = (v[i] - dStart) / 0.1;
    EXPECT_NEAR(k, std::round(k), 1e-6) << i << " " << v[i];
    EXPECT_GE(k, -1e-6) << i;
    EXPECT_LE(k, 1000.0 + 1e-6) << i;
    if (i > 0) {
      EXPECT_GE(v[i], v[i - 1] - 1e-9) << i;
      if (v[i] > v[i - 1] + 1e-9) lRises++;
    }
  }
  EXPECT_GT(lRises, 100) << "the trace saw the reference rise";
  EXPECT_NEAR(v.back(), dStart + 100.0, 1e-9);
  p->shell("exit");
  EXPECT_EQ(p->waitExit(20000), 0);
}

}  // namespace
