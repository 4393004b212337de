// Motion from downloaded applications in a booted talo4, on the ring
// example of two generic drives as boot project.
//
// An axis: a 1 ms task
// that finds the first axis by its packed address, enables it, starts a
// positioning to 1000.0, follows the reference position and then sets the
// axis's position to 500.0. The task writes its findings into the message
// log as one line of flags: p phase, s axis state, e enable result, c
// address converted, n unknown axis at -1.0, r start result, d reference
// position ran backwards, m moved in state 5, t at the target, w position
// setting's result, f at 500.0.
//
// Encoders: the task links logical, sum and multi-input sum encoders to
// their masters, writes a parameter, follows the positions and shifts a
// logical encoder's phase (see below).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>
#include <thread>

#include "RingBootProject.h"
#include "Sercos3RingCard.h"
#include "Talo4Process.h"

namespace {

// What each application's task needs to report: texts and numbers put
// into a message of the log.
const char* const kReport = R"(
TALO4_EXTERNAL(MsgLogInsert);
struct { char text[81]; char pad[3]; int32_t result; } msg;
static char* Put(char* p, const char* s) { while (*s) *p++ = *s++; return p; }
static char* Num(char* p, int32_t v) {
  char d[12]; int n = 0;
  if (v < 0) { *p++ = '-'; v = -v; }
  do { d[n++] = (char)('0' + v % 10); v /= 10; } while (v != 0);
  while (n > 0) *p++ = d[--n];
  return p;
}
static void Report(char* q) { *q = 0; TALO4_CALL(MsgLogInsert, &msg); }
)";

const char* const kAxisSource = R"(
TALO4_EXTERNAL(LogAdrToStLogicalAddress);
TALO4_EXTERNAL(ControllerEnableSet);
TALO4_EXTERNAL(GetAxisState);
TALO4_EXTERNAL(PosStart3);
TALO4_EXTERNAL(GetRefPosition);
TALO4_EXTERNAL(Setpos1);
typedef struct { uint32_t type, instance, parameter; } ADDR;
struct { int32_t packed; ADDR result; } conv;
struct { ADDR adr; int32_t result; } call;
struct __attribute__((packed, aligned(4))) {
  ADDR adr; double target; float v, ve, a, d, ae, j; uint16_t mode, pad; int32_t job; int32_t result;
} start;
struct __attribute__((packed, aligned(4))) { ADDR adr; double result; } pos;
struct __attribute__((packed, aligned(4))) { ADDR adr; uint16_t mode, pad; double value; int32_t result; } setpos;
int32_t enableres = 99, phase, state, startres = 99, setres = 99, conv_ok, decreased, moved_in_5, at_target, at_500, unknown_axis;
double refpos, refpos5, last;
uint32_t cycles;

