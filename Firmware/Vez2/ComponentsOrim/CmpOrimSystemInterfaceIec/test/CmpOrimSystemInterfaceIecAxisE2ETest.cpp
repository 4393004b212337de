// An axis driven from a downloaded application in a booted talo4: the
// ring example of two generic drives as boot project, with a 1 ms task
// that finds the first axis by its packed address, enables it, starts a
// positioning to 1000.0, follows the reference position and then sets the
// axis's position to 500.0. The task writes its findings into the message
// log as one line of flags: p phase, s axis state, e enable result, c
// address converted, n unknown axis at -1.0, r start result, d reference
// position ran backwards, m moved in state 5, t at the target, w position
// setting's result, f at 500.0.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>

#include "RingBootProject.h"
#include "Sercos3RingCard.h"
#include "Talo4Process.h"

namespace {

const char* const kAxisSource = R"(#include "talo4app.h"
TALO4_EXTERNAL(LogAdrToStLogicalAddress);
TALO4_EXTERNAL(ControllerEnableSet);
TALO4_EXTERNAL(GetAxisState);
TALO4_EXTERNAL(PosStart3);
TALO4_EXTERNAL(GetRefPosition);
TALO4_EXTERNAL(Setpos1);
TALO4_EXTERNAL(MsgLogInsert);
typedef struct { uint32_t type, instance, parameter; } ADDR;
struct { int32_t packed; ADDR result; } conv;
struct { ADDR adr; int32_t result; } call;
struct __attribute__((packed, aligned(4))) {
  ADDR adr; double target; float v, ve, a, d, ae, j; uint16_t mode, pad; int32_t job; int32_t result;
} start;
struct __attribute__((packed, aligned(4))) { ADDR adr; double result; } pos;
struct __attribute__((packed, aligned(4))) { ADDR adr; uint16_t mode, pad; double value; int32_t result; } setpos;
struct { char text[81]; char pad[3]; int32_t result; } msg;
int32_t enableres = 99, phase, state, startres = 99, setres = 99, conv_ok, decreased, moved_in_5, at_target, at_500, unknown_axis;
double refpos, refpos5, last;
uint32_t cycles;

static double RefPos(ADDR a) {
  pos.adr = a; pos.result = 7.0;
  TALO4_CALL(GetRefPosition, &pos);
  return pos.result;
}

static char* Put(char* p, const char* s) { while (*s) *p++ = *s++; return p; }
static char* Num(char* p, int32_t v) {
  char d[12]; int n = 0;
  if (v < 0) { *p++ = '-'; v = -v; }
  do { d[n++] = (char)('0' + v % 10); v /= 10; } while (v != 0);
  while (n > 0) *p++ = d[--n];
  return p;
}

void axis_cycle(const TALO4_TASK_PARAMS* p) {
  (void)p;
  cycles++;
  conv.packed = 0x66010000;
  TALO4_CALL(LogAdrToStLogicalAddress, &conv);
  ADDR axis = conv.result;
  conv_ok = axis.type == 0x8066 && axis.instance == 0 && axis.parameter == 0;
  ADDR none = {0x8066, 5, 0};
  call.adr = axis; call.result = -1;
  TALO4_CALL(GetAxisState, &call);
  state = call.result;
  refpos = RefPos(axis);
  refpos5 = RefPos(none);
  unknown_axis = refpos5 == -1.0;
  if (phase == 0) {
    if (state < 3 && cycles < 8000) {
      if (cycles % 10 == 1) {
        call.adr = axis; call.result = 99;
        TALO4_CALL(ControllerEnableSet, &call);
        enableres = call.result;
      }
    } else {
      phase = 1;
    }
  } else if (phase == 1) {
    start.adr = axis; start.target = 1000.0; start.v = 10000.0f; start.ve = 0.0f;
    start.a = 1e6f; start.d = 1e6f; start.ae = 0.0f; start.j = 1e8f; start.mode = 2; start.job = -1;
    start.result = 99;
    TALO4_CALL(PosStart3, &start);
    startres = start.result;
    last = refpos;
    phase = 2;
  } else if (phase == 2) {
    if (refpos < last) decreased = 1;
    if (refpos != last && state == 5) moved_in_5 = 1;
    last = refpos;
    if (state == 3 && refpos == 1000.0) at_target = 1;
    if (at_target || cycles > 16000) phase = 3;
  } else if (phase == 3) {
    setpos.adr = axis; setpos.mode = 1; setpos.value = 500.0; setpos.result = 99;
    TALO4_CALL(Setpos1, &setpos);
    setres = setpos.result;
    phase = 4;
  } else if (phase == 4) {
    if (refpos == 500.0) at_500 = 1;
    if (at_500 || cycles > 20000) phase = 5;
  }
  if (phase == 5 || cycles == 40000) {
    char* q = Put(msg.text, "AXISAPP p");
    q = Num(q, phase); q = Put(q, " s"); q = Num(q, state); q = Put(q, " e"); q = Num(q, enableres); q = Put(q, " c"); q = Num(q, conv_ok);
    q = Put(q, " n"); q = Num(q, unknown_axis); q = Put(q, " r"); q = Num(q, startres);
    q = Put(q, " d"); q = Num(q, decreased); q = Put(q, " m"); q = Num(q, moved_in_5);
    q = Put(q, " t"); q = Num(q, at_target); q = Put(q, " w"); q = Num(q, setres);
    q = Put(q, " f"); q = Num(q, at_500);
    *q = 0;
    TALO4_CALL(MsgLogInsert, &msg);
    phase = 6;
  }
}
)";

