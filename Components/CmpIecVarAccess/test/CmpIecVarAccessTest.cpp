// Variable access over configurations written in C++ (method tables and
// cells as compiled code has them): registration, names and address
// texts, lists of channels, the optimised list text and service group 9,
// with the application manager a double.
#include "VarAccTestEnv.h"

#include <atomic>

#include "CM.h"
#include "taskLib.h"

using namespace vatest;
using settgtest::InTask;
using settgtest::Tag;
using symcfg::Cfg;

namespace {

// A configuration "App" with PLC_PRG.a (DINT), .b (INT), .big (24 bytes).
struct Prg {
  // The configuration is handed the addresses of a, b and big in the constructor, so a Prg must
  // stay where it was built while it is registered. The tests write to these members directly and
  // expect the next read to see the new value.
  Cfg cfg;
  RTS_I32 a = 7;
  RTS_I16 b = 3;
  RTS_UI8 big[24] = {};
  uint32_t hPrg, hA, hB, hBig;
  explicit Prg(symcfg::Kind k = symcfg::kPlain24, const std::string& root = "App") : cfg(root, k) {
    // Parent 0 is the root of the configuration, and the three variables get hPrg as parent, which
    // is why they are found as PLC_PRG.a and so on. The two numbers after a name are its type
    // number and its size in bytes.
    hPrg = cfg.Struct(0, "PLC_PRG");
    hA = cfg.Var(hPrg, "a", 8, 4, &a);
    hB = cfg.Var(hPrg, "b", 7, 2, &b);
    hBig = cfg.Var(hPrg, "big", 26, sizeof(big), big);
  }
};

/* ---- registration and the C API ------------------------------------------------ */

TEST_F(VarAccess, BaseRegistrationTwiceIsRefusedWithTheHandleItHas) {
  auto pOwn = std::make_unique<Prg>(symcfg::kBase);
  Prg& p = *pOwn;
  RTS_RESULT r = ERR_FAILED;
  // The virtual clock is moved on before the first registration, so that the time stamp this
  // registration sets can be told from zero below.
  InTask([] { host::vclockAdvance(20); });
  RTS_UI32 h = Reg(p.cfg, &r);
  ASSERT_EQ(ERR_OK, r);
  EXPECT_NE(0u, IecVarAccGetConfigChangedTimestamp());
  // The handle is the same both times, so the result is what tells a repeat from a first
  // registration.
  EXPECT_EQ(h, Reg(p.cfg, &r));
  EXPECT_EQ(ERR_DUPLICATE, r);
  // The methods came from interfaces 72 and 79: a bit of a byte is found
  // through GetNode3.
  InTask([&] {
    RTS_HANDLE hItf = RTS_INVALID_HANDLE;
    VariableInformationStruct info;
    // The .3 is not a node of its own: the handle that comes back is b's, and the bit is reported
    // through info, as the flag and the number 3.
    EXPECT_EQ(p.hB, IecVarAccGetNode3("App.PLC_PRG.b.3", &hItf, &info, &r));
    EXPECT_EQ(VARINFO_FLAG_BIT, info.usFlags);
    EXPECT_EQ(3, info.byBit);
  });

  auto refusingOwn = std::make_unique<Prg>(symcfg::kBase, "Other");

  Prg& refusing = *refusingOwn;
  // This must be set before Reg, as the refusal happens while the configuration is being
  // registered.
  refusing.cfg.bRefuse72 = true;
  EXPECT_EQ(RTS_IEC_INVALID_HANDLE, Reg(refusing.cfg, &r));
  EXPECT_EQ(12, r);
  InTask([&] {
    // One entry is all the iteration may find: the repeated registration of p added none, and the
    // refused one left nothing behind.
    RTS_HANDLE h1 = IecVarAccGetFirstInterface(&r);
    EXPECT_EQ(ERR_OK, r);
    EXPECT_EQ(RTS_INVALID_HANDLE, IecVarAccGetNextInterface(h1, &r));
    EXPECT_EQ(ERR_NO_OBJECT, r);
  });
}

TEST_F(VarAccess, ANameTwoConfigurationsKnowIsTheLastRegistered) {
  auto firstOwn = std::make_unique<Prg>(symcfg::kPlain22, "App");
  Prg& first = *firstOwn;
  auto secondOwn = std::make_unique<Prg>(symcfg::kPlain24, "App");
  Prg& second = *secondOwn;
  Reg(first.cfg);
  RTS_UI32 h2 = Reg(second.cfg);
  InTask([&] {
    RTS_HANDLE hItf = RTS_INVALID_HANDLE;
    // It starts with a value no look-up here gives, so the 0 expected below proves that the call
    // wrote it.
    RTS_UI32 ulOffset = 99;
    RTS_RESULT r = ERR_FAILED;
    EXPECT_EQ(second.hA, IecVarAccGetNode("PLC_PRG.a", &ulOffset, &hItf, &r));
    EXPECT_EQ(ERR_OK, r);
    EXPECT_EQ(0u, ulOffset);
    EXPECT_EQ(h2, static_cast<RTS_UI32>(reinterpret_cast<uintptr_t>(hItf)));
    // The newer configuration is searched first and its hit ends the search. Had the older one
    // been asked as well, the name would stand in its list.
    EXPECT_TRUE(first.cfg.asked.empty());
    // Not known anywhere: every configuration was asked.
    hItf = RTS_INVALID_HANDLE;
    EXPECT_EQ(RTS_IEC_INVALID_HANDLE, IecVarAccGetNode("PLC_PRG.zz", &ulOffset, &hItf, &r));
    EXPECT_EQ(ERR_FAILED, r);
    // The whole list is compared: the successful look-up before must have left no entry here, and
    // the failed one exactly one, with the name as it was given.
    EXPECT_EQ(std::vector<std::string>{"PLC_PRG.zz"}, first.cfg.asked);
    EXPECT_EQ(RTS_IEC_INVALID_HANDLE, IecVarAccGetNode(nullptr, &ulOffset, &hItf, &r));
    EXPECT_EQ(ERR_PARAMETER, r);
  });
}

TEST_F(VarAccess, TheFirstTableLacksVariableConfigurationsAndListsStillWork) {
  auto pOwn = std::make_unique<Prg>(symcfg::kPlain18);
  Prg& p = *pOwn;
  RTS_UI32 h = Reg(p.cfg);
  InTask([&] {
    RTS_HANDLE hItf = reinterpret_cast<RTS_HANDLE>(static_cast<uintptr_t>(h));
    // The handle is valid here; what fails is the call this table has no method for. The list
    // calls below must not depend on it.
    EXPECT_EQ(ERR_FAILED, IecVarAccBeginVariableConfiguration(hItf));
    RTS_RESULT r = ERR_FAILED;
    RTS_HANDLE l = IecVarAccCreateVarList(7, 0, 0, &r);
    // 0xFFFFFFFF as a size leaves it to the node. The read below passes it too and returns 4, the
    // size of a in bytes, so value must have room for the whole variable.
    RTS_HANDLE v = IecVarAccAppendVar(l, "PLC_PRG.a", 0xFFFFFFFF, 0xFFFFFFFF, &r);
    ASSERT_EQ(ERR_OK, r);
    RTS_I32 value = 0;
    EXPECT_EQ(4u, IecVarAccReadVar(v, &value, 0xFFFFFFFF, nullptr, 0, &r));
    EXPECT_EQ(7, value);
    EXPECT_EQ(ERR_OK, IecVarAccEndAppend());
    // Exactly one call reached the configuration. IecVarAccEndAppend answers ERR_OK although this
    // table has nothing to tell, and it leaves no trace in the list.
    EXPECT_EQ(std::vector<std::string>{"append " + std::to_string(p.hA)}, p.cfg.calls);
  });
}

TEST_F(VarAccess, DirectAddressTexts) {
  // Segments in low memory, as an application's areas are.
  std::vector<RTS_UI8> area(16 + 16 + 200000 + 8);
  // The segments lie back to back: in takes bytes 0 to 15, out 16 to 31, mem 32 to 200031 and
  // other the last 8. So other + 8 is just past the last segment and belongs to none, which the
  // node "n" relies on.
  RTS_UI8 *in = area.data(), *out = in + 16, *mem = out + 16, *other = mem + 200000;
  // The first number is the kind of area and decides the letter of the address: 0x4 gives %I, 0x8
  // gives %Q and 0x10 gives %M. For 0x2 there is no letter, so a variable found there ends in
  // ERR_NO_OBJECT, unlike one found in no segment, which ends in ERR_FAILED.
  m_app->segs = {{0x4, in, 16}, {0x8, out, 16}, {0x10, mem, 200000}, {0x2, other, 8}};
  App("App");
  Cfg c("App", symcfg::kBase);
  // The number in an address counts in units of its size letter: byte 6 of the inputs is word 3,
  // so the text is %IW3. The 8-byte variable below is given by its byte offset instead, %MB16.
  uint32_t hW = c.Var(0, "w", 3, 2, in + 6);
  uint32_t hByte = c.Var(0, "q", 2, 1, out + 2);
  uint32_t hL = c.Var(0, "l", 5, 8, mem + 16);
  uint32_t hFar = c.Var(0, "far", 2, 1, mem + 123456);
  uint32_t hOther = c.Var(0, "o", 2, 1, other);
  uint32_t hNowhere = c.Var(0, "n", 2, 1, other + 8);
  RTS_HANDLE hItf = reinterpret_cast<RTS_HANDLE>(static_cast<uintptr_t>(Reg(c)));
  Cfg plain("App", symcfg::kPlain24);
  uint32_t hPlainW = plain.Var(0, "pw", 3, 2, in + 10);
  RTS_HANDLE hPlainItf = reinterpret_cast<RTS_HANDLE>(static_cast<uintptr_t>(Reg(plain)));
  InTask([&] {
    struct Case {
      uint32_t node;
      bool bit;
      RTS_RESULT r;
      const char* text;
    } cases[] = {{hW, false, ERR_OK, "%IW3"},       {hByte, true, ERR_OK, "%QX2.5"},  {hL, false, ERR_OK, "%MB16"},
                 {hFar, true, ERR_OK, "%MX123456"}, {hOther, false, ERR_NO_OBJECT, ""}, {hNowhere, false, ERR_FAILED, ""}};
    for (const Case& k : cases) {
      // The bit number 5 stands in the record for every case, but it reaches the text just where
      // the bit flag is set: %QX2.5 has it, %IW3 does not.
      VariableInformationStruct info{12, static_cast<RTS_UI16>(k.bit ? VARINFO_FLAG_BIT : 0), 0, 5, {}};
      // Room for nine characters and the zero. The far bit would be %MX123456.5, eleven
      // characters, and comes back as %MX123456 with ERR_OK, so a caller can't tell from the
      // result that the text was cut.
      char sz[10] = {};
      RTS_UI32 len = sizeof(sz);
      EXPECT_EQ(k.r, IecVarAccGetAddressInfo(hItf, k.node, &info, sz, &len)) << k.text;
      if (k.r == ERR_OK) { EXPECT_STREQ(k.text, sz); }
    }
    RTS_UI32 len = 0;
    // With no text buffer the call just gives the length needed, the zero included: %IW3 has four
    // characters, so 5.
    EXPECT_EQ(ERR_OK, IecVarAccGetAddressInfo(hItf, hW, nullptr, nullptr, &len));
    EXPECT_EQ(5u, len);
    // Without the information methods the node's own class counts.
    VariableInformationStruct info{12, 0, 0, 0, {}};
    char sz[10] = {};
    len = sizeof(sz);
    // The node lies at byte 10 of the inputs and is two bytes long, which makes it word 5.
    EXPECT_EQ(ERR_OK, IecVarAccGetAddressInfo(hPlainItf, hPlainW, &info, sz, &len));
    EXPECT_STREQ("%IW5", sz);
    len = 0;
    EXPECT_EQ(ERR_OK, IecVarAccGetAddressInfo(hItf, hW, nullptr, nullptr, &len));
    EXPECT_EQ(5u, len);
    EXPECT_EQ(ERR_PARAMETER, IecVarAccGetAddressInfo(hItf, RTS_IEC_INVALID_HANDLE, nullptr, nullptr, &len));
  });
  // Service 10 sends the text cut to nine characters.
  Reply r = Serve(10, settgtest::Request().Bytes(0x21, Name("far.5", 0)).Done());
  ASSERT_EQ("3b", Brief(r.tags));
  // The content starts with a 16-bit length that counts the zero, nine characters and one, and the
  // text follows at offset 2.
  EXPECT_EQ(10u, U16(r.tags[0].content));
  EXPECT_EQ("%MX123456", std::string(reinterpret_cast<const char*>(&r.tags[0].content[2])));
  // A name that is not known drops what came before.
  r = Serve(10, settgtest::Request().Bytes(0x21, Name("w", 0)).Bytes(0x21, Name("x", 0)).Bytes(0x21, Name("q", 0)).Done());
  // In Brief's text each tag is its id in hex, with a status after the colon where it has one. The
  // address of w was found but is gone; the failure of x comes first, and q, asked for after it,
  // is still answered.
  EXPECT_EQ("14:10 3b", Brief(r.tags));
}

TEST_F(VarAccess, TheSameCrcTwiceMovesTheTimeStampOnce) {
  auto pOwn = std::make_unique<Prg>();
  Prg& p = *pOwn;
  RTS_UI32 h = Reg(p.cfg);
  auto* pf = reinterpret_cast<void (*)(iecvaraccsetsymbolconfigcrc_struct*)>(symcfg::Export("iecvaraccsetsymbolconfigcrc"));
  ASSERT_NE(nullptr, pf);
  std::vector<RTS_UI32> stamps;
  InTask([&] {
    // The clock moves before each call, so a time stamp that was set again would differ. The
    // second CRC equals the first and must leave the stamp alone; the third is new and must move
    // it.
    for (RTS_UI32 crc : {0x1234u, 0x1234u, 0x5678u}) {
      host::vclockAdvance(10);
      // The 99 in the return field shows that the call filled it in: a record left untouched would
      // fail the check for 0.
      iecvaraccsetsymbolconfigcrc_struct s{h, crc, 99};
      pf(&s);
      EXPECT_EQ(0u, s.ulReturn);
      stamps.push_back(IecVarAccGetConfigChangedTimestamp());
    }
    // A handle next to a real one is not a registration and must be refused. It also runs after
    // the last stamp was taken, so it can't disturb the comparison.
    iecvaraccsetsymbolconfigcrc_struct bad{h + 4, 1, 0};
    pf(&bad);
    EXPECT_EQ(static_cast<RTS_UI32>(ERR_PARAMETER), bad.ulReturn);
  });
  EXPECT_EQ(stamps[0], stamps[1]);
  EXPECT_NE(stamps[1], stamps[2]);
  // The IEC side's offer carries its signature.
  for (const testcm::Offer& o : testcm::Exports(CMPID_CmpIecVarAccess))
    if (o.name == "iecvaraccsetsymbolconfigcrc") { EXPECT_EQ(0xFDCEC8DAu, o.sig); }
}

TEST_F(VarAccess, IecIterationWalksEveryRegistrationToZero) {
  auto aOwn = std::make_unique<Prg>(symcfg::kPlain24, "A");
  auto bOwn = std::make_unique<Prg>(symcfg::kBase, "B");
  auto cOwn = std::make_unique<Prg>(symcfg::kPlain22, "C");
  Prg &a = *aOwn, &b = *bOwn, &c = *cOwn;
  Reg(a.cfg);
  Reg(b.cfg);
  Reg(c.cfg);
  auto* first = reinterpret_cast<void (*)(iecvaraccgetfirstinterface_struct*)>(symcfg::Export("iecvaraccgetfirstinterface"));
  auto* next = reinterpret_cast<void (*)(iecvaraccgetnextinterface_struct*)>(symcfg::Export("iecvaraccgetnextinterface"));
  std::vector<RTS_UI32> refs;
  RTS_RESULT rLast = ERR_FAILED;
  InTask([&] {
    RTS_RESULT r = ERR_FAILED;  // on the task's stack: the record's pointer is 32 bits
    iecvaraccgetfirstinterface_struct f{};
    f.pResult.set(&r);
    first(&f);
    EXPECT_EQ(ERR_OK, r);
    // A reference of 0 is the end mark, so the loop needs no count. Each reference is stored
    // before it is used to ask for the next one.
    for (RTS_UI32 ref = f.ulReturn; ref != 0;) {
      refs.push_back(ref);
      iecvaraccgetnextinterface_struct n{ref, {}, 0};
      n.pResult.set(&r);
      next(&n);
      ref = n.ulReturn;
    }
    // r lives on the stack of the task and is gone when the lambda returns, so the result of the
    // last step is copied out for the check.
    rLast = r;
  });
  EXPECT_EQ(ERR_NO_OBJECT, rLast);
  // Newest first; the base registration gives its interface 51.
  ASSERT_EQ(3u, refs.size());
  EXPECT_EQ(c.cfg.Ref(), refs[0]);
  EXPECT_EQ(a.cfg.Ref(), refs[2]);
  EXPECT_NE(b.cfg.Ref(), refs[1]);
}

TEST_F(VarAccess, BaseReferencesIterateAndANodeIsInvalidated) {
  auto aOwn = std::make_unique<Prg>(symcfg::kBase, "A");
  auto bOwn = std::make_unique<Prg>(symcfg::kPlain24, "B");
  auto cOwn = std::make_unique<Prg>(symcfg::kBase, "C");
  Reg(aOwn->cfg);
  Reg(bOwn->cfg);
  Reg(cOwn->cfg);
  auto* first = reinterpret_cast<void (*)(iecvaraccgetfirstinterface2_struct*)>(symcfg::Export("iecvaraccgetfirstinterface2"));
  auto* next = reinterpret_cast<void (*)(iecvaraccgetnextinterface2_struct*)>(symcfg::Export("iecvaraccgetnextinterface2"));
  auto* inval = reinterpret_cast<void (*)(iecvaraccinvalidatenode_struct*)>(symcfg::Export("iecvaraccinvalidatenode"));
  std::vector<RTS_UI32> refs;
  RTS_RESULT rNext = ERR_OK;
  InTask([&] {
    RTS_RESULT r = ERR_FAILED;
    iecvaraccgetfirstinterface2_struct f{};
    f.pResult.set(&r);
    first(&f);
    refs.push_back(f.ulReturn);
    // The newest registration is C, a base one, and behind it comes B, a plain one. The step from
    // C to B gives 0 as reference, though A is still to come, so the 0 here does not mean the end
    // of the registrations.
    iecvaraccgetnextinterface2_struct n{f.ulReturn, {}, 0};
    n.pResult.set(&r);
    next(&n);
    refs.push_back(n.ulReturn);
    // The plain registration in between has no base reference to go on from.
    iecvaraccgetnextinterface2_struct z{0, {}, 0};
    z.pResult.set(&r);
    next(&z);
    rNext = r;
  });
  EXPECT_EQ((std::vector<RTS_UI32>{cOwn->cfg.Ref(), 0}), refs);
  EXPECT_EQ(ERR_PARAMETER, rNext);

  std::vector<RTS_UI32> vars;
  // The names start with the application's name because all three configurations have a PLC_PRG.a;
  // this picks C's, whose node is invalidated next.
  MakeList({"C.PLC_PRG.a", "C.PLC_PRG.b"}, 0, 7, &vars);
  InTask([&] {
    iecvaraccinvalidatenode_struct s{cOwn->hB, 99};
    inval(&s);
    EXPECT_EQ(0u, s.ulReturn);
    // The function takes a node handle, not a list variable's. One that no variable in a list uses
    // is answered with ERR_PARAMETER.
    iecvaraccinvalidatenode_struct none{0x4711, 99};
    inval(&none);
    EXPECT_EQ(static_cast<RTS_UI32>(ERR_PARAMETER), none.ulReturn);
  });
  Reply r = Serve(3, settgtest::Request().U32(0x1F, vars[0]).U32(0x1F, vars[1]).Done());
  // Invalidating b's node touches that variable alone: a of the same list still gives its value,
  // and b answers with status 10.
  EXPECT_EQ("1d 20:10", Brief(r.tags));
}

/* ---- lists ------------------------------------------------------------------------- */

TEST_F(VarAccess, EstimatesAndCopyBuffers) {
  Cfg c("App", symcfg::kPlain24);
  std::vector<RTS_UI8> mem(32);
  // Offset 4 keeps the 32-bit variable aligned for access through the reference. The four
  // variables take bytes 0, 4 to 7, 8 to 17 and 18 to 29, so none overlaps another and all fit
  // into the 32 bytes.
  RTS_UI32& v4 = *reinterpret_cast<RTS_UI32*>(&mem[4]);
  c.Var(0, "one", 2, 1, &mem[0]);
  c.Var(0, "four", 8, 4, &v4);
  c.Var(0, "ten", 26, 10, &mem[8]);
  c.Var(0, "twelve", 26, 12, &mem[18]);
  Reg(c);
  InTask([&] {
    RTS_RESULT r = ERR_FAILED;
    RTS_HANDLE l = IecVarAccCreateVarList(7, 0, 0, &r);
    for (const char* n : {"one", "four", "ten"}) IecVarAccAppendVar(l, n, 0xFFFFFFFF, 0xFFFFFFFF, &r);
    EXPECT_EQ(130u, IecVarAccVarListGetEstimate(l));
    RTS_HANDLE lc = IecVarAccCreateVarList(7, VARACC_FLAG_CHANGED_ONLY, 0, &r);
    RTS_HANDLE v4h = IecVarAccAppendVar(lc, "four", 0xFFFFFFFF, 0xFFFFFFFF, &r);
    RTS_HANDLE v12h = IecVarAccAppendVar(lc, "twelve", 0xFFFFFFFF, 0xFFFFFFFF, &r);
    // The two variables are appended to the same changed-only list and differ in size alone: with
    // 4 bytes usBuffer stays 0, with 12 bytes it becomes 1.
    EXPECT_EQ(0, static_cast<VarAccListVar*>(v4h)->usBuffer);
    EXPECT_EQ(1, static_cast<VarAccListVar*>(v12h)->usBuffer);
    EXPECT_EQ(RTS_INVALID_HANDLE, IecVarAccAppendVar(l, "nine", 0xFFFFFFFF, 0, &r));
    EXPECT_EQ(ERR_NO_OBJECT, r);
    // This call also sets r afresh; it still holds ERR_NO_OBJECT from the refused append, and the
    // loop below would not start with that.
    RTS_HANDLE vLast = IecVarAccGetFirstVar(l, &r);
    // vLast is moved on only after a successful step, so it holds the last variable and not the
    // failed handle when the loop ends. The end has a result of its own, ERR_END_OF_OBJECT.
    while (r == ERR_OK) {
      RTS_HANDLE n = IecVarAccGetNextVar(l, vLast, &r);
      if (r == ERR_OK) vLast = n;
    }
    EXPECT_EQ(ERR_END_OF_OBJECT, r);
    // Writing 2 bytes to the 4-byte variable is refused and writes nothing.
    RTS_HANDLE hFour = IecVarAccGetNextVar(l, IecVarAccGetFirstVar(l, &r), &r);
    RTS_UI16 us = 0xBEEF;
    EXPECT_EQ(ERR_BUFFERSIZE, IecVarAccWriteVar(hFour, &us, 2, 0, &r));
    EXPECT_EQ(0u, v4);
    RTS_UI32 ul = 0x01020304;
    // The fourth argument asks for the bytes to be swapped: 01 02 03 04 is stored as 04 03 02 01.
    // The write before it passed 0 and failed on its size, so v4 was still 0 up to here.
    EXPECT_EQ(ERR_OK, IecVarAccWriteVar(hFour, &ul, 4, 1, &r));
    EXPECT_EQ(0x04030201u, v4);
  });
}

// Sizes and counts a client names are bounded by the client's share and
// the heap: refused with 17, and the controller runs on.
TEST_F(VarAccess, AClientsListsStayWithinItsShare) {
  Cfg c("App", symcfg::kPlain24);
  std::vector<RTS_UI8> mem(32);
  c.Var(0, "twelve", 26, 12, &mem[0]);
  Reg(c);
  InTask([&] {
    RTS_RESULT r = ERR_OK;
    RTS_HANDLE lc = IecVarAccCreateVarList(7, VARACC_FLAG_CHANGED_ONLY, 0, &r);
    // None of these is 0xFFFFFFFF, which would ask for the node's own size. 0xFFFFFFFE is the hard
    // one: adding as little as 4 to it wraps round to 2 in 32 bits, and such a sum would look like
    // a small request.
    for (RTS_UI32 ulSize : {0x7FFFFFF0u, 0xFFFFFFFEu, 0x01000001u}) {
      // r is reset before each call, so that ERR_NOMEMORY is known to come from this call and not
      // from the one before.
      r = ERR_OK;
      EXPECT_EQ(RTS_INVALID_HANDLE, IecVarAccAppendVar(lc, "twelve", ulSize, 0, &r)) << ulSize;
      EXPECT_EQ(ERR_NOMEMORY, r) << ulSize;
      r = ERR_OK;
      RTS_HANDLE hItf = RTS_INVALID_HANDLE;
      RTS_UI32 ulOffset = 0;
      RTS_UI32 hNode = IecVarAccGetNode("twelve", &ulOffset, &hItf, &r);
      EXPECT_EQ(RTS_INVALID_HANDLE, IecVarAccAppendVar2(lc, hItf, hNode, 0, ulSize, 0, &r)) << ulSize;
      EXPECT_EQ(ERR_NOMEMORY, r) << ulSize;
    }
    // After six refusals a size that fits is still granted, so a refused request must not be
    // charged to the channel.
    EXPECT_NE(RTS_INVALID_HANDLE, IecVarAccAppendVar(lc, "twelve", 12, 0, &r));
    // Lists: up to the limit per channel, another channel has its own.
    std::vector<RTS_HANDLE> lists;
    for (;;) {
      RTS_HANDLE l = IecVarAccCreateVarList(7, 0, 0, &r);
      if (l == RTS_INVALID_HANDLE) break;
      lists.push_back(l);
      // Stops the test if the limit is not kept, as the loop has no other end. An ASSERT inside a
      // lambda leaves just the lambda, not the test.
      ASSERT_LT(lists.size(), 1000u);
    }
    EXPECT_EQ(ERR_NOMEMORY, r);
    // One less than the limit, because the changed-only list lc made above belongs to channel 7 as
    // well and counts.
    EXPECT_EQ(static_cast<size_t>(VARACC_MAX_LISTS_DEFAULT - 1), lists.size());
    EXPECT_NE(RTS_INVALID_HANDLE, IecVarAccCreateVarList(8, 0, 0, &r));
    // A deleted list must give its place back: the channel is full at this point, and one deletion
    // lets the next creation through.
    EXPECT_EQ(ERR_OK, IecVarAccDeleteVarList(lists.back()));
    EXPECT_NE(RTS_INVALID_HANDLE, IecVarAccCreateVarList(7, 0, 0, &r));
    IecVarAccDeleteVarLists(7);
    IecVarAccDeleteVarLists(8);
  });
}

TEST_F(VarAccess, ClosingAChannelRemovesExactlyItsLists) {
  auto pOwn = std::make_unique<Prg>();
  Prg& p = *pOwn;
  Reg(p.cfg);
  RTS_HANDLE l5 = nullptr, l5b = nullptr, l6 = nullptr, lHigh = nullptr;
  InTask([&] {
    RTS_RESULT r = ERR_FAILED;
    l5 = IecVarAccCreateVarList(5, 0, 0, &r);
    IecVarAccAppendVar(l5, "PLC_PRG.a", 0xFFFFFFFF, 0, &r);
    l5b = IecVarAccCreateVarList(0x00010005, 0, 0, &r);
    l6 = IecVarAccCreateVarList(6, 0, 0, &r);
    lHigh = IecVarAccCreateVarList(0x00020006, 0, 0, &r);
    // When a channel closes, just the low 16 bits of the ids are compared. 0xFFFF0005 has 5 there,
    // so the lists of 5 and 0x00010005 go and those of 6 and 0x00020006 stay.
    EVTPARAM_CmpChannelServer_ChannelClosed e{0xFFFF0005, 0};
    EventPost2(m_hClosed, EVTPARAMID_ChannelClosed, EVTVERSION_ChannelClosed, &e);
    EXPECT_NE(ERR_OK, IecVarAccIsVarListValid(l5));
    EXPECT_NE(ERR_OK, IecVarAccIsVarListValid(l5b));
    EXPECT_EQ(ERR_OK, IecVarAccIsVarListValid(l6));
    // Another id compares whole.
    EXPECT_EQ(ERR_OK, IecVarAccDeleteVarLists(6));
    EXPECT_NE(ERR_OK, IecVarAccIsVarListValid(l6));
    EXPECT_EQ(ERR_OK, IecVarAccIsVarListValid(lHigh));
  });
  // Deleting a list tells the configuration about each variable it loses. l5 is the one list here
  // that has a variable, so its removal is the last call on record.
  EXPECT_EQ("remove " + std::to_string(p.hA), p.cfg.calls.back());
}

TEST_F(VarAccess, OptimisedListTexts) {
  Cfg c("App", symcfg::kPlain24);
  Reg(c);
  struct Case {
    // For each text: the names the parser looks up in order, the user data of the entries it
    // returns, and the last line it logs, empty for none.
    std::string text;
    std::vector<std::string> asked;
    std::vector<RTS_UI32> userData;
    std::string log;
  } cases[] = {
      {"{App{Prg{a#1;b#2};c#3}}", {"App.Prg.a", "App.Prg.b", "App.c"}, {1, 2, 3}, ""},
      {"{a#1}}", {"a"}, {1}, "96/4/1/1 Invalid optimized variable request"},
      {"{a{x#1}b#2}", {"a.x", "a."}, {1, 2}, ""},
      {"{a#ff;b#}", {"a", "b"}, {0xff, 0}, ""},
      {"{" + std::string(20, 'g') + "}", {}, {}, ""},
  };
  // Twenty groups deep.
  std::string deep = "{";
  // With the opening brace this makes 21 levels, one more than the prefix stack holds, so the
  // parse must stop before it returns x. That is also why 21 closing braces follow.
  for (int i = 0; i < 20; i++) deep += "g{";
  deep += "x#1" + std::string(21, '}');
  // Replaces the last entry of the table, which was a place holder until the deep text was built.
  // The index has to follow if a case is put in before it.
  cases[4] = {deep, {}, {}, "96/4/1/3 Optimized varlist request too nested"};
  for (const Case& k : cases) {
    // Both records outlive a case, so they are emptied first; otherwise a case would be checked
    // against the names and log lines of the ones before.
    c.asked.clear();
    applog::g_log.texts.clear();
    std::vector<RTS_UI32> ud;
    InTask([&] {
      OptVarListParser p{};
      IecVarAccessOptVarListParserInit(&p, k.text.c_str());
      // The pointer is to the one entry inside the parser, which the next call fills again, so
      // what is needed is copied out at once. The configuration has no variables, so every look-up
      // fails and the entry is still returned.
      for (IecVarAccVar* e; (e = IecVarAccessOptVarListParserGetNext(&p)) != nullptr;) ud.push_back(e->ulUserData);
    });
    EXPECT_EQ(k.asked, c.asked) << k.text;
    EXPECT_EQ(k.userData, ud) << k.text;
    EXPECT_EQ(k.log, applog::g_log.texts.empty() ? "" : applog::g_log.texts.back()) << k.text;
  }
  // Nineteen deep is fine.
  std::string ok = "{";
  // Eighteen groups and the opening brace are 19 levels, closed by 19 braces. Twenty levels, the
  // exact limit, are not tried here.
  for (int i = 0; i < 18; i++) ok += "g{";
  ok += "x#1" + std::string(19, '}');
  int n = 0;
  InTask([&] {
    OptVarListParser p{};
    IecVarAccessOptVarListParserInit(&p, ok.c_str());
    while (IecVarAccessOptVarListParserGetNext(&p) != nullptr) n++;
  });
  EXPECT_EQ(1, n);
  // A name that fills the buffer ends the parse.
  std::string longName = "{" + std::string(600, 'n') + "#1}";
  InTask([&] {
    OptVarListParser p{};
    IecVarAccessOptVarListParserInit(&p, longName.c_str());
    // 600 characters do not fit into the 512-byte name buffer. The parser gives no entry with a
    // shortened name, which could be that of another variable, but ends and logs it.
    EXPECT_EQ(nullptr, IecVarAccessOptVarListParserGetNext(&p));
  });
  EXPECT_EQ("96/4/6/2 Too few memory to parse optimized variable request", applog::g_log.texts.back());
}

/* ---- the service ----------------------------------------------------------------------- */

TEST_F(VarAccess, ConfigurationsAreListed) {
  Reply r = Serve(7, {});
  EXPECT_EQ("14:18", Brief(r.tags));
  // The second argument is the byte that fills the application's GUID, so four bytes of it read
  // back as 0x5A5A5A5A below.
  App("App", 0x5A);
  auto pOwn = std::make_unique<Prg>();
  Prg& p = *pOwn;
  Cfg root("ROOT__NODE", symcfg::kPlain24);
  root.Struct(0, "Lib1");
  root.Struct(0, "Lib2");
  Reg(p.cfg);
  RTS_UI32 hRoot = Reg(root);
  r = Serve(7, {});
  // Three groups of three tags: name, configuration and time stamp. The newest registration comes
  // first, and ROOT__NODE does not appear under its own name but once for each of its children,
  // Lib1 and Lib2.
  ASSERT_EQ("30 38 3a 30 38 3a 30 38 3a", Brief(r.tags));
  EXPECT_EQ("Lib1", std::string(reinterpret_cast<const char*>(&r.tags[0].content[2])));
  EXPECT_EQ("Lib2", std::string(reinterpret_cast<const char*>(&r.tags[3].content[2])));
  EXPECT_EQ(hRoot, U32(r.tags[1].content));
  // No application is called ROOT__NODE, so there is no GUID to send and the field is zero. For
  // App, in tag 7, the application's own stands there.
  EXPECT_EQ(0u, U32(r.tags[1].content, 4));
  EXPECT_EQ("App", std::string(reinterpret_cast<const char*>(&r.tags[6].content[2])));
  EXPECT_EQ(0x5A5A5A5Au, U32(r.tags[7].content, 4));
  EXPECT_EQ(IecVarAccGetConfigChangedTimestamp(), U32(r.tags[8].content));
}

TEST_F(VarAccess, ListsAreMadeReadAndReadForChangesOnly) {
  auto pOwn = std::make_unique<Prg>();
  Prg& p = *pOwn;
  Reg(p.cfg);
  std::vector<RTS_UI32> vars;
  RTS_UI32 l = MakeList({"PLC_PRG.a", "PLC_PRG.b", "PLC_PRG.nope"}, VARACC_FLAG_CHANGED_ONLY | VARACC_FLAG_TS_MS, 7);
  ASSERT_NE(0u, l);
  Reply r = Serve(3, settgtest::Request().U32(0x10, l).Done());
  // The flags come first as the list has some, then a time stamp tag and a value tag for each
  // value sent. The name that was not found takes up no place in the reply.
  ASSERT_EQ("22 1f 1d 1f 1d", Brief(r.tags));
  EXPECT_EQ(static_cast<RTS_UI32>(VARACC_FLAG_CHANGED_ONLY | VARACC_FLAG_TS_MS), U32(r.tags[0].content));
  // Four bytes come before the value in its tag, so the 4-byte a makes 8 and its value is read at
  // offset 4.
  EXPECT_EQ(8u, r.tags[2].content.size());
  EXPECT_EQ(0u, U32(r.tags[2].content));
  EXPECT_EQ(7u, U32(r.tags[2].content, 4));
  EXPECT_EQ(3, U16(r.tags[4].content, 4));
  // Nothing changed: no values, and the status says so.
  r = Serve(3, settgtest::Request().U32(0x10, l).Done());
  EXPECT_EQ("22 14:0", Brief(r.tags));
  p.b = 0x4242;
  r = Serve(3, settgtest::Request().U32(0x10, l).Done());
  ASSERT_EQ("22 1f 1d", Brief(r.tags));
  EXPECT_EQ(0x4242, U16(r.tags[2].content, 4));
  // Read as a plain list (flags 0): every value, the copies follow.
  r = Serve(3, settgtest::Request().U32(0x13, 0).U32(0x10, l).Done());
  // The flags tag before the list replaces the list's own flags for this request: neither the
  // flags nor time stamps come back, and unchanged values are sent too.
  EXPECT_EQ("1d 1d", Brief(r.tags));
}

// The count a client announces grows the variable pool only by what its
// request can name: past the static pool the next variable still comes.
TEST_F(VarAccess, AnAnnouncedCountDoesNotSizeThePool) {
  auto pOwn = std::make_unique<Prg>();
  Prg& p = *pOwn;
  Reg(p.cfg);
  settgtest::Request q;
  q.U32(0x18, 0x7FFFFFFF);
  for (int i = 0; i < 101; i++) q.Bytes(0x19, Name("PLC_PRG.b"));
  Reply r = Serve(1, q.Done());
  // Two tags for the list, 10 and 13, and one for each of the 101 names. The last one must be a
  // 1b, a variable that was made, and not a 1c, a refusal.
  ASSERT_EQ(103u, r.tags.size());
  EXPECT_EQ(0x1Bu, r.tags.back().id) << Brief(r.tags);
}

TEST_F(VarAccess, ZeroValuesAreNotSentAtTheFirstChangedOnlyRead) {
  auto pOwn = std::make_unique<Prg>();
  Prg& p = *pOwn;
  // The copies of a changed-only list start as zeros, so a variable that is zero looks unchanged
  // at the first read. The 7 that Prg starts with would be sent at once.
  p.a = 0;
  Reg(p.cfg);
  RTS_UI32 l = MakeList({"PLC_PRG.a", "PLC_PRG.big"}, VARACC_FLAG_CHANGED_ONLY);
  Reply r = Serve(3, settgtest::Request().U32(0x10, l).Done());
  EXPECT_EQ("14:0", Brief(r.tags));
  // The last of the 24 bytes is changed, which shows that the comparison covers the whole variable
  // and not just its start.
  p.big[23] = 1;
  r = Serve(3, settgtest::Request().U32(0x10, l).Done());
  EXPECT_EQ("1f 1d", Brief(r.tags));
}

TEST_F(VarAccess, AVariableLargerThanTheReplyEndsIt) {
  auto pOwn = std::make_unique<Prg>();
  Prg& p = *pOwn;
  Reg(p.cfg);
  RTS_UI32 l = MakeList({"PLC_PRG.a", "PLC_PRG.big", "PLC_PRG.b"});
  // The reply may be 48 bytes long. The value of a fits, the 24 bytes of big with their tag do
  // not, and the read ends there with 1c and status f: b is not sent, although it is smaller.
  Reply r = Serve(3, settgtest::Request().U32(0x10, l).Done(), 7, 20 + 12 + 16);
  EXPECT_EQ("1d 1c:f", Brief(r.tags));
}

TEST_F(VarAccess, ReadsByNameAndByOptimisedText) {
  auto pOwn = std::make_unique<Prg>();
  Prg& p = *pOwn;
  Reg(p.cfg);
  Reply r = Serve(3, settgtest::Request()
                         .Bytes(0x21, [] {
                           auto b = Words({0x55});
                           auto n = Name("PLC_PRG.a", 0);
                           b.insert(b.end(), n.begin(), n.end());
                           return b;
                         }())
                         .Bytes(0x24, Name("{PLC_PRG{a#1;x#2;b#3}}", 0))
                         .Done());
  // Each value follows a 23 tag with the client's user data, so it can be matched to its request.
  // The unknown x keeps its place with a status instead of a value, and b after it is still read.
  // The first pair belongs to the plain name.
  EXPECT_EQ("23 1d 23 1d 23 20:1 23 1d", Brief(r.tags));
  EXPECT_EQ(0x55u, U32(r.tags[0].content));
}

TEST_F(VarAccess, AConsistentReadThatNeverSucceedsAnswers34Alone) {
  // The start with its own settings has to come before App and Reg, which set up what the service
  // then works on. The short timeout keeps the test from waiting long for a read that can't
  // succeed.
  Start("ConsistencyMonitoring.Timeout=50\r\n");
  App("App");
  auto pOwn = std::make_unique<Prg>();
  Prg& p = *pOwn;
  Reg(p.cfg);
  RTS_UI32 l = MakeList({"PLC_PRG.a", "PLC_PRG.b"}, VARACC_FLAG_CONSISTENT);
  // -1 disturbs every pass. A positive number disturbs that many passes and then leaves them
  // alone, as the second half of the test uses it.
  m_app->disturbed = -1;
  Reply r = Serve(3, settgtest::Request().U32(0x10, l).Done());
  EXPECT_EQ("14:22", Brief(r.tags));
  // More than one pass shows that the read was tried again before the timeout ended it. The exact
  // number depends on time and is left open.
  EXPECT_GT(m_app->alls, 1);
  // Disturbed twice, then quiet: the third pass stands.
  m_app->disturbed = 2;
  m_app->alls = 0;
  r = Serve(3, settgtest::Request().U32(0x10, l).Done());
  EXPECT_EQ("1d 1d", Brief(r.tags));
  // Two disturbed passes and the one that stands.
  EXPECT_EQ(3, m_app->alls);
  // Without the flag no window is opened.
  m_app->begins = 0;
  r = Serve(3, settgtest::Request().U32(0x13, 0).U32(0x10, l).Done());
  EXPECT_EQ(0, m_app->begins);
}

// A pass that is repeated for consistency leaves the copies as they
// were: the changed values go out with the pass that stands.
TEST_F(VarAccess, ARepeatedPassDoesNotSwallowChangedValues) {
  App("App");
  auto pOwn = std::make_unique<Prg>();
  Prg& p = *pOwn;
  Reg(p.cfg);
  RTS_UI32 l = MakeList({"PLC_PRG.a", "PLC_PRG.b"}, VARACC_FLAG_CONSISTENT | VARACC_FLAG_CHANGED_ONLY);
  m_app->disturbed = 1;
  EXPECT_EQ("1f 1d 1f 1d", Brief(Serve(3, settgtest::Request().U32(0x10, l).Done()).tags));
  // One disturbed pass and one good one. The first must not store what it read in the copies, or
  // the second would find nothing changed and send no values.
  EXPECT_EQ(2, m_app->alls);
  EXPECT_EQ("14:0", Brief(Serve(3, settgtest::Request().U32(0x10, l).Done()).tags));
  // Not consistent at all: the client saw nothing, so the next read sends
  // the change again.
  Start("ConsistencyMonitoring.Timeout=20\r\n");
  App("App");
  // The new start needs the configuration registered and the list made anew; the old list handle
  // is not used after it.
  Reg(p.cfg);
  l = MakeList({"PLC_PRG.a"}, VARACC_FLAG_CONSISTENT | VARACC_FLAG_CHANGED_ONLY);
  m_app->disturbed = -1;
  EXPECT_EQ("14:22", Brief(Serve(3, settgtest::Request().U32(0x10, l).Done()).tags));
  m_app->disturbed = 0;
  EXPECT_EQ("1f 1d", Brief(Serve(3, settgtest::Request().U32(0x10, l).Done()).tags));
}

// A request that reads a changed-only list twice sends its values twice
// (the copies take them once the reply stands) and settles them once.
TEST_F(VarAccess, AChangedOnlyListReadTwiceInOneRequestSettlesOnce) {
  auto pOwn = std::make_unique<Prg>();
  Prg& p = *pOwn;
  Reg(p.cfg);
  p.a = 5;
  RTS_UI32 l = MakeList({"PLC_PRG.a", "PLC_PRG.b"}, VARACC_FLAG_CHANGED_ONLY);
  RTS_UI32 other = MakeList({"PLC_PRG.b"}, VARACC_FLAG_CHANGED_ONLY);
  // Four pairs: the second read of the list is compared with the same old copies as the first, as
  // these are brought up to date after the whole reply. The next request then finds nothing
  // changed.
  EXPECT_EQ("1f 1d 1f 1d 1f 1d 1f 1d", Brief(Serve(3, settgtest::Request().U32(0x10, l).U32(0x10, l).Done()).tags));
  EXPECT_EQ("14:0", Brief(Serve(3, settgtest::Request().U32(0x10, l).Done()).tags));
  // The second list's copy of b is its own: sent once, then settled too.
  p.a = 6;
  // From l comes a alone, which went from 5 to 6, and from other comes b, which that list has not
  // sent yet. That makes two pairs from two lists.
  EXPECT_EQ("1f 1d 1f 1d", Brief(Serve(3, settgtest::Request().U32(0x10, l).U32(0x10, other).Done()).tags));
  EXPECT_EQ("14:0", Brief(Serve(3, settgtest::Request().U32(0x10, l).U32(0x10, other).Done()).tags));
}

TEST_F(VarAccess, AListMadeBeforeAChangeMustBeMadeAgain) {
  auto pOwn = std::make_unique<Prg>();
  Prg& p = *pOwn;
  RTS_UI32 h = Reg(p.cfg);
  RTS_UI32 l = MakeList({"PLC_PRG.a"});
  InTask([&] {
    // Without this step the new time stamp could equal the one the list was made with, and the
    // list would still count as current.
    host::vclockAdvance(10);
    iecvaraccsetsymbolconfigcrc_struct s{h, 0xABCD, 0};
    reinterpret_cast<void (*)(iecvaraccsetsymbolconfigcrc_struct*)>(symcfg::Export("iecvaraccsetsymbolconfigcrc"))(&s);
  });
  EXPECT_EQ("14:902", Brief(Serve(3, settgtest::Request().U32(0x10, l).Done()).tags));
  EXPECT_EQ("14:902", Brief(Serve(4, settgtest::Request().U32(0x10, l).Bytes(0x1E, Words({4, 1})).Done()).tags));
  // Creating with the old time stamp is refused too.
  EXPECT_EQ("14:902", Brief(Serve(1, settgtest::Request().U32(0x3A, 1).U32(0x18, 1).Done()).tags));
}

TEST_F(VarAccess, UnregisteredVariablesStayAndReadAsGone) {
  auto pOwn = std::make_unique<Prg>();
  Prg& p = *pOwn;
  RTS_UI32 h = Reg(p.cfg);
  std::vector<RTS_UI32> vars;
  RTS_UI32 l = MakeList({"PLC_PRG.a"}, 0, 7, &vars);
  InTask([&] { EXPECT_EQ(ERR_OK, p.cfg.Unregister(h)); });
  InTask([&] { EXPECT_EQ(ERR_NO_OBJECT, p.cfg.Unregister(h)); });
  // The time stamp moved: the list is stale; its variable read alone is gone.
  Reply r = Serve(3, settgtest::Request().U32(0x1F, vars[0]).Done());
  // Read by its own handle, the variable is not held against the moved time stamp, which would
  // give 14:902 as in the test above; it answers for itself that its node is gone.
  EXPECT_EQ("20:10", Brief(r.tags));
  r = Serve(4, settgtest::Request().U32(0x1F, vars[0]).Bytes(0x1E, Words({4, 1})).Done());
  EXPECT_EQ("20:14", Brief(r.tags));
  // The memory is still there after the configuration is unregistered, so a write that got through
  // would show here.
  EXPECT_EQ(7, p.a);
  (void)l;
}

TEST_F(VarAccess, WritesGoToTheListsVariablesInOrder) {
  Cfg c("App", symcfg::kPlain24);
  std::vector<RTS_I32> x(4);
  for (int i = 0; i < 4; i++) c.Var(0, "x" + std::to_string(i), 8, 4, &x[i]);
  Reg(c);
  RTS_UI32 l = MakeList({"x0", "x1", "x2", "x3"});
  Reply r = Serve(4, settgtest::Request()
                         .U32(0x10, l)
                         .Bytes(0x1E, Words({4, 11}))
                         .Bytes(0x1E, Words({4, 12}))
                         .Bytes(0x1E, Words({4, 13}))
                         .Done());
  // Naming the list once sets the first variable, and each value moves on to the next one. Three
  // values for four variables leave x3 as it was, which is no error.
  EXPECT_EQ("20:0 20:0 20:0", Brief(r.tags));
  EXPECT_EQ(11, x[0]);
  EXPECT_EQ(12, x[1]);
  EXPECT_EQ(13, x[2]);
  EXPECT_EQ(0, x[3]);
  // By name, the wrong size, a value shorter than its size word, no variable.
  r = Serve(4, settgtest::Request()
                   .Bytes(0x21, Name("x3", 0))
                   .Bytes(0x1E, Words({2, 1}))
                   .Bytes(0x21, Name("x3", 0))
                   .Bytes(0x1E, Words({8, 1}))
                   .Bytes(0x1E, Words({4, 1}))
                   .Done());
  // A name serves one value. The 2-byte value does not match the 4-byte x3; the second claims 8
  // bytes and brings 4; the third finds no variable left, as the value before used up the name
  // even though it failed.
  EXPECT_EQ("20:f 20:2 20:14", Brief(r.tags));
  EXPECT_EQ(0, x[3]);
}

// The component manager's disable-operation question, answered by a
// listener that disables writing (operation 4) of the application
// manager's class (2) only, as the monitoring service asks it.
struct CMStub : public CmpStubObject<ICM, ITFID_ICM> {
  CMP_STUBS(ICM_SLOTS)
};
struct WriteDisablingCM final : public CMStub {
  RTS_RESULT ICMIsOperationDisabled(RTS_UI32 ulOperation, RTS_UINTPTR ulClass, int* pbDisabled) override {
    asked.push_back(std::to_string(ulOperation) + "/" + std::to_string(ulClass));
    // "Not disabled" is told in two ways, with 0 in the output and a failing result; the other
    // branch gives a value other than 0 with ERR_OK. The output pointer may be null.
    if (!bDisable || ulOperation != 4 || ulClass != CMPID_CmpApp) {
      if (pbDisabled != nullptr) *pbDisabled = 0;
      return ERR_FAILED;
    }
    if (pbDisabled != nullptr) *pbDisabled = 0x1000;
    return ERR_OK;
  }
  bool bDisable = true;
  std::vector<std::string> asked;
};
// One object for the whole program, so bDisable and asked outlast a test. A test that uses them
// has to set both first.
WriteDisablingCM g_cm;
IBase* CreateCM(CLASSID, RTS_RESULT* pResult) {
  if (pResult != nullptr) *pResult = ERR_OK;
  return static_cast<ICM*>(&g_cm);
}

class VarAccessDisabled : public VarAccess {
 protected:
  // Puts the double above in the place of the component manager, so the question about disabled
  // operations reaches g_cm. The other tests run without it.
  void AddClasses() override { testcm::AddClass(CLASSID_CCM, CreateCM); }
};

TEST_F(VarAccessDisabled, WritesAreRefusedWhileTheListenerDisablesThem) {
  Cfg c("App", symcfg::kPlain24);
  RTS_I32 x = 0;
  c.Var(0, "x", 8, 4, &x);
  Reg(c);
  RTS_UI32 l = MakeList({"x"});
  // Emptied after the registration and the list creation, so that the comparison below sees the
  // questions of the write request alone.
  g_cm.asked.clear();
  g_cm.bDisable = true;
  Reply r = Serve(4, settgtest::Request().U32(0x10, l).Bytes(0x1E, Words({4, 11})).Done());
  EXPECT_EQ("20:19", Brief(r.tags));
  EXPECT_EQ(0, x);
  // Asked once for the one value, with operation 4 and class 2. The double refuses just this pair,
  // so another operation or class would let the write through.
  EXPECT_EQ(std::vector<std::string>{"4/2"}, g_cm.asked);
  g_cm.bDisable = false;
  r = Serve(4, settgtest::Request().U32(0x10, l).Bytes(0x1E, Words({4, 11})).Done());
  EXPECT_EQ("20:0", Brief(r.tags));
  EXPECT_EQ(11, x);
}

TEST_F(VarAccess, HandlesOfOtherChannelsAndMadeUpOnesNameNothing) {
  auto pOwn = std::make_unique<Prg>();
  Prg& p = *pOwn;
  Reg(p.cfg);
  std::vector<RTS_UI32> vars;
  RTS_UI32 l = MakeList({"PLC_PRG.a"}, 0, 7, &vars);
  // A real handle of channel 7, one next to it, one made up and zero. Channel 8 gets the same
  // answer for all four, so it can't learn which handles exist.
  for (RTS_UI32 h : {vars[0], vars[0] + 4, 0x1000u, 0u}) {
    EXPECT_EQ("20:14", Brief(Serve(3, settgtest::Request().U32(0x1F, h).Done(), 8).tags)) << h;
    EXPECT_EQ("20:14", Brief(Serve(4, settgtest::Request().U32(0x1F, h).Bytes(0x1E, Words({4, 9})).Done(), 8).tags));
    EXPECT_EQ("14:10", Brief(Serve(10, settgtest::Request().U32(0x1F, h).Done(), 8).tags));
  }
  EXPECT_EQ(7, p.a);
  EXPECT_EQ("14:14 20:14", Brief(Serve(3, settgtest::Request().U32(0x10, l).Done(), 8).tags));
  // Here the whole request fails, where the reads above answer with a status tag. The list must
  // survive the attempt, which the read and the deletion from channel 7 show.
  Reply r = Serve(2, settgtest::Request().U32(0x10, l).Done(), 8);
  EXPECT_EQ(ERR_PARAMETER, r.result);
  // Its own channel reads and deletes it.
  EXPECT_EQ("1d", Brief(Serve(3, settgtest::Request().U32(0x1F, vars[0]).Done()).tags));
  r = Serve(2, settgtest::Request().U32(0x10, l).Done());
  EXPECT_EQ("14:0", Brief(r.tags));
}

TEST_F(VarAccess, TheSessionNeedsRightsOnTheApplication) {
  App("App");
  auto pOwn = std::make_unique<Prg>();
  Prg& p = *pOwn;
  Reg(p.cfg);
  RTS_UI32 l = MakeList({"PLC_PRG.a"});
  EXPECT_EQ("App/1", m_app->asked.back());
  // The number is a mask of refused rights, and a request fails if it needs one of them. Reading
  // asks for 1 and passes; writing asks for 3, reading and writing together, and is refused.
  m_app->refused = 2;  // reading allowed, writing not
  EXPECT_EQ("1d", Brief(Serve(3, settgtest::Request().U32(0x10, l).Done()).tags));
  Reply r = Serve(4, settgtest::Request().U32(0x10, l).Bytes(0x1E, Words({4, 1})).Done());
  EXPECT_EQ("7f", Brief(r.tags));
  EXPECT_EQ("App/3", m_app->asked.back());
  EXPECT_EQ(7, p.a);
  m_app->refused = 1;
  EXPECT_EQ("7f", Brief(Serve(3, settgtest::Request().U32(0x10, l).Done()).tags));
  EXPECT_EQ("7f", Brief(Serve(7, {}).tags));
  EXPECT_EQ("7f", Brief(Serve(8, settgtest::Request().Bytes(0x30, Name("PLC_PRG")).Done()).tags));
  // A refused creation leaves no list behind.
  p.cfg.calls.clear();
  EXPECT_EQ("7f", Brief(Serve(1, settgtest::Request().U32(0x18, 1).Bytes(0x19, Name("PLC_PRG.b")).Done()).tags));
  // The variable had been added before the rights were found missing, and the configuration must
  // hear that it is gone again.
  EXPECT_EQ("remove " + std::to_string(p.hB), p.cfg.calls.back());
  // A library's configuration (no such application) asks for the PLC
  // logic's rights.
  Cfg lib("ROOT__NODE", symcfg::kPlain24);
  lib.Struct(0, "Lib");
  Reg(lib);
  m_app->refused = 0;
  m_app->asked.clear();
  Serve(7, {});
  // The library's configuration was registered last and is asked about first, with an empty
  // application name; then comes App. Both need just the right to read.
  EXPECT_EQ((std::vector<std::string>{"/1", "App/1"}), m_app->asked);
}

TEST_F(VarAccess, BrowsingChildren) {
  auto pOwn = std::make_unique<Prg>();
  Prg& p = *pOwn;
  Cfg other("Other", symcfg::kPlain24);
  other.Struct(0, "Empty");
  Reg(other);
  RTS_UI32 h = Reg(p.cfg);
  Reply r = Serve(8, settgtest::Request().U32(0x40, 1).Bytes(0x30, Name("PLC_PRG")).Done());
  ASSERT_EQ("31 1f 31 1f 31 1f", Brief(r.tags));
  const Tag& a = r.tags[0];
  // The fields have fixed places up to the name: type number 8 at offset 2 and size 4 at offset 10
  // are the values Prg gave for a. The name with its zero is filled up to four bytes here, so the
  // next field starts at 18 and not at 16.
  EXPECT_EQ(2u, U16(a.content));
  EXPECT_EQ(8u, U32(a.content, 2));
  EXPECT_EQ(3u, U32(a.content, 6));
  EXPECT_EQ(4u, U32(a.content, 10));
  EXPECT_EQ("a", std::string(reinterpret_cast<const char*>(&a.content[14])));
  EXPECT_EQ(h, U32(a.content, 18));
  EXPECT_EQ(0x77u, U32(a.content, 22));
  EXPECT_EQ(p.hA, U32(r.tags[1].content));
  // Skipping all children answers nothing; a node without children, and
  // one that is not there (the configuration found first is kept).
  r = Serve(8, settgtest::Request()
                   .U32(0x32, 3)
                   .Bytes(0x30, Name("PLC_PRG"))
                   .U32(0x32, 0)
                   .Bytes(0x30, Name("PLC_PRG.a"))
                   .Bytes(0x30, Name("Empty"))
                   .Done());
  // The skip of 3 covers all of PLC_PRG's children, so it adds nothing. Then a gives 901 for
  // having no children, and Empty gives 10, as it is looked for in App, where the first name was
  // found.
  EXPECT_EQ("14:901 14:10", Brief(r.tags));
  // In a request of its own, with the application in front, the same node is found and has no
  // children.
  r = Serve(8, settgtest::Request().Bytes(0x30, Name("Other.Empty")).Done());
  EXPECT_EQ("14:901", Brief(r.tags));
}

TEST_F(VarAccess, TypeDescriptions) {
  auto pOwn = std::make_unique<Prg>();
  Prg& p = *pOwn;
  // The first word comes back in tag 35 and the two after it in tag 36, so the three differ to
  // show which went where.
  p.cfg.typeDesc[0] = 15;
  p.cfg.typeDesc[1] = 0x11111111;
  p.cfg.typeDesc[2] = 0x22222222;
  RTS_UI32 h = Reg(p.cfg);
  Reply r = Serve(9, settgtest::Request().Bytes(0x33, Words({h, 5})).Done());
  ASSERT_EQ("b4", Brief(r.tags));
  ASSERT_EQ("35 36", Brief(r.tags[0].children));
  EXPECT_EQ(15u, U32(r.tags[0].children[0].content));
  EXPECT_EQ(Words({0x11111111, 0x22222222}), r.tags[0].children[1].content);
  // The unknown configuration ends the request: its status stands alone, and the valid second
  // question gets no answer.
  r = Serve(9, settgtest::Request().Bytes(0x33, Words({0xFFFFFFFF, 5})).Bytes(0x33, Words({h, 5})).Done());
  EXPECT_EQ("14:14", Brief(r.tags));
}

TEST_F(VarAccess, ListCreationByNodeChecksTheDataGuid) {
  App("App", 0x11);
  auto pOwn = std::make_unique<Prg>();
  Prg& p = *pOwn;
  RTS_UI32 h = Reg(p.cfg);
  // Builds the content of a configuration tag: the registration's handle and 16 bytes of GUID, all
  // the same, to match or miss the byte given to App above.
  auto config = [h](RTS_UI8 b) {
    std::vector<RTS_UI8> c = Words({h});
    c.insert(c.end(), 16, b);
    return c;
  };
  Reply r = Serve(1, settgtest::Request()
                         .U32(0x18, 2)
                         .Bytes(0x38, config(0x11))
                         .Bytes(0x41, Words({p.hA, 0, 4}))
                         .Bytes(0x38, config(0x22))
                         .Bytes(0x41, Words({p.hB, 0, 2}))
                         .Done());
  // The variable after the right GUID is made. The one after 0x22 is refused although its node
  // exists, since its configuration tag was not accepted.
  EXPECT_EQ("10 13 1b 1c:10", Brief(r.tags));
  EXPECT_EQ(8u, U32(r.tags[2].content));
  EXPECT_EQ(4u, U32(r.tags[2].content, 4));
  // Names without a list, and a list's variable that could never fit a reply.
  r = Serve(1, settgtest::Request().Bytes(0x19, Name("PLC_PRG.a")).Done());
  EXPECT_EQ("1c:10", Brief(r.tags));
  r = Serve(1, settgtest::Request().U32(0x18, 1).Bytes(0x19, Name("PLC_PRG.big")).Done(), 7, 20 + 60);
  EXPECT_EQ("10 13 1c:f", Brief(r.tags));
}

// Fields are read only inside their tag: a short tag names nothing, a
// text without its zero is cut at the tag's end, a value shorter than
// its size word is refused.
TEST_F(VarAccess, TagsShorterThanTheirFields) {
  auto pOwn = std::make_unique<Prg>();
  Prg& p = *pOwn;
  Reg(p.cfg);
  std::vector<RTS_UI32> vars;
  MakeList({"PLC_PRG.a"}, 0, 7, &vars);
  std::vector<RTS_UI8> shortHandle = Words({vars[0]});
  // Two of the four bytes of a valid handle. If the missing half were read from behind the tag,
  // the answer could not be relied on.
  shortHandle.resize(2);
  std::vector<RTS_UI8> unterminated = {'P', 'L', 'C', '_', 'P', 'R', 'G', '.', 'a'};
  struct Case {
    RTS_UI16 service;
    std::vector<RTS_UI8> request;
    std::string reply;
  } cases[] = {
      {3, settgtest::Request().Bytes(0x1F, shortHandle).Done(), "20:14"},
      {3, settgtest::Request().Bytes(0x24, unterminated).Done(), "20:14"},
      {3, settgtest::Request().Bytes(0x21, Words({1})).Done(), "20:14"},
      {4, settgtest::Request().U32(0x1F, vars[0]).Bytes(0x1E, {4, 0, 0, 0, 1, 2}).Done(), "20:2"},
      {4, settgtest::Request().U32(0x1F, vars[0]).Bytes(0x1E, {4, 0}).Done(), "20:2"},
      {4, settgtest::Request().Bytes(0x21, unterminated).Bytes(0x1E, Words({4, 5})).Done(), "20:0"},
      {8, settgtest::Request().Bytes(0x30, {0}).Done(), "14:10"},
      {1, settgtest::Request().U32(0x18, 1).Bytes(0x41, Words({p.hA})).Done(), "10 13 1c:10"},
  };
  for (const Case& k : cases) EXPECT_EQ(k.reply, Brief(Serve(k.service, k.request).tags)) << k.service;
  // The cases run on the same variable. Just the write by the text without its zero may succeed,
  // and it stores 5; a refused value that got through would have left something else.
  EXPECT_EQ(5, p.a);
}

TEST_F(VarAccess, RequestsTheServiceDoesNotKnowOrThatAreShort) {
  EXPECT_EQ(ERR_NO_APPLICATION_SERVICE, Serve(6, {}).result);
  HEADER_TAG h{};
  h.usServiceId = 3;
  // The header claims 100 bytes while the buffer passed below has 8. The handler is called
  // directly here, so that the two can disagree.
  h.ulContentSize = 100;
  RTS_UI8 in[8] = {}, out[64] = {};
  RTS_RESULT r = ERR_OK;
  InTask([&] { r = IecVarAccessServiceHandler(7, &h, {in, 8}, {out, 64}); });
  EXPECT_EQ(ERR_PARAMETER, r);
}

/* ---- the locks ------------------------------------------------------------- */

// Another task that wants a lock: it has it once `got` is set.
struct Contender {
  int which;
  // Atomic because one task sets it while another reads it, and no lock that both hold protects
  // it.
  std::atomic<bool> got{false};
  static int Run(_Vx_usr_arg_t a) {
    auto* c = reinterpret_cast<Contender*>(a);
    // The task waits in this constructor while another has the lock, so got is not set before the
    // lock is really held. The end of Run lets it go again.
    VarAccGuard g(c->which);
    c->got = true;
    return 0;
  }
};

// A guard inside another of the same task takes nothing again, and its
// end lets nothing go: a higher task wanting the lock waits until the
// outer guard ends, and gets it then (it runs at once when it can).
TEST_F(VarAccess, ANestedGuardKeepsTheLockFromOtherTasksUntilTheOuterOneEnds) {
  for (int which : {VARACC_LOCK_SYMBOLS, VARACC_LOCK_LISTS, VARACC_LOCK_REGISTRATIONS}) {
    // The spawned task gets the address of this object, so it is declared outside the lambda and
    // is still there after the outer guard has ended. A new one for each lock starts with got
    // false.
    Contender c;
    c.which = which;
    InTask([&] {
      {
        VarAccGuard outer(which);
        {
          // Both nested guards end before the contender is started. If either end gave the lock
          // back, the contender would get it while outer is still in place.
          VarAccGuard inner(which);
          VarAccGuard again(which);
        }
        // In VxWorks a lower number is a higher priority. At 50 the contender is meant to run
        // straight away up to its guard, so got is checked after it has tried and not before;
        // there is no other wait for it.
        TASK_ID t = taskSpawn("tWant", 50, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(Contender::Run),
                              reinterpret_cast<_Vx_usr_arg_t>(&c));
        ASSERT_NE(TASK_ID_ERROR, t);
        EXPECT_FALSE(c.got) << "lock " << which << " let go by the end of a nested guard";
      }
      EXPECT_TRUE(c.got) << "lock " << which << " still held after the outer guard";
    });
  }
}

}  // namespace