static double RefPos(ADDR a) {
  pos.adr = a; pos.result = 7.0;
  TALO4_CALL(GetRefPosition, &pos);
  return pos.result;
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
    Report(q);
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

TEST(CmpOrimSystemInterfaceIecMotionE2E, ADownloadedApplicationEnablesAnAxisAndSetsItsPosition) {
  TempCard card;
  std::ofstream(card.workDir() + "/axis.c", std::ios::binary | std::ios::trunc)
      << "#include \"talo4app.h\"\n" << kReport << kAxisSource;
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
  ASSERT_NE(std::string::npos, at) << sLog << t.output();
  const std::string sLine = sLog.substr(at, sLog.find('\n', at) - at) + " ";
  // The address converted, the enable and the position setting taken by
  // the first axis, an axis without object left at the preset -1.0, and
  // the reference position never running backwards.
  for (const char* pcFlag : {" c1 ", " e0 ", " n1 ", " w0 ", " d0 "})
    EXPECT_NE(std::string::npos, sLine.find(pcFlag)) << pcFlag << " in " << sLine;
  t.shell("exit");
  EXPECT_EQ(t.waitExit(20000), 0);
}

/* ---- encoders ---------------------------------------------------------------------- */

// Two virtual encoders (360 and 90 units/s), three logical encoders, a sum
// encoder with two inputs and a multi-input sum encoder with two inputs
// (gears 1 and -1), all named through the extended configuration.
RingExtras EncoderConnectors() {
  RingExtras x;
  auto Enc = [&x](const std::string& sName, const char* pcType, const char* pcParent, uint32_t ulInstance,
                  const std::string& sParams, const std::string& sVars) {
    const std::string sVar = sName + "_address";
    x.desc += "connector " + sName + " " + pcType + (pcParent != nullptr ? std::string(" parent=") + pcParent : "") +
              "\nparameter " + sName + " 0x10000003 28 96 var=" + sVar + "\n" + sParams;
    x.names.push_back(sName);
    x.vars += "uint32_t " + sVar + "[3] = {" + pcType + ", " + std::to_string(ulInstance) + ", 0};\n" + sVars;
  };
  Enc("VEnc1", "0x800B", nullptr, 0, "parameter VEnc1 1 14 32 var=venc_feed\nparameter VEnc1 3 15 64 var=venc1_ref\n",
      "float venc_feed = 360.0f;\ndouble venc1_ref = 360.0;\n");
  Enc("VEnc2", "0x800B", nullptr, 1, "parameter VEnc2 1 14 32 var=venc_feed\nparameter VEnc2 3 15 64 var=venc2_ref\n",
      "double venc2_ref = 90.0;\n");
  for (uint32_t i = 0; i < 3; i++) Enc("LEnc" + std::to_string(i + 1), "0x800D", nullptr, i, "", "");
  Enc("SEnc1", "0x8021", nullptr, 0, "", "");
  Enc("SIn1", "0x8022", "SEnc1", 0, "", "");
  Enc("SIn2", "0x8022", "SEnc1", 1, "", "");
  Enc("SMEnc1", "0x8054", nullptr, 0, "", "");
  Enc("SMIn1", "0x8055", "SMEnc1", 0, "parameter SMIn1 3 4 32 var=smin1_gearin\n", "int32_t smin1_gearin = 1;\n");
  Enc("SMIn2", "0x8055", "SMEnc1", 1, "parameter SMIn2 3 4 32 var=smin2_gearin\n", "int32_t smin2_gearin = -1;\n");
  x.desc +=
      "external SetMasterEncoder\nexternal SetSEncIn\nexternal SetSMEncIn\nexternal GetPosition\n"
      "external LEncPhaseStart\nexternal SetParameter\nexternal GetParameter\nexternal MsgLogInsert\n"
      "external systimegetms\n"
      "task EncTask kind=cyclic interval=10000 priority=5 body=enc_cycle\n";
  return x;
}

// The task links the encoders by name in its first cycle (retried until
// they answer 0), then follows the positions for 200 cycles (2 s) and shifts the third
// logical encoder by 90.0 against its master. Reported, in hundredths:
// the links' results, the first two logical encoders' rise per 10 ms of
// the controller's clock (a task start the host delays past the next one
// is lost, while the motion cycle catches up: rises per task cycle would
// count it), the
// sum encoder's distance from their sum, the phase start's result and
// the third encoder's gain over its master; and the first cycle's links.
const char* const kEncoderSource = R"(
TALO4_EXTERNAL(SetMasterEncoder);
TALO4_EXTERNAL(SetSEncIn);
TALO4_EXTERNAL(SetSMEncIn);
TALO4_EXTERNAL(GetPosition);
TALO4_EXTERNAL(LEncPhaseStart);
TALO4_EXTERNAL(SetParameter);
TALO4_EXTERNAL(GetParameter);
TALO4_EXTERNAL(systimegetms);
typedef struct { uint32_t type, instance, parameter; } EADR;
struct { EADR slave, master; int32_t result; } enc_link;
struct __attribute__((packed, aligned(4))) { EADR a; double result; } enc_pos;
struct __attribute__((packed, aligned(4))) {
  EADR a; double distance; float v, acc, dec; uint16_t mode, pad; int32_t result;
} enc_phase;
struct { EADR a; uint32_t buffer; int32_t size; int32_t result; } enc_par;
uint8_t phase_enable = 1, phase_enable_read = 77;
int32_t enc_set = 99, enc_get = 99;
int32_t enc_links = 99, enc_first = 99, enc_phase_res = 99, enc_step;
uint32_t enc_cycles, enc_at;
double l1_0, l2_0, l1, l2, sum, l3, gap0;
uint32_t enc_ms0;

static uint32_t NowMs(void) {
  struct { uint32_t ulMs; } r = {0};
  TALO4_CALL(systimegetms, &r);
  return r.ulMs;
}

static double Pos(uint32_t type, uint32_t instance) {
  EADR a = {type, instance, 0};
  enc_pos.a = a; enc_pos.result = -12345.0;
  TALO4_CALL(GetPosition, &enc_pos);
  return enc_pos.result;
}

static int32_t Link(int kind, uint32_t st, uint32_t si, uint32_t mt, uint32_t mi) {
  EADR s = {st, si, 0}, m = {mt, mi, 0};
  enc_link.slave = s; enc_link.master = m; enc_link.result = 99;
  if (kind == 0) TALO4_CALL(SetMasterEncoder, &enc_link);
  if (kind == 1) TALO4_CALL(SetSEncIn, &enc_link);
  if (kind == 2) TALO4_CALL(SetSMEncIn, &enc_link);
  return enc_link.result;
}

static int32_t Hundredths(double d) { return (int32_t)(d * 100.0 + (d < 0 ? -0.5 : 0.5)); }

void enc_cycle(const TALO4_TASK_PARAMS* p) {
  (void)p;
  enc_cycles++;
  l1 = Pos(0x800D, 0); l2 = Pos(0x800D, 1); l3 = Pos(0x800D, 2);
  sum = Pos(0x8021, 0);
  if (enc_step == 0 && (enc_cycles == 1 || enc_cycles % 10 == 0)) {
    int32_t r = Link(0, 0x800D, 0, 0x800B, 0);
    r |= Link(0, 0x800D, 1, 0x800B, 1);
    r |= Link(0, 0x800D, 2, 0x8054, 0);
    r |= Link(1, 0x8022, 0, 0x800D, 0);
    r |= Link(1, 0x8022, 1, 0x800D, 1);
    r |= Link(2, 0x8055, 0, 0x800B, 0);
    r |= Link(2, 0x8055, 1, 0x800B, 1);
    enc_links = r;
    /* The third encoder's phase shift is switched on through its
       parameter PhaseEnable, then read back. */
    EADR pe = {0x800D, 2, 0x0E};
    enc_par.a = pe; enc_par.buffer = TALO4_A32(&phase_enable); enc_par.size = 1; enc_par.result = 99;
    TALO4_CALL(SetParameter, &enc_par);
    enc_set = enc_par.result;
    enc_par.a = pe; enc_par.buffer = TALO4_A32(&phase_enable_read); enc_par.size = 1; enc_par.result = 99;
    TALO4_CALL(GetParameter, &enc_par);
    enc_get = enc_par.result;
    r |= enc_set | enc_get;
    if (enc_cycles == 1) enc_first = r;
    if (r == 0 || enc_cycles > 6000) { enc_step = 1; enc_at = enc_cycles + 50; }
  } else if (enc_step == 1 && enc_cycles == enc_at) {
    l1_0 = l1; l2_0 = l2; enc_ms0 = NowMs(); enc_at = enc_cycles + 200; enc_step = 2;
  } else if (enc_step == 2 && enc_cycles == enc_at) {
    const double tens = (double)(NowMs() - enc_ms0) / 10.0;
    char* q = Put(msg.text, "ENCAPP l");
    q = Num(q, enc_links); q = Put(q, " a"); q = Num(q, Hundredths((l1 - l1_0) / tens));
    q = Put(q, " b"); q = Num(q, Hundredths((l2 - l2_0) / tens));
    q = Put(q, " s"); q = Num(q, Hundredths(sum - (l1 + l2)));
    gap0 = l3 - (l1 - l2);
    enc_phase.a.type = 0x800D; enc_phase.a.instance = 2; enc_phase.a.parameter = 0;
    enc_phase.distance = 90.0; enc_phase.v = 360.0f; enc_phase.acc = 1000.0f; enc_phase.dec = 1000.0f;
    enc_phase.mode = 0; enc_phase.result = 99;
    TALO4_CALL(LEncPhaseStart, &enc_phase);
    enc_phase_res = enc_phase.result;
    Report(q);
    enc_at = enc_cycles + 200; enc_step = 3;
  } else if (enc_step == 3 && enc_cycles == enc_at) {
    char* q = Put(msg.text, "ENCAPP p");
    q = Num(q, enc_phase_res); q = Put(q, " g"); q = Num(q, Hundredths((l3 - (l1 - l2)) - gap0));
    q = Put(q, " e"); q = Num(q, enc_set); q = Put(q, " r"); q = Num(q, enc_get);
    q = Put(q, " v"); q = Num(q, phase_enable_read);
    q = Put(q, " f"); q = Num(q, enc_first);
    Report(q);
    enc_step = 4;
  }
}
)";