// Saves the message log on the card until it holds the text; the last
// log read.
std::string LogUntil(Talo4Process& t, const std::string& sCard, const std::string& sText, std::chrono::seconds d) {
  std::string s;
  const auto end = std::chrono::steady_clock::now() + d;
  while (std::chrono::steady_clock::now() < end) {
    if (t.shell("MsgLogSave \"AXISAPP\", 0") == "value = 0 = 0x0\n") {
      s = sercos3test::FileText(sCard + "/AXISAPP.MEL");
      if (s.find(sText) != std::string::npos) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return s;
}

TEST(CmpOrimSystemInterfaceIecAxisE2E, ADownloadedApplicationEnablesAnAxisAndSetsItsPosition) {
  TempCard card;
  std::ofstream(card.workDir() + "/axis.c", std::ios::binary | std::ios::trunc) << kAxisSource;
  ASSERT_NO_FATAL_FAILURE(sercos3test::PrepareRingCard(
      2, card.workDir(), card.cardDir(),
      "source axis.c\nexternal LogAdrToStLogicalAddress\nexternal ControllerEnableSet\nexternal GetAxisState\n"
      "external PosStart3\nexternal GetRefPosition\nexternal Setpos1\nexternal MsgLogInsert\n"
      "task AxisTask kind=cyclic interval=1000 priority=5 body=axis_cycle\n"));
  Talo4Process t({"--card", card.cardDir(), "--nvram", card.workDir() + "/nvram.bin"});
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  const std::string sBoot = LogUntil(t, card.cardDir(), "CP4", std::chrono::seconds(30));
  ASSERT_NE(std::string::npos, sBoot.find("CP4")) << sBoot << t.output();
  const std::string sLog = LogUntil(t, card.cardDir(), "AXISAPP p", std::chrono::seconds(90));
  const size_t at = sLog.find("AXISAPP p5 ");
  ASSERT_NE(std::string::npos, at) << sLog;
  const std::string sLine = sLog.substr(at, sLog.find('\n', at) - at) + " ";
  // The address converted, the enable and the position setting taken by
  // the first axis, an axis without object left at the preset -1.0, and
  // the reference position never running backwards.
  for (const char* pcFlag : {" c1 ", " e0 ", " n1 ", " w0 ", " d0 "})
    EXPECT_NE(std::string::npos, sLine.find(pcFlag)) << pcFlag << " in " << sLine;
  t.shell("exit");
  EXPECT_EQ(t.waitExit(20000), 0);
}

}  // namespace