// The number after the key in the line, or a value no check accepts.
int32_t Field(const std::string& sLine, const std::string& sKey) {
  const size_t at = sLine.find(" " + sKey);
  return at == std::string::npos ? -999999 : std::atoi(sLine.c_str() + at + 1 + sKey.size());
}

TEST(CmpOrimSystemInterfaceIecMotionE2E, ADownloadedApplicationCouplesEncoders) {
  RingExtras x = EncoderConnectors();
  x.vars += kReport;
  x.vars += kEncoderSource;
  std::string name, err;
  const std::vector<CardFile> files = RingCardFiles(x, {}, &name, &err);
  ASSERT_FALSE(files.empty()) << err;
  // The boot project starts with the controller.
  Talo4Process t({}, {{"CmpApp", "Application.1", name}, {"CmpApp", name + ".Start", "1"}}, files);
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  const std::string sLog = LogUntil(t, t.cardDir(), "ENCAPP p", std::chrono::seconds(120));
  const size_t atLinks = sLog.find("ENCAPP l");
  const size_t atPhase = sLog.find("ENCAPP p");
  ASSERT_NE(std::string::npos, atLinks) << sLog;
  ASSERT_NE(std::string::npos, atPhase) << sLog;
  const std::string sLinks = " " + sLog.substr(atLinks, sLog.find('\n', atLinks) - atLinks);
  const std::string sPhase = " " + sLog.substr(atPhase, sLog.find('\n', atPhase) - atPhase);
  // Every link and the parameter's write and read answered 0; the first
  // two logical encoders follow their masters at 3.6 and 0.9 per 10 ms
  // (motion cycles the host takes lower it: within 0.2 and 0.05),
  // the sum encoder gives their sum within 0.45.
  EXPECT_EQ(0, Field(sLinks, "ENCAPP l")) << sLinks;
  EXPECT_NEAR(360, Field(sLinks, "a"), 20) << sLinks;
  EXPECT_NEAR(90, Field(sLinks, "b"), 5) << sLinks;
  EXPECT_LE(std::abs(Field(sLinks, "s")), 45) << sLinks;
  // The phase shift is taken and the third encoder ends 90.0 ahead of
  // its master, the multi-input sum of the first encoder less the second.
  EXPECT_EQ(0, Field(sPhase, "ENCAPP p")) << sPhase;
  EXPECT_NEAR(9000, Field(sPhase, "g"), 50) << sPhase;
  EXPECT_EQ(0, Field(sPhase, "e")) << sPhase;
  EXPECT_EQ(0, Field(sPhase, "r")) << sPhase;
  EXPECT_EQ(1, Field(sPhase, "v")) << sPhase;
  // A boot project reaches its encoders by address from its first cycle:
  // the links and the parameter made there are the ones the encoders
  // followed.
  EXPECT_EQ(0, Field(sPhase, "f")) << sPhase;
  // The shell shows the parameter the application wrote.
  size_t at = t.output().size();
  t.shell("ShowPar 0x0D03000E");
  EXPECT_TRUE(WaitFor(t, "Name: PhaseEnable\n", &at, std::chrono::seconds(20))) << t.output();
  EXPECT_TRUE(WaitFor(t, "Par content 1\n", &at, std::chrono::seconds(20))) << t.output();
  t.closeConsole();
  EXPECT_EQ(0, t.waitExit(20000)) << t.output();
}

/* ---- segmented profiles and splines ------------------------------------------------ */

// Once the boot is through, the task loads "poly5" and "straight", chains them into a
// segmented profile (starts 0 and 0.5, offsets 0 and 0.5, factors 0.5),
// evaluates it at 0.25 and 0.75, computes a coefficient file from the
// card's 11 points and a profile from the same values. Reported: the
// members' and the chain's ids, the two values in hundredths and the two
// splines' results.
const char* const kProfileSource = R"(
TALO4_EXTERNAL(ProfilLoad);
TALO4_EXTERNAL(ProfilSegLoadById);
TALO4_EXTERNAL(ProfilCompute);
TALO4_EXTERNAL(CSpline2);
TALO4_EXTERNAL(CSpline3);
struct { char name[81]; char pad[3]; int32_t result; } prf_load;
typedef struct __attribute__((packed, aligned(4))) { double start, offset, factor; } SEG;
SEG prf_seg[32];
int32_t prf_ids[32], prf_count = 2, prf_done, prf_cycles;
struct { uint32_t count, ids, segs; int32_t result; } prf_chain;
double prf_y;
struct __attribute__((packed, aligned(4))) {
  int32_t id; double x, x0, y0, xs, ys; uint32_t y; int32_t result;
} prf_eval;
struct { char in[81]; char out[81]; char pad[2]; int32_t result; } prf_cs2;
double prf_points[11] = {0.0, 0.01, 0.04, 0.09, 0.16, 0.25, 0.36, 0.49, 0.64, 0.81, 1.0};
struct __attribute__((packed, aligned(4))) {
  int32_t type, n; double start, end; uint32_t x, y; int32_t result;
} prf_cs3;

static int32_t Load(const char* name) {
  char* q = prf_load.name;
  while ((*q++ = *name++) != 0) {}
  prf_load.result = 99;
  TALO4_CALL(ProfilLoad, &prf_load);
  return prf_load.result;
}

static int32_t At(int32_t id, double x) {
  prf_eval.id = id; prf_eval.x = x; prf_eval.x0 = 0.0; prf_eval.y0 = 0.0; prf_eval.xs = 1.0; prf_eval.ys = 1.0;
  prf_eval.y = TALO4_A32(&prf_y); prf_y = -1.0; prf_eval.result = 99;
  TALO4_CALL(ProfilCompute, &prf_eval);
  return prf_eval.result == 0 ? (int32_t)(prf_y * 100.0 + 0.5) : -1000 + prf_eval.result;
}

void prf_cycle(const TALO4_TASK_PARAMS* p) {
  (void)p;
  /* Once the controller's boot is through (its message log with it). */
  if (prf_done || ++prf_cycles < 500) return;
  prf_done = 1;
  prf_ids[0] = Load("poly5");
  prf_ids[1] = Load("straight");
  prf_seg[0].start = 0.0; prf_seg[0].offset = 0.0; prf_seg[0].factor = 0.5;
  prf_seg[1].start = 0.5; prf_seg[1].offset = 0.5; prf_seg[1].factor = 0.5;
  prf_chain.count = TALO4_A32(&prf_count); prf_chain.ids = TALO4_A32(prf_ids); prf_chain.segs = TALO4_A32(prf_seg);
  prf_chain.result = 99;
  TALO4_CALL(ProfilSegLoadById, &prf_chain);
  const char* in = "pts.asc";
  const char* out = "CAM2";
  char* q = prf_cs2.in;
  while ((*q++ = *in++) != 0) {}
  q = prf_cs2.out;
  while ((*q++ = *out++) != 0) {}
  prf_cs2.result = 99;
  TALO4_CALL(CSpline2, &prf_cs2);
  prf_cs3.type = 0; prf_cs3.n = 11; prf_cs3.start = 0.0; prf_cs3.end = 0.0; prf_cs3.x = 0;
  prf_cs3.y = TALO4_A32(prf_points); prf_cs3.result = 99;
  TALO4_CALL(CSpline3, &prf_cs3);
  q = Put(msg.text, "PRFAPP m");
  q = Num(q, prf_ids[0] > 0 && prf_ids[1] > 0); q = Put(q, " i"); q = Num(q, prf_chain.result);
  q = Put(q, " a"); q = Num(q, At(prf_chain.result, 0.25)); q = Put(q, " b"); q = Num(q, At(prf_chain.result, 0.75));
  q = Put(q, " c"); q = Num(q, prf_cs2.result); q = Put(q, " d"); q = Num(q, prf_cs3.result);
  Report(q);
}
)";

TEST(CmpOrimSystemInterfaceIecMotionE2E, ADownloadedApplicationChainsProfilesAndComputesSplines) {
  RingExtras x;
  x.desc =
      "external ProfilLoad\nexternal ProfilSegLoadById\nexternal ProfilCompute\nexternal CSpline2\n"
      "external CSpline3\nexternal MsgLogInsert\n"
      "task PrfTask kind=cyclic interval=10000 priority=5 body=prf_cycle\n";
  x.vars = std::string(kReport) + kProfileSource;
  // Eleven values on [0, 1] after the header word, the type and the end
  // slopes.
  std::string sPoints = "0 0\n0 0\n";
  for (int i = 0; i <= 10; i++) sPoints += std::to_string(i * i / 100.0) + "\n";
  std::string name, err;
  const std::vector<CardFile> files = RingCardFiles(x, {{"pts.asc", sPoints}}, &name, &err);
  ASSERT_FALSE(files.empty()) << err;
  Talo4Process t({}, {{"CmpApp", "Application.1", name}, {"CmpApp", name + ".Start", "1"}}, files);
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  const std::string sLog = LogUntil(t, t.cardDir(), "PRFAPP m", std::chrono::seconds(60));
  const size_t at = sLog.find("PRFAPP m");
  ASSERT_NE(std::string::npos, at) << sLog << t.output();
  const std::string sLine = " " + sLog.substr(at, sLog.find('\n', at) - at);
  EXPECT_EQ(1, Field(sLine, "PRFAPP m")) << sLine;
  EXPECT_GT(Field(sLine, "i"), 0) << sLine;
  EXPECT_EQ(25, Field(sLine, "a")) << sLine;
  EXPECT_EQ(75, Field(sLine, "b")) << sLine;
  EXPECT_EQ(0, Field(sLine, "c")) << sLine;
  EXPECT_GT(Field(sLine, "d"), 0) << sLine;
  const std::string sCam = sercos3test::FileText(t.cardDir() + "/CAM2.QVK");
  EXPECT_EQ("    CAM2 QVK", sCam.substr(0, 12));
  t.closeConsole();
  EXPECT_EQ(0, t.waitExit(20000)) << t.output();
}

}  // namespace
