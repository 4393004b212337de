// The trace manager against a recording application manager with one
// application (a data area and a code area in static memory) and one IEC
// task whose cycle the test runs through the slot callback the manager
// registers: packets and records, triggers, sampling, reading back, the
// services of group 15, the IEC functions and the packets' files.
#include "CmpTraceMgr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "CmpApp.h"
#include "CmpEventMgr.h"
#include "CmpIecTask.h"
#include "CmpIoMgr.h"
#include "CmpMemPool.h"
#include "CmpSettings.h"
#include "CmpStubs.h"
#include "CmpUserMgr.h"
#include "SettgTestEnv.h"
#include "SysCpuHandling.h"
#include "SysFile.h"
#include "SysMem.h"
#include "SysSem.h"
#include "TestCM.h"
#include "kernelHost.h"

using settgtest::InTask;
using settgtest::Tag;

namespace {

// Variables of the records, triggers and conditions live here by offset. The memory is static
// because tests turn its addresses into 32-bit cells with Addr32From, and SetUp zeroes it, so no
// value leaks from one test into the next.
alignas(8) RTS_UI8 g_data[256];
// Serves just as a range of addresses that SetUp marks DA_CODE. Nothing in it is run: the getter
// call ends in the AppDouble below.
alignas(8) RTS_UI8 g_code[64];
// IAppGetAreaOffsetByAddress finds no area for addresses in here and answers ERR_FAILED, which is
// how the tests tell a foreign pointer from one of the application.
alignas(8) RTS_UI8 g_other[64];  // memory of no application

// The stub layer supplies the whole interface, so that the double below overrides just the calls
// the tests depend on.
struct AppStub : public CmpStubObject<ICmpApp, ITFID_ICmpApp> {
  CMP_STUBS(CMPAPP_API)
};
// An application manager with state the tests can switch. It is one static object that outlives
// each test, so SetUp has to put back whatever a test changes in it.
struct AppDouble final : public AppStub {
  APPLICATION* IAppFindApplicationByName(const char* psz, RTS_RESULT* pResult) override {
    // Clearing bPresent makes the application vanish for lookups while its memory stays valid. The
    // comparison respects case, so "Other" and "app" both find nothing.
    bool b = bPresent && strcmp(psz, app.szName) == 0;
    if (pResult != nullptr) *pResult = b ? ERR_OK : ERR_PARAMETER;
    return b ? &app : nullptr;
  }
  RTS_RESULT IAppGetDataGuid(APPLICATION* p, RTS_GUID* pGuid) override {
    *pGuid = p->DataGuid;
    return ERR_OK;
  }
  // Maps an absolute address to area and offset by trying each area as a half-open range, skipping
  // areas without memory. g_code + 8 gives area 1, offset 8. Just the start address is tested
  // here; the length of the value is left to the caller.
  RTS_RESULT IAppGetAreaOffsetByAddress(APPLICATION* p, void* pAddress, RTS_UI16* pusArea, RTS_UI32* pulOffset) override {
    for (int i = 0; i < APP_NUM_OF_AREAS; i++) {
      RTS_UI8* b = p->apArea[i].get();
      if (b != nullptr && static_cast<RTS_UI8*>(pAddress) >= b && static_cast<RTS_UI8*>(pAddress) < b + p->aulAreaSize[i]) {
        *pusArea = static_cast<RTS_UI16>(i);
        *pulOffset = static_cast<RTS_UI32>(static_cast<RTS_UI8*>(pAddress) - b);
        return ERR_OK;
      }
    }
    return ERR_FAILED;
  }
  // The getter doubles a 32-bit value of its instance.
  RTS_RESULT IAppCallGetProperty(void* pInstance, RTS_UI32* pfCell, void* pData, RTS_UI32 ulSize) override {
    // Counted before anything else, so that a test can prove a refused property never got as far
    // as the getter.
    getterCalls++;
    RTS_UI32 ul = 0;
    memcpy(&ul, pInstance, 4);
    ul *= 2;
    // Copies at most the four bytes that were computed. A smaller ulSize gets the low bytes on a
    // little-endian host, and bytes beyond the fourth stay as the caller left them.
    memcpy(pData, &ul, ulSize < 4 ? ulSize : 4);
    // Keeps the address of the cell, not the code address stored in it, so a test can check which
    // of the two the manager hands over.
    lastCell = pfCell;
    return ERR_OK;
  }
  APPLICATION app;
  bool bPresent = true;
  int getterCalls = 0;
  RTS_UI32* lastCell = nullptr;
};
AppDouble g_app;
// Class factory for the component manager. It hands out the static double, so the instance the
// manager calls is the one the tests configure, and nobody may free it. The cast to ICmpApp comes
// first to reach IBase through that interface.
IBase* CreateApp(CLASSID, RTS_RESULT* pResult) {
  if (pResult != nullptr) *pResult = ERR_OK;
  return static_cast<ICmpApp*>(&g_app);
}

Task_Info g_taskInfo;
// The one IEC task. Its address doubles as the task handle, which is why IIecTaskGetDesc can
// simply cast the handle back.
Task_Desc g_task;
// A writable array and not a literal, since the pointer fields it is stored in are set from a char
// pointer.
char g_szTaskName[] = "Task";

struct IecTaskStub : public CmpStubObject<ICmpIecTask, ITFID_ICmpIecTask> {
  CMP_STUBS(CMPIECTASK_API)
};
struct IecTaskDouble final : public IecTaskStub {
  // The task exists for the application "App" alone; other names end the walk at once. psz must
  // not be null, since strcmp reads it.
  RTS_HANDLE IIecTaskGetFirst(const char* psz, RTS_RESULT* pResult) override {
    bool b = strcmp(psz, "App") == 0;
    if (pResult != nullptr) *pResult = b ? ERR_OK : ERR_NO_OBJECT;
    return b ? static_cast<RTS_HANDLE>(&g_task) : RTS_INVALID_HANDLE;
  }
  // Ends the walk after the first task, whatever handle is passed.
  RTS_HANDLE IIecTaskGetNext(const char*, RTS_HANDLE, RTS_RESULT* pResult) override {
    if (pResult != nullptr) *pResult = ERR_NO_OBJECT;
    return RTS_INVALID_HANDLE;
  }
  Task_Desc* IIecTaskGetDesc(RTS_HANDLE h) override { return static_cast<Task_Desc*>(h); }
  // Stands in for the task's cycle: it keeps the callback instead of calling it, and Cycle runs it
  // later. The expectations in here fail the running test if the manager registers for another
  // task or slot.
  RTS_RESULT IIecTaskRegisterSlotCallback(RTS_HANDLE h, RTS_I32 iSlot, void* pf, int) override {
    registrations++;
    EXPECT_EQ(static_cast<RTS_HANDLE>(&g_task), h);
    EXPECT_EQ(75000, iSlot);
    slot = reinterpret_cast<void (*)(RTS_HANDLE)>(pf);
    return ERR_OK;
  }
  // Null until the manager registers. SetUp clears it, since a callback left from an earlier test
  // would hide a missing registration.
  void (*slot)(RTS_HANDLE) = nullptr;
  int registrations = 0;
};
IecTaskDouble g_iecTask;
IBase* CreateIecTask(CLASSID, RTS_RESULT* pResult) {
  if (pResult != nullptr) *pResult = ERR_OK;
  return static_cast<ICmpIecTask*>(&g_iecTask);
}

struct IoMgrStub : public CmpStubObject<ICmpIoMgr, ITFID_ICmpIoMgr> {
  CMP_STUBS(CMPIOMGR_API)
};
struct IoMgrDouble final : public IoMgrStub {
  RTS_RESULT IIoMgrReadParameter(RTS_UI16 wModuleType, RTS_UI32 dwInstance, RTS_UI32 dwParameterId, void* pData,
                                 RTS_UI32 dwBitSize, RTS_UI32 dwBitOffset) override {
    // Notes the arguments as text in the order type, instance, parameter, bit size, bit offset. A
    // 4-byte value at byte offset 2 of parameter 7 must arrive as "32769 1 7 32 16", which shows
    // that the manager converts bytes to bits.
    last = std::to_string(wModuleType) + " " + std::to_string(dwInstance) + " " + std::to_string(dwParameterId) + " " +
           std::to_string(dwBitSize) + " " + std::to_string(dwBitOffset);
    // The size comes in bits: 32 fills four bytes and reads back as 0x5A5A5A5A, 16 fills two and
    // gives 0x5A5A.
    memset(pData, 0x5A, dwBitSize / 8);
    return ERR_OK;
  }
  std::string last;
};
IoMgrDouble g_ioMgr;
IBase* CreateIoMgr(CLASSID, RTS_RESULT* pResult) {
  if (pResult != nullptr) *pResult = ERR_OK;
  return static_cast<ICmpIoMgr*>(&g_ioMgr);
}

// The manager's events in the order they were posted. Tests clear it right before the step they
// look at, because creating packets and adding records posts events too.
std::vector<std::string> g_events;
void RecordEvent(EventParam* p) {
  static const char* const s_names[] = {"create", "delete", "add",     "remove", "complete",
                                        "state",  "update", "trigger", "sample"};
  // The low word of the event number counts from 1, so 2 gives index 1, "delete". The names must
  // follow the order of the event numbers, and the callback may be registered just for the range
  // the table covers.
  g_events.push_back(s_names[(p->ulEvent & 0xFFFF) - 1]);
}

// Fits the service handler to the signature CallService expects by supplying null for its first
// parameter.
RTS_RESULT Handler(RTS_UI32 ulChannel, HEADER_TAG* pHeader, PROTOCOL_DATA_UNIT in, PROTOCOL_DATA_UNIT out) {
  return TarceMgrServiceHandler(nullptr, ulChannel, pHeader, in, out);
}

// An address in the application's data area.
TraceVariableAddress AreaAddress(RTS_UI32 ulOffset) {
  // Cleared as a whole, so that fields the chosen kind of address does not use hold zero and not
  // stack contents.
  TraceVariableAddress a;
  memset(static_cast<void*>(&a), 0, sizeof(a));
  // AREA says where the value lies, FETCH asks the manager to read it itself. Without FETCH a
  // record is left to its owner to fill, as the device task test shows.
  a.AddrFlags = TRACE_ADDR_AREA | TRACE_ADDR_FETCH;
  a.AreaOffset.Area = 0;
  a.AreaOffset.Offset = ulOffset;
  return a;
}

template <class T>
void Put(RTS_UI32 ulOffset, T v) {
  // memcpy allows any offset without regard to alignment. The caller must keep ulOffset +
  // sizeof(T) within the 256 bytes of the area.
  memcpy(g_data + ulOffset, &v, sizeof(T));
}

// Starts the real trace manager with its real helpers for each test and replaces just the
// application, IEC task and I/O managers. Calls into the manager go through InTask, because its
// structures hold 32-bit pointers and need a layer task's stack.
class TraceMgr : public ::testing::Test {
 protected:
  void SetUp() override {
    settgtest::NewCard();
    // The settings file has to be in place before StartUp, which is given SettgSetDatabaseName to
    // run. The list of packets to restore is later written to this same file.
    settgtest::PutFile("QSYSTEM/talo4.cfg", "[CmpSettings]\r\n");
    testcm::Reset();
    settgtest::AddDoubles(true);
    memset(g_data, 0, sizeof(g_data));
    // Wipes what an earlier test left, such as a changed DataGuid, before the two areas are
    // described anew. The areas not set here stay null and are skipped by the address lookup.
    memset(static_cast<void*>(&g_app.app), 0, sizeof(APPLICATION));
    snprintf(g_app.app.szName, sizeof(g_app.app.szName), "App");
    g_app.app.apArea[0].set(g_data);
    g_app.app.aulAreaSize[0] = sizeof(g_data);
    g_app.app.apArea[1].set(g_code);
    g_app.app.aulAreaSize[1] = sizeof(g_code);
    g_app.app.ausAreaType[1] = DA_CODE;
    // A recognizable mark: tests expect it in the packet's configuration and in the stored file,
    // and change it to imitate an application with another data layout.
    g_app.app.DataGuid.Data1 = 0xDA7A0001;
    g_app.bPresent = true;
    g_app.getterCalls = 0;
    memset(static_cast<void*>(&g_taskInfo), 0, sizeof(g_taskInfo));
    g_taskInfo.pszName.set(g_szTaskName);
    memset(static_cast<void*>(&g_task), 0, sizeof(g_task));
    g_task.pInfo = &g_taskInfo;
    g_task.pAppl = &g_app.app;
    g_iecTask.slot = nullptr;
    g_iecTask.registrations = 0;
    g_events.clear();
    // The doubles are registered before Load and before the hooks run, so they are there whenever
    // a component asks for an instance.
    testcm::AddClass(CLASSID_CCmpApp, CreateApp);
    testcm::AddClass(CLASSID_CCmpIecTask, CreateIecTask);
    testcm::AddClass(CLASSID_CCmpIoMgr, CreateIoMgr);
    // A failure here leaves SetUp at once with m_bStarted still false. gtest then skips the test
    // body but still calls TearDown, which must not run exit hooks for components that never
    // started.
    ASSERT_EQ(ERR_OK, testcm::Load({SysMem__Entry, SysSem__Entry, CmpMemPool__Entry, CmpSettings__Entry, SysFile__Entry,
                                    CmpBinTagUtil__Entry, CmpEventMgr__Entry, CmpTraceMgr__Entry}));
    InTask([this] {
      testcm::StartUp(SettgSetDatabaseName, CH_INIT2);
      // No real application manager is loaded, so the test creates that component's events itself.
      // This happens between the two hooks, so that the events exist when the CH_INIT3 hooks run.
      m_ahApp[0] = EventCreate(EVT_PrepareDelete, CMPID_CmpApp, nullptr);
      m_ahApp[1] = EventCreate(EVT_PrepareExit, CMPID_CmpApp, nullptr);
      m_ahApp[2] = EventCreate(EVT_AllBootprojectsLoaded, CMPID_CmpApp, nullptr);
      testcm::CallHook(CH_INIT3);
      // Relies on the packet events being numbered without gaps from create to sample, the same
      // range RecordEvent has names for.
      for (RTS_UI32 ul = EVT_TracePacketCreate; ul <= EVT_TracePacketSample; ul++)
        EventRegisterCallbackFunction(EventOpen(ul, CMPID_CmpTraceMgr, nullptr), RecordEvent, 0);
    });
    m_bStarted = true;
  }
  // Runs the exit hooks in the reverse order of the start. The application's events are deleted
  // after CH_EXIT2 and before CH_EXIT, while the event manager is still in service.
  void TearDown() override {
    if (!m_bStarted) return;
    InTask([this] {
      testcm::CallHook(CH_EXIT3, 0, 0, true);
      testcm::CallHook(CH_EXIT2, 0, 0, true);
      for (RTS_HANDLE h : m_ahApp) EventDelete(h);
      testcm::CallHook(CH_EXIT, 0, 0, true);
      testcm::CallHook(CH_EXIT_SYSTEM, 0, 0, true);
    });
  }

  // A packet of the application and its task; names are kept by the manager.
  RTS_HANDLE Create(const char* pszName, RTS_UI32 ulEntries = 10, const TraceTrigger* pTrigger = nullptr,
                    const TraceVariable* pCondition = nullptr, RTS_UI32 ulFlags = 0, RTS_RESULT* pResult = nullptr,
                    RTS_UI32 ulEveryN = 0) {
    // Shared way to create a packet of "App" and its task. The configuration, the name buffers and
    // the copies of trigger and condition live just as long as the callback, so whatever the
    // packet needs later has to be the manager's own copy.
    RTS_HANDLE h = RTS_INVALID_HANDLE;
    // Built in a layer task: the 32-bit fields need its low stack.
    InTask([&] {
      TracePacketConfiguration c;
      memset(static_cast<void*>(&c), 0, sizeof(c));
      char szName[64], szApp[] = "App";
      // Copies the name into a writable buffer on the task's stack. Names over 63 characters would
      // be cut, so tests of longer names have to build the configuration themselves.
      snprintf(szName, sizeof(szName), "%s", pszName);
      c.pszName.set(szName);
      c.pszApplicationName.set(szApp);
      c.pszIecTaskName.set(g_szTaskName);
      TraceTrigger t;
      TraceVariable v;
      // The caller's trigger may lie on the test thread's stack, which a 32-bit pointer field
      // cannot be relied on to reach. The copy lies on the low stack. Without a trigger the field
      // stays null.
      if (pTrigger != nullptr) {
        t = *pTrigger;
        c.pTrigger.set(&t);
      }
      if (pCondition != nullptr) {
        v = *pCondition;
        c.pCondition.set(&v);
      }
      c.BufferEntries = ulEntries;
      c.EveryNCycles = ulEveryN;
      c.Flags = ulFlags;
      h = TraceMgrPacketCreate(&c, pResult);
    });
    return h;
  }
  RTS_HANDLE Record(RTS_HANDLE hPacket, const char* pszName, RTS_UI32 ulClass, RTS_UI32 ulSize,
                    TraceVariableAddress a, RTS_RESULT* pResult = nullptr) {
    // Adds a record the same way Create builds a packet. The name may repeat within a packet;
    // tests tell records apart by handle.
    RTS_HANDLE h = RTS_INVALID_HANDLE;
    InTask([&] {
      TraceRecordConfiguration c;
      memset(static_cast<void*>(&c), 0, sizeof(c));
      char szName[64];
      snprintf(szName, sizeof(szName), "%s", pszName);
      c.pszVariableName.set(szName);
      c.Address = a;
      c.Class = ulClass;
      c.Size = ulSize;
      c.GraphColor = 0xFF0000;
      // Fixed display settings that tests do not choose. This one reappears in the stored file as
      // "2.500000".
      c.CriticalUpperLimit = 2.5f;
      c.YAxis = 1;
      h = TraceMgrRecordAdd(hPacket, &c, pResult);
    });
    return h;
  }
  static TraceTrigger Trigger(RTS_UI32 ulClass, RTS_UI32 ulSize, RTS_UI8 byEdge, const void* pLevel,
                              RTS_UI32 ulOffset = 0) {
    TraceTrigger t;
    memset(static_cast<void*>(&t), 0, sizeof(t));
    t.Variable.Address = AreaAddress(ulOffset);
    t.Variable.Class = ulClass;
    t.Variable.Size = ulSize;
    t.Edge = byEdge;
    // Takes the low ulSize bytes of the level, so on a little-endian host a 64-bit 0xFFFB with
    // size 2 becomes FB FF, which is -5 for an INT. A null level leaves zeros. ulSize must not
    // exceed the level's storage.
    if (pLevel != nullptr) memcpy(t.Level.abyValue, pLevel, ulSize);
    return t;
  }
  // Completes the packet first and then starts it, the order in which tests bring a packet to
  // recording. A failed assertion leaves just the lambda, so the calling test goes on and reports
  // further failures.
  static void Started(RTS_HANDLE h) {
    InTask([&] {
      ASSERT_EQ(ERR_OK, TraceMgrPacketComplete(h));
      ASSERT_EQ(ERR_OK, TraceMgrPacketStart(h));
    });
  }
  // Plays one cycle of the IEC task through the callback the manager registered. It needs a packet
  // of that task first: without a registration the assertion ends this call, not the test.
  static void Cycle() {
    ASSERT_NE(nullptr, g_iecTask.slot);
    InTask([] { g_iecTask.slot(&g_task); });
  }
  static TraceState State(RTS_HANDLE h) {
    TraceState s;
    // Zeroed because the result of the call is not checked: if it writes nothing, the caller still
    // compares defined values.
    memset(&s, 0, sizeof(s));
    InTask([&] { TraceMgrPacketGetState(h, &s); });
    return s;
  }
  // The entries of a record from a time stamp: (stamp, 32-bit value) pairs.
  static std::vector<std::pair<RTS_UI32, RTS_UI32>> Read(RTS_HANDLE hP, RTS_HANDLE hR, RTS_UI32 ulValueSize,
                                                         RTS_UI32 ulEntries, RTS_UI32 ulStamp = 0,
                                                         RTS_RESULT* pResult = nullptr) {
    // Room for whole entries plus three spare bytes, which must not lead to a partial entry. Four
    // entries of a 4-byte value make 4 * 8 + 3 = 35 bytes, and the loop below takes the entries at
    // 0, 8, 16 and 24.
    std::vector<RTS_UI8> b(ulEntries * (4 + ulValueSize) + 3);
    RTS_UI32 ulSize = ulEntries * (4 + ulValueSize) + 3;
    RTS_RESULT r = ERR_FAILED;
    // ulSize goes in as the capacity and comes back as the number of bytes used, which bounds the
    // loop below.
    InTask([&] { r = TraceMgrPacketRead2(hP, hR, b.data(), ulStamp, &ulSize); });
    if (pResult != nullptr) *pResult = r;
    std::vector<std::pair<RTS_UI32, RTS_UI32>> out;
    for (RTS_UI32 o = 0; o + 4 + ulValueSize <= ulSize; o += 4 + ulValueSize) {
      RTS_UI32 s = 0, v = 0;
      memcpy(&s, &b[o], 4);
      // Shorter values are extended with zeros and longer ones cut to four bytes. An INT of -5
      // therefore reads as 0xFFFB and not as 0xFFFFFFFB.
      memcpy(&v, &b[o + 4], ulValueSize < 4 ? ulValueSize : 4);
      out.push_back({s, v});
    }
    return out;
  }
  static std::vector<RTS_UI32> Values(const std::vector<std::pair<RTS_UI32, RTS_UI32>>& e) {
    std::vector<RTS_UI32> v;
    for (const auto& x : e) v.push_back(x.second);
    return v;
  }
  // Sends one request through the service handler and parses the reply. pResult receives the
  // handler's return value, which is something other than the result tag inside the reply that
  // ResultOf reads. A small ulReply forces the manager to split its answer.
  static std::vector<Tag> Serve(RTS_UI16 service, settgtest::Request& q, RTS_RESULT* pResult = nullptr,
                                RTS_UI32 ulReply = 4096) {
    settgtest::Reply r = settgtest::CallService(Handler, service, q.Done(), ulReply);
    if (pResult != nullptr) *pResult = r.result;
    return settgtest::ParseReply(r.content);
  }
  // Searches one level and returns the first match; tags inside a container need a second call on
  // its children. The pointer leads into the given vector and is invalid once that vector is
  // assigned again.
  static const Tag* Find(const std::vector<Tag>& tags, RTS_UI32 id) {
    for (const Tag& t : tags)
      if (t.id == id) return &t;
    return nullptr;
  }
  static RTS_UI32 ResultOf(const std::vector<Tag>& tags) {
    const Tag* t = Find(tags, 0xFF7F);
    // The result tag carries 16 bits, so 0xFFFFFFFF cannot be mistaken for a real result and
    // stands for "no result tag".
    return t != nullptr ? settgtest::U16At(t->content, 0) : 0xFFFFFFFFu;
  }
  // In order: prepare delete, prepare exit, all boot projects loaded. The first is the one a test
  // posts itself.
  RTS_HANDLE m_ahApp[3] = {RTS_INVALID_HANDLE, RTS_INVALID_HANDLE, RTS_INVALID_HANDLE};
  bool m_bStarted = false;
};

/* ---- packets and records ---- */

TEST_F(TraceMgr, NamesInPlaceAndOnTheHeapAreFoundWithoutRegardToCase) {
  // The lengths sit on both sides of the limit: 30 characters are still held inside the packet, 31
  // go to the heap. The searches below must work for both kinds.
  std::string s30(30, 'a'), s31(31, 'b');
  RTS_HANDLE h30 = Create(s30.c_str());
  RTS_HANDLE h31 = Create(s31.c_str());
  ASSERT_NE(RTS_INVALID_HANDLE, h30);
  ASSERT_NE(RTS_INVALID_HANDLE, h31);
  EXPECT_EQ(0u, static_cast<TracePacket*>(h30)->Name.bAllocated);
  EXPECT_EQ(1u, static_cast<TracePacket*>(h31)->Name.bAllocated);
  std::string up31(31, 'B');
  RTS_RESULT r = ERR_FAILED;
  InTask([&] {
    EXPECT_EQ(h30, TraceMgrPacketOpen(s30.c_str(), &r));
    EXPECT_EQ(h31, TraceMgrPacketOpen(up31.c_str(), &r));
    // An unknown name and a null name are told apart by their errors: there is no such object, or
    // the call itself was wrong.
    EXPECT_EQ(RTS_INVALID_HANDLE, TraceMgrPacketOpen("none", &r));
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_NO_OBJECT), r);
    EXPECT_EQ(RTS_INVALID_HANDLE, TraceMgrPacketOpen(nullptr, &r));
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_PARAMETER), r);
  });
  // Differs from h31's name in case alone, so the duplicate check must compare the way the search
  // does.
  EXPECT_EQ(RTS_INVALID_HANDLE, Create(up31.c_str(), 10, nullptr, nullptr, 0, &r));
  EXPECT_EQ(static_cast<RTS_RESULT>(ERR_DUPLICATE), r);
  // The walk ends with 16; a handle that is no packet is refused.
  InTask([&] {
    EXPECT_EQ(h30, TraceMgrPacketGetFirst(&r));
    EXPECT_EQ(h31, TraceMgrPacketGetNext(h30, &r));
    EXPECT_EQ(RTS_INVALID_HANDLE, TraceMgrPacketGetNext(h31, &r));
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_NO_OBJECT), r);
    // g_data is readable memory, so a manager that merely looked for a null or invalid handle
    // would take it for a packet.
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_PARAMETER), TraceMgrPacketStart(g_data));
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_PARAMETER), TraceMgrPacketDelete(nullptr));
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_PARAMETER), TraceMgrPacketDelete(RTS_INVALID_HANDLE));
  });
}

// The names of the packets to restore are kept in the settings: a name
// they could not give back as written is refused at creation.
TEST_F(TraceMgr, NamesTheSettingsCannotHoldAreRefused) {
  const char* bad[] = {"line\nbreak", "car\rriage", "semi;colon", "quo\"te", "[section", " lead", "trail ", "tab\t", ""};
  for (const char* psz : bad) {
    // Starts with a value other than the expected one, so a call that leaves the result untouched
    // fails the check. The other tests choose their starting values the same way.
    RTS_RESULT r = ERR_OK;
    EXPECT_EQ(RTS_INVALID_HANDLE, Create(psz, 10, nullptr, nullptr, 0, &r)) << psz;
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_PARAMETER), r) << psz;
  }
  // The counterpart: blanks inside a name, dots, dashes and a single character stay allowed.
  for (const char* psz : {"in between", "dots.and-dashes_1", "x"}) EXPECT_NE(RTS_INVALID_HANDLE, Create(psz)) << psz;
}

TEST_F(TraceMgr, PostTriggerCountConditionFlagsTaskAndDataGuid) {
  RTS_UI8 byLevel = 1;
  TraceTrigger t = Trigger(TYPE3_BOOL, 1, TRACE_EDGE_RISING, &byLevel);
  // Position is a percentage of the buffer: 33 percent of 10 entries is 3.3, cut to 3.
  t.Position = 33;
  RTS_HANDLE h = Create("pos", 10, &t);
  EXPECT_EQ(3u, static_cast<TracePacket*>(h)->ulPostTrigger);
  // With this flag the count is taken directly from UpdatesAfterTrigger, so 7 wins although
  // Position is still 33.
  t.Flags = TRACE_TRIGGER_FLAG_UPDATES;
  t.UpdatesAfterTrigger = 7;
  TraceVariable cond;
  memset(static_cast<void*>(&cond), 0, sizeof(cond));
  // The flags 0x22 go in, but with a condition present CONDITION alone reads back. The requested
  // microsecond flag is lost as well.
  h = Create("upd", 10, &t, &cond, 0x22);
  EXPECT_EQ(7u, static_cast<TracePacket*>(h)->ulPostTrigger);
  TracePacketConfiguration c;
  InTask([&] { ASSERT_EQ(ERR_OK, TraceMgrPacketGetConfig(h, &c)); });
  EXPECT_EQ(TRACE_PACKET_FLAG_CONDITION, c.Flags);
  EXPECT_EQ(0xDA7A0001u, c.DataGuid.Data1);
  EXPECT_STREQ("upd", c.pszName.get());
  EXPECT_STREQ("Task", c.pszIecTaskName.get());
  EXPECT_EQ(static_cast<RTS_HANDLE>(&g_task), static_cast<TracePacket*>(h)->hTask);
  // Before the first check the trigger is enabled but not armed, and the packet is enabled but not
  // started.
  EXPECT_EQ(static_cast<RTS_UI32>(TRACE_TRIGGER_ENABLED), State(h).ulTriggerState);
  EXPECT_EQ(static_cast<RTS_UI32>(TRACE_PACKET_ENABLED), State(h).ulState);
}

// A record takes scalar classes of up to 8 bytes. An LREAL of 8 just fits, a LINT declared with 9
// does not, and strings, arrays and user types are refused even when their size would fit.
TEST_F(TraceMgr, RecordsRefuseStringsAndLongValues) {
  RTS_HANDLE h = Create("p");
  struct Case {
    RTS_UI32 cls, size;
    RTS_RESULT r;
  } cases[] = {{TYPE3_STRING, 1, ERR_PARAMETER}, {TYPE3_WSTRING, 2, ERR_PARAMETER}, {TYPE3_ARRAY, 4, ERR_PARAMETER},
               {TYPE3_USERDEF, 4, ERR_PARAMETER}, {TYPE3_LINT, 9, ERR_PARAMETER},  {TYPE3_BIT, 1, ERR_OK},
               {TYPE3_LREAL, 8, ERR_OK}};
  for (const Case& k : cases) {
    RTS_RESULT r = ERR_FAILED;
    RTS_HANDLE hr = Record(h, "v", k.cls, k.size, AreaAddress(0), &r);
    EXPECT_EQ(k.r, r) << k.cls;
    // Result and handle must agree: a valid handle comes back exactly when the result is ERR_OK.
    EXPECT_EQ(k.r == ERR_OK, hr != RTS_INVALID_HANDLE) << k.cls;
  }
  // Nine records: the ninth comes from the heap like the others.
  for (int i = 0; i < 9; i++) EXPECT_NE(RTS_INVALID_HANDLE, Record(h, "more", TYPE3_INT, 2, AreaAddress(0)));
  RTS_RESULT r = ERR_OK;
  InTask([&] {
    RTS_HANDLE hFirst = TraceMgrRecordGetFirst(h, &r);
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_PARAMETER), TraceMgrRecordRemove(h, g_data));
    EXPECT_EQ(ERR_OK, TraceMgrRecordRemove(h, hFirst));
    // The second removal passes a handle whose record is already gone. It has to be looked up
    // among the packet's records and refused, not followed.
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_PARAMETER), TraceMgrRecordRemove(h, hFirst));
  });
  // A packet without records ends the walk with ERR_NO_OBJECT, as opposed to the parameter error
  // for a wrong handle.
  RTS_HANDLE hEmpty = Create("empty");
  InTask([&] {
    EXPECT_EQ(RTS_INVALID_HANDLE, TraceMgrRecordGetFirst(hEmpty, &r));
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_NO_OBJECT), r);
  });
}

TEST_F(TraceMgr, DeletingAPacketPostsDeleteStopTriggerThenItsRecords) {
  RTS_UI8 byLevel = 1;
  TraceTrigger t = Trigger(TYPE3_BOOL, 1, TRACE_EDGE_RISING, &byLevel);
  RTS_HANDLE h = Create("d", 10, &t);
  Record(h, "a", TYPE3_INT, 2, AreaAddress(0));
  Record(h, "b", TYPE3_INT, 2, AreaAddress(2));
  // Drops the events of creating the packet and adding the two records, leaving those of the
  // deletion.
  g_events.clear();
  InTask([&] { EXPECT_EQ(ERR_OK, TraceMgrPacketDelete(h)); });
  // The packet's own events come before those of its records: the deletion, the packet's stop, the
  // trigger's state, then one removal for each of the two records.
  EXPECT_EQ((std::vector<std::string>{"delete", "state", "state", "remove", "remove"}), g_events);
  RTS_RESULT r = ERR_OK;
  InTask([&] { EXPECT_EQ(RTS_INVALID_HANDLE, TraceMgrPacketOpen("d", &r)); });
}

TEST_F(TraceMgr, StartingAgainKeepsTheStartTimeRestartTakesANewOne) {
  RTS_HANDLE h = Create("s");
  RTS_HANDLE hr = Record(h, "a", TYPE3_DINT, 4, AreaAddress(0));
  // Moves the virtual clock so that the start time is not zero. The advance further down makes a
  // newly taken start time differ from the first.
  host::vclockAdvance(100);
  Started(h);
  RTS_UI64 ullFirst = State(h).ullStartTime;
  EXPECT_NE(0u, ullFirst);
  RTS_UI32 ul = 5;
  InTask([&] { EXPECT_EQ(ERR_OK, TraceMgrRecordUpdate3(h, hr, reinterpret_cast<RTS_UI8*>(&ul), 4)); });
  host::vclockAdvance(100);
  // The packet is already running. Starting it once more empties the buffers but keeps the start
  // time, to which the stamps of further samples relate.
  InTask([&] { EXPECT_EQ(ERR_OK, TraceMgrPacketStart(h)); });
  EXPECT_EQ(ullFirst, State(h).ullStartTime);
  EXPECT_TRUE(Read(h, hr, 4, 10).empty()) << "the buffers are emptied";
  InTask([&] { EXPECT_EQ(ERR_OK, TraceMgrPacketRestart(h)); });
  EXPECT_GT(State(h).ullStartTime, ullFirst);
}

/* ---- triggers ---- */

TEST_F(TraceMgr, TriggerFiresByClassAndEdge) {
  // Gives the bit pattern of a float in a 64-bit cell, so REAL cases fit in the same table as the
  // integers. The upper four bytes are zero.
  auto F = [](float f) {
    RTS_UI32 ul;
    memcpy(&ul, &f, 4);
    return static_cast<RTS_UI64>(ul);
  };
  // Edge 1 is rising, 2 falling, 3 both. A rise needs the previous value below the level and the
  // new one at or above it; a fall is the mirror image. With REAL level 1.5, going from 2.0 to 1.5
  // fires and to 1.6 does not. BOOL rises from 0 to 1 even at level 0. Strings, BIT and edge 0 do
  // not fire.
  struct Case {
    RTS_UI32 cls, size;
    RTS_UI8 edge;
    RTS_UI64 level, prev, value;
    bool fires;
  } cases[] = {
      {TYPE3_BOOL, 1, 1, 0, 0, 1, true},
      {TYPE3_BOOL, 1, 1, 0, 1, 1, false},
      {TYPE3_BOOL, 1, 2, 0, 1, 0, true},
      {TYPE3_INT, 2, 2, 0xFFFB, 0xFFFC, 0xFFFB, true},    // -4 to -5 at -5 falling
      {TYPE3_INT, 2, 2, 0xFFFB, 0xFFFA, 0xFFFB, false},   // -6 to -5 does not fall
      {TYPE3_INT, 2, 1, 0xFFFB, 0xFFFA, 0xFFFB, true},    // but rises
      {TYPE3_UINT, 2, 1, 0xFFFB, 0xFFFA, 0xFFFB, true},
      {TYPE3_UINT, 2, 1, 10, 0xFFFA, 0xFFFB, false},      // unsigned: already above
      {TYPE3_REAL, 4, 3, F(1.5f), F(1.0f), F(2.0f), true},
      {TYPE3_REAL, 4, 3, F(1.5f), F(2.0f), F(1.5f), true},
      {TYPE3_REAL, 4, 3, F(1.5f), F(2.0f), F(1.6f), false},
      {TYPE3_STRING, 1, 3, 0, 0, 1, false},
      {TYPE3_BIT, 1, 3, 0, 0, 1, false},
      {TYPE3_BOOL, 1, 0, 0, 0, 1, false},
      {TYPE3_LINT, 8, 1, 0, 0xFFFFFFFFFFFFFFFFull, 1, true},
  };
  int i = 0;
  for (const Case& k : cases) {
    // Takes the low k.size bytes of the 64-bit level; the full eight bytes of prev and value are
    // written to the data area further down, so the variable is filled whatever its size.
    TraceTrigger t = Trigger(k.cls, k.size, k.edge, &k.level);
    std::string name = "t" + std::to_string(i++);
    RTS_HANDLE h = Create(name.c_str(), 10, &t);
    memcpy(g_data, &k.prev, 8);
    InTask([&] { EXPECT_EQ(ERR_FAILED, TraceMgrPacketCheckTrigger(h)) << "the first check only arms"; });
    EXPECT_EQ(static_cast<RTS_UI32>(TRACE_TRIGGER_ARMED), State(h).ulTriggerState);
    memcpy(g_data, &k.value, 8);
    RTS_RESULT r = ERR_PARAMETER;
    // The first check had no earlier value to compare with and merely remembered prev. This one
    // compares value with it, so a trigger cannot fire on the first look.
    InTask([&] { r = TraceMgrPacketCheckTrigger(h); });
    EXPECT_EQ(k.fires ? ERR_OK : ERR_FAILED, r) << name;
    EXPECT_EQ(k.fires ? TRACE_TRIGGER_TRIGGERED : TRACE_TRIGGER_ARMED, static_cast<int>(State(h).ulTriggerState)) << name;
    InTask([&] { TraceMgrPacketDelete(h); });
  }
  // A packet without a trigger reports ERR_NOTINITIALIZED, which differs from the ERR_FAILED of a
  // trigger that did not fire.
  RTS_HANDLE hNone = Create("none");
  InTask([&] { EXPECT_EQ(static_cast<RTS_RESULT>(ERR_NOTINITIALIZED), TraceMgrPacketCheckTrigger(hNone)); });
}

// Position 10 of 100 entries: from the trigger's cycle on each record
// takes 11 samples; the next cycle stops the packet.
TEST_F(TraceMgr, ATriggeredRecordingTakesThePostTriggerSamplesThenStops) {
  RTS_UI8 byLevel = 1;
  TraceTrigger t = Trigger(TYPE3_BOOL, 1, TRACE_EDGE_RISING, &byLevel, 0);
  t.Position = 10;
  RTS_HANDLE h = Create("trig", 100, &t);
  RTS_HANDLE hr = Record(h, "v", TYPE3_DINT, 4, AreaAddress(4));
  Started(h);
  EXPECT_EQ(1, g_iecTask.registrations);
  g_events.clear();
  for (RTS_UI32 i = 1; i <= 25; i++) {
    // The trigger variable turns TRUE in cycle 5 and stays TRUE. Cycles 1 to 4 arm the trigger and
    // fill the part before it.
    Put<RTS_UI8>(0, i >= 5 ? 1 : 0);
    Put<RTS_UI32>(4, i);
    Cycle();
  }
  EXPECT_EQ(static_cast<RTS_UI32>(TRACE_PACKET_STOPPED), State(h).ulState);
  std::vector<RTS_UI32> want;
  // Cycles 1 to 4 lie before the trigger; cycles 5 to 15 are the trigger's sample and ten more, 10
  // percent of 100. Cycle 16 stops the packet, so 16 to 25 leave nothing behind.
  for (RTS_UI32 i = 1; i <= 15; i++) want.push_back(i);
  EXPECT_EQ(want, Values(Read(h, hr, 4, 100)));
  // The stopped packet is read online with the same samples.
  settgtest::Request q;
  q.U32(0x40, ToIecHandle(h));
  std::vector<Tag> tags = Serve(7, q);
  EXPECT_EQ(0u, ResultOf(tags));
  ASSERT_NE(nullptr, Find(tags, 0x87));
  EXPECT_EQ(static_cast<RTS_UI32>(TRACE_PACKET_STOPPED), settgtest::U32At(Find(Find(tags, 0x87)->children, 0x50)->content, 0));
  const Tag* entries = Find(tags, 0x42);
  ASSERT_NE(nullptr, entries);
  // An entry is a 4-byte stamp followed by the 4-byte value, so the value of entry i lies at i * 8
  // + 4.
  ASSERT_EQ(15u * 8, entries->content.size());
  for (RTS_UI32 i = 0; i < 15; i++) EXPECT_EQ(i + 1, settgtest::U32At(entries->content, i * 8 + 4));
  int triggers = 0;
  for (const std::string& e : g_events) triggers += e == "trigger" ? 1 : 0;
  // The variable stays TRUE for many cycles, yet the trigger is reported once.
  EXPECT_EQ(1, triggers);
  EXPECT_NE(0u, State(h).ullTriggerTime);
}

TEST_F(TraceMgr, EveryNthUpdateWritesAndTheConditionGatesSamples) {
  RTS_HANDLE h = Create("n", 10, nullptr, nullptr, 0, nullptr, 3);
  RTS_HANDLE hr = Record(h, "v", TYPE3_DINT, 4, AreaAddress(4));
  Started(h);
  for (RTS_UI32 i = 1; i <= 9; i++) {
    Put<RTS_UI32>(4, i);
    RTS_RESULT r = ERR_FAILED;
    InTask([&] { r = TraceMgrRecordUpdate(h, hr); });
    // Skipped updates have a result of their own, so a caller can tell them from failures. With
    // three as the interval, updates 3, 6 and 9 are written.
    EXPECT_EQ(i % 3 == 0 ? ERR_OK : ERR_TRACE_SKIPPED, r) << i;
  }
  EXPECT_EQ((std::vector<RTS_UI32>{3, 6, 9}), Values(Read(h, hr, 4, 10)));

  // A FALSE condition blocks the cycle's samples, not its trigger check.
  TraceVariable cond;
  memset(static_cast<void*>(&cond), 0, sizeof(cond));
  cond.Address = AreaAddress(8);
  cond.Size = 1;
  RTS_UI8 byLevel = 1;
  TraceTrigger t = Trigger(TYPE3_BOOL, 1, TRACE_EDGE_RISING, &byLevel, 0);
  RTS_HANDLE hc = Create("c", 10, &t, &cond);
  RTS_HANDLE hcr = Record(hc, "v", TYPE3_DINT, 4, AreaAddress(4));
  Started(hc);
  // Two cycles with the condition FALSE: the first arms the trigger at 0, the second sees it rise
  // to 1. The trigger fires although neither cycle records anything.
  Put<RTS_UI8>(8, 0);
  Put<RTS_UI8>(0, 0);
  Cycle();
  Put<RTS_UI8>(0, 1);
  Cycle();
  EXPECT_TRUE(Read(hc, hcr, 4, 10).empty());
  EXPECT_EQ(static_cast<RTS_UI32>(TRACE_TRIGGER_TRIGGERED), State(hc).ulTriggerState);
  // Now the condition holds. The blocked trigger cycle took no sample, so the one of this cycle is
  // still recorded although the trigger has already fired.
  Put<RTS_UI8>(8, 1);
  Put<RTS_UI32>(4, 77);
  Cycle();
  EXPECT_EQ((std::vector<RTS_UI32>{77}), Values(Read(hc, hcr, 4, 10)));
}

/* ---- ring buffer ---- */

TEST_F(TraceMgr, TheRingBufferIsReadOldestFirst) {
  RTS_HANDLE h = Create("ring", 4);
  RTS_HANDLE hr = Record(h, "v", TYPE3_DINT, 4, AreaAddress(4));
  Started(h);
  for (RTS_UI32 i = 1; i <= 6; i++) {
    // Gives each entry a stamp of its own. The reads by stamp below depend on that.
    host::vclockAdvance(4);
    InTask([&] { EXPECT_EQ(ERR_OK, TraceMgrRecordUpdate3(h, hr, reinterpret_cast<RTS_UI8*>(&i), 4)); });
  }
  auto all = Read(h, hr, 4, 4);
  // Six samples in four places: 5 and 6 replaced 1 and 2, so reading has to begin in the middle of
  // the buffer to give the oldest first.
  EXPECT_EQ((std::vector<RTS_UI32>{3, 4, 5, 6}), Values(all));
  RTS_RESULT r = ERR_FAILED;
  // Room for two entries yields the two oldest, and ERR_TRACE_MORE tells the reader to come back
  // for the rest.
  EXPECT_EQ((std::vector<RTS_UI32>{3, 4}), Values(Read(h, hr, 4, 2, 0, &r)));
  EXPECT_EQ(static_cast<RTS_RESULT>(ERR_TRACE_MORE), r);
  // From the fifth entry's stamp on; newer than all gives nothing.
  EXPECT_EQ((std::vector<RTS_UI32>{5, 6}), Values(Read(h, hr, 4, 4, all[2].first, &r)));
  EXPECT_EQ(ERR_OK, r);
  // A start stamp beyond the newest entry is no error: the result is ERR_OK with no data, so a
  // client can poll.
  EXPECT_TRUE(Read(h, hr, 4, 4, all[3].first + 1, &r).empty());
  EXPECT_EQ(ERR_OK, r);
  // A sample of the wrong size is refused; so are caller-built entries
  // that are not whole entries.
  RTS_UI8 ab[12] = {0};
  InTask([&] {
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_PARAMETER), TraceMgrRecordUpdate3(h, hr, ab, 2));
    // Entries of this record are 8 bytes, so 10 bytes are one and a quarter and the call is
    // refused as a whole.
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_FAILED), TraceMgrRecordUpdate2(h, hr, ab, 10));
  });
}

// A packet of no entries keeps nothing and takes every sample all the same.
TEST_F(TraceMgr, APacketWithoutEntriesKeepsNothing) {
  // With zero entries there is no place to write to and no valid index for the ring, so both ways
  // of updating must return before they touch the buffer.
  RTS_HANDLE h = Create("zero", 0);
  RTS_HANDLE hr = Record(h, "v", TYPE3_DINT, 4, AreaAddress(4));
  Started(h);
  RTS_UI8 ab[8] = {0};
  InTask([&] {
    EXPECT_EQ(ERR_OK, TraceMgrRecordUpdate(h, hr));
    EXPECT_EQ(ERR_OK, TraceMgrRecordUpdate2(h, hr, ab, 8));
  });
  EXPECT_TRUE(Read(h, hr, 4, 4).empty());
}

// More caller-built entries than the buffer holds keep the newest: they
// must not run past the buffer's end.
TEST_F(TraceMgr, CallerBuiltEntriesBeyondTheBufferKeepTheNewest) {
  RTS_HANDLE h = Create("many", 3);
  RTS_HANDLE hr = Record(h, "v", TYPE3_INT, 2, AreaAddress(0));
  Started(h);
  std::vector<RTS_UI8> b;
  // Builds packed entries of a 4-byte stamp and a 2-byte value, 6 bytes each and 30 in total, with
  // stamps 10 to 50. A struct could add padding, hence the bytes are appended one part after the
  // other.
  for (RTS_UI16 i = 1; i <= 5; i++) {
    RTS_UI32 s = i * 10;
    b.insert(b.end(), reinterpret_cast<RTS_UI8*>(&s), reinterpret_cast<RTS_UI8*>(&s) + 4);
    b.insert(b.end(), reinterpret_cast<RTS_UI8*>(&i), reinterpret_cast<RTS_UI8*>(&i) + 2);
  }
  InTask([&] { EXPECT_EQ(ERR_OK, TraceMgrRecordUpdate2(h, hr, b.data(), static_cast<RTS_UI32>(b.size()))); });
  auto e = Read(h, hr, 2, 3);
  // Entries 1 and 2 are dropped, so the first one kept is 3 with its stamp 30.
  EXPECT_EQ((std::vector<RTS_UI32>{3, 4, 5}), Values(e));
  EXPECT_EQ(30u, e[0].first) << "the caller's stamps are kept";
}

TEST_F(TraceMgr, MicrosecondStampsFollowFlag0x20) {
  RTS_HANDLE hUs = Create("us", 4, nullptr, nullptr, TRACE_PACKET_FLAG_MICROSECONDS);
  RTS_HANDLE hUsRec = Record(hUs, "v", TYPE3_DINT, 4, AreaAddress(4));
  RTS_HANDLE hMs = Create("ms", 4);
  RTS_HANDLE hMsRec = Record(hMs, "v", TYPE3_DINT, 4, AreaAddress(4));
  Started(hUs);
  Started(hMs);
  host::vclockAdvance(10);
  InTask([&] {
    EXPECT_EQ(ERR_OK, TraceMgrRecordUpdate(hUs, hUsRec));
    EXPECT_EQ(ERR_OK, TraceMgrRecordUpdate(hMs, hMsRec));
  });
  auto us = Read(hUs, hUsRec, 4, 4);
  auto ms = Read(hMs, hMsRec, 4, 4);
  ASSERT_EQ(1u, us.size());
  ASSERT_EQ(1u, ms.size());
  EXPECT_GT(ms[0].first, 0u);
  // The two stamps are compared within one millisecond, since the millisecond value is rounded and
  // the samples are taken one after the other. For 10 ms, 9000 to 11000 microseconds pass.
  EXPECT_GE(us[0].first + 1000, ms[0].first * 1000);
  EXPECT_LE(us[0].first, ms[0].first * 1000 + 1000);
}

/* ---- where values come from ---- */

TEST_F(TraceMgr, ValuesAreReadOnlyInsideTheApplication) {
  RTS_HANDLE h = Create("addr");
  Put<RTS_UI32>(4, 0x11223344);
  // A pattern unlike the expected values, so a value read from foreign memory would show up in a
  // failure.
  memset(g_other, 0x77, sizeof(g_other));
  TraceVariableAddress abs{}, absOut{}, ptr{}, ptrOut{}, area{}, io{}, none{};
  abs.AddrFlags = TRACE_ADDR_ABSOLUTE | TRACE_ADDR_FETCH;
  Addr32From(g_data + 4, &abs.Absolute.Address);
  absOut.AddrFlags = TRACE_ADDR_ABSOLUTE | TRACE_ADDR_FETCH;
  Addr32From(g_other, &absOut.Absolute.Address);
  // Pointers stored at offsets 16 (into the area) and 20 (elsewhere).
  RTS_UI32 ul = 0;
  Addr32From(g_data + 4, &ul);
  Put<RTS_UI32>(16, ul);
  Addr32From(g_other, &ul);
  Put<RTS_UI32>(20, ul);
  ptr = AreaAddress(16);
  // AREA and ABSOLUTE together mean a pointer stored in the area: the manager reads the 32-bit
  // address at offset 16 and then the value it points to. Both the cell and its target have to lie
  // inside the application.
  ptr.AddrFlags |= TRACE_ADDR_ABSOLUTE;
  ptrOut = AreaAddress(20);
  ptrOut.AddrFlags |= TRACE_ADDR_ABSOLUTE;
  // Starts at 254 of 256, so the first two bytes are inside and the last two are not. Checking the
  // start address alone would let this through.
  area = AreaAddress(sizeof(g_data) - 2);  // a 4-byte value would end past the area
  io.AddrFlags = TRACE_ADDR_IOPARAMETER;
  io.IoParameter.ParameterID = 7;
  io.IoParameter.ByteOffset = 2;
  io.IoParameter.ModuleType = 0x8001;
  io.IoParameter.Instance = 1;
  // Names no place to read from. The update succeeds and records the value 0.
  none.AddrFlags = TRACE_ADDR_FETCH;
  struct Case {
    const char* name;
    TraceVariableAddress a;
    RTS_RESULT r;
    RTS_UI32 value;
  } cases[] = {{"abs", abs, ERR_OK, 0x11223344},    {"absOut", absOut, ERR_FAILED, 0},
               {"ptr", ptr, ERR_OK, 0x11223344},    {"ptrOut", ptrOut, ERR_FAILED, 0},
               {"area", area, ERR_FAILED, 0},       {"io", io, ERR_OK, 0x5A5A5A5A},
               {"none", none, ERR_OK, 0}};
  // Started while still empty: records added to a running packet are sampled like those added
  // before.
  Started(h);
  for (const Case& k : cases) {
    RTS_HANDLE hr = Record(h, k.name, TYPE3_DINT, 4, k.a);
    RTS_RESULT r = ERR_PARAMETER;
    InTask([&] { r = TraceMgrRecordUpdate(h, hr); });
    EXPECT_EQ(k.r, r) << k.name;
    auto e = Read(h, hr, 4, 4);
    EXPECT_EQ(k.r == ERR_OK ? 1u : 0u, e.size()) << k.name;
    if (!e.empty()) {
      EXPECT_EQ(k.value, e[0].second) << k.name;
    }
  }
  // Shows the conversion in the request: module type 0x8001 in decimal, 4 bytes as 32 bits, byte
  // offset 2 as bit offset 16.
  EXPECT_EQ("32769 1 7 32 16", g_ioMgr.last);
  // Without its application no address is read.
  g_app.bPresent = false;
  // The address that was read successfully above now fails, because without the application there
  // is no area to check it against.
  RTS_HANDLE hr = Record(h, "gone", TYPE3_DINT, 4, abs);
  InTask([&] { EXPECT_EQ(static_cast<RTS_RESULT>(ERR_FAILED), TraceMgrRecordUpdate(h, hr)); });
}

// A property's getter is called only when its cell names code of the
// application.
TEST_F(TraceMgr, PropertyGettersAreCalledOnlyInTheApplicationsCode) {
  RTS_HANDLE h = Create("prop");
  Started(h);
  Put<RTS_UI32>(32, 21);  // the instance
  RTS_UI32 ul = 0;
  Addr32From(g_code + 8, &ul);
  Put<RTS_UI32>(40, ul);  // a cell naming code
  Addr32From(g_data + 100, &ul);
  Put<RTS_UI32>(44, ul);  // a cell naming data
  TraceVariableAddress a{};
  a.AddrFlags = TRACE_ADDR_PROPERTY;
  a.Property.InstanceArea = 0;
  a.Property.InstanceOffset = 32;
  // The function is given by the place of a 32-bit cell in the data area, not by its own address.
  // What decides is the area the cell's content points to.
  a.Property.PropertyFunctionArea = 0;
  a.Property.PropertyFunctionOffset = 40;
  RTS_HANDLE hr = Record(h, "good", TYPE3_DINT, 4, a);
  // The two records differ in this cell alone, so the refusal of the second can only come from
  // where it points.
  a.Property.PropertyFunctionOffset = 44;
  RTS_HANDLE hBad = Record(h, "bad", TYPE3_DINT, 4, a);
  InTask([&] {
    EXPECT_EQ(ERR_OK, TraceMgrRecordUpdate(h, hr));
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_FAILED), TraceMgrRecordUpdate(h, hBad));
  });
  // One call for two updates: the bad cell was refused before the getter ran, not after. The
  // recorded 42 is the getter's double of the instance value 21.
  EXPECT_EQ(1, g_app.getterCalls);
  EXPECT_EQ(reinterpret_cast<RTS_UI32*>(g_data + 40), g_app.lastCell);
  EXPECT_EQ((std::vector<RTS_UI32>{42}), Values(Read(h, hr, 4, 4)));
}

TEST_F(TraceMgr, DeviceTasksSampleThePacketsOfTheirName) {
  RTS_HANDLE h = RTS_INVALID_HANDLE;
  InTask([&] {
    // A packet with a task name but no application, as a task of the device would use it. Create
    // cannot build it, since it fills in "App".
    TracePacketConfiguration c;
    memset(static_cast<void*>(&c), 0, sizeof(c));
    char szName[] = "dev", szTask[] = "Axis1";
    c.pszName.set(szName);
    c.pszIecTaskName.set(szTask);
    c.BufferEntries = 4;
    h = TraceMgrPacketCreate(&c, nullptr);
  });
  TraceVariableAddress io{};
  io.AddrFlags = TRACE_ADDR_IOPARAMETER;
  RTS_HANDLE hr = Record(h, "p", TYPE3_WORD, 2, io);
  TraceVariableAddress own = AreaAddress(0);
  // Without FETCH the manager leaves the record to its owner, so it stays empty although the
  // packet is sampled.
  own.AddrFlags = TRACE_ADDR_AREA;  // filled by its owner
  RTS_HANDLE hOwn = Record(h, "own", TYPE3_WORD, 2, own);
  Started(h);
  InTask([&] {
    // The sample is taken although the call answers ERR_NO_OBJECT. The two calls leave a single
    // entry, so a task name is matched with its case, unlike a packet name.
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_NO_OBJECT), TraceMgrDeviceTaskUpdate("Axis1"));
    TraceMgrDeviceTaskUpdate("axis1");
  });
  EXPECT_EQ((std::vector<RTS_UI32>{0x5A5A}), Values(Read(h, hr, 2, 4)));
  EXPECT_TRUE(Read(h, hOwn, 2, 4).empty());
}

TEST_F(TraceMgr, TheApplicationsDeletionDeletesItsPackets) {
  Create("mine");
  InTask([&] {
    TracePacketConfiguration c;
    memset(static_cast<void*>(&c), 0, sizeof(c));
    char szName[] = "other", szApp[] = "Other";
    c.pszName.set(szName);
    c.pszApplicationName.set(szApp);
    TraceMgrPacketCreate(&c, nullptr);
  });
  Create("mine2");
  // The foreign packet sits between the two of "App", so the deletion has to walk on past a packet
  // it keeps and past one it has just removed.
  InTask([&] {
    EVTPARAM_CmpApp p;
    p.pApp.set(&g_app.app);
    EventPost2(m_ahApp[0], EVTPARAMID_CmpApp, 0, &p);  // version 0: ignored
    RTS_RESULT r = ERR_OK;
    EXPECT_NE(RTS_INVALID_HANDLE, TraceMgrPacketOpen("mine", &r));
    EventPost2(m_ahApp[0], EVTPARAMID_CmpApp, EVTVERSION_CmpApp, &p);
    EXPECT_EQ(RTS_INVALID_HANDLE, TraceMgrPacketOpen("mine", &r));
    EXPECT_EQ(RTS_INVALID_HANDLE, TraceMgrPacketOpen("mine2", &r));
    EXPECT_NE(RTS_INVALID_HANDLE, TraceMgrPacketOpen("other", &r));
  });
}

/* ---- IEC functions ---- */

TEST_F(TraceMgr, IecFunctionsAreOfferedInOrderAndCallTheApi) {
  RTS_RESULT r = ERR_FAILED;
  std::vector<testcm::Offer> offers = testcm::Exports(CMPID_CmpTraceMgr, &r);
  EXPECT_EQ(ERR_OK, r);
  // Names, signatures and versions are part of the interface to IEC code, and their order is
  // checked at sample places. A function added or moved shows up here.
  ASSERT_EQ(34u, offers.size());
  EXPECT_EQ("tracemgrpacketreadbegin", offers[0].name);
  EXPECT_EQ(0xDD2F3F8Au, offers[0].sig);
  EXPECT_EQ(0x03030000u, offers[0].ver);
  EXPECT_EQ("tracemgrpacketcreate", offers[16].name);
  EXPECT_EQ(0u, offers[16].sig);
  EXPECT_EQ("tracemgrpacketgetstate", offers[14].name);
  EXPECT_EQ(0x03040200u, offers[14].ver);
  EXPECT_EQ("tracemgrpacketrestore", offers[33].name);
  for (const auto& o : offers) EXPECT_EQ(1, o.ext) << o.name;

  InTask([&] {
    TracePacketConfiguration c;
    memset(static_cast<void*>(&c), 0, sizeof(c));
    char szName[] = "iec";
    c.pszName.set(szName);
    c.BufferEntries = 2;
    RTS_RESULT rCreate = ERR_FAILED;
    // IEC calls pass one structure that holds the inputs and receives the return value in a field
    // named after the function. The result code goes through the pointer.
    tracemgrpacketcreate_struct pc{};
    pc.pConfig.set(&c);
    pc.pResult.set(&rCreate);
    ASSERT_TRUE(testcm::CallExport(CMPID_CmpTraceMgr, "tracemgrpacketcreate", &pc));
    EXPECT_EQ(ERR_OK, rCreate);
    RTS_RESULT rOpen = ERR_FAILED;
    tracemgrpacketopen_struct po{};
    po.pszName.set(szName);
    po.pResult.set(&rOpen);
    testcm::CallExport(CMPID_CmpTraceMgr, "tracemgrpacketopen", &po);
    EXPECT_EQ(pc.TraceMgrPacketCreate, po.TraceMgrPacketOpen);
    // The 99 is a value the call must overwrite, so a wrapper that forgets to set Result is
    // noticed.
    tracemgrpacket_struct ps{pc.TraceMgrPacketCreate, 99};
    testcm::CallExport(CMPID_CmpTraceMgr, "tracemgrpacketstart", &ps);
    EXPECT_EQ(ERR_OK, ps.Result);
    // IEC code holds handles as 32-bit numbers, so they have to be turned back with FromIecHandle
    // before they are used as pointers.
    EXPECT_EQ(static_cast<RTS_UI32>(TRACE_PACKET_STARTED), static_cast<TracePacket*>(FromIecHandle(pc.TraceMgrPacketCreate))->ulState);
    tracemgrpacket_struct pd{0xFFFFFFFFu, 0};
    testcm::CallExport(CMPID_CmpTraceMgr, "tracemgrpacketdelete", &pd);
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_PARAMETER), pd.Result);
  });
}

/* ---- services ---- */

TEST_F(TraceMgr, ServiceIdsOutsideTheGroupAreLeftToTheServer) {
  // The ids right outside the range 1 to 16. The handler has to leave the reply unfinished, so
  // that the server can give its own answer.
  for (RTS_UI16 us : {0, 17}) {
    settgtest::Request q;
    q.U32(0x40, 0);
    RTS_RESULT r = ERR_OK;
    Serve(us, q, &r);
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_NO_APPLICATION_SERVICE), r) << us;
    EXPECT_EQ(0, settgtest::Srv().finished);
  }
}

TEST_F(TraceMgr, CreateOpenConfigureAndAddRecordsOnline) {
  settgtest::Request create;
  create.Text(0x10, "online");
  std::vector<Tag> tags = Serve(2, create);
  // A successful creation answers with the handle alone, without a result tag. A failure is the
  // other way round.
  ASSERT_EQ(1u, tags.size());
  ASSERT_EQ(0x40u, tags[0].id);
  RTS_UI32 hPacket = settgtest::U32At(tags[0].content, 0);
  EXPECT_EQ(static_cast<RTS_UI32>(TRACE_TRIGGER_NONE), State(FromIecHandle(hPacket)).ulTriggerState);

  settgtest::Request again;
  again.Text(0x10, "ONLINE");
  EXPECT_EQ(static_cast<RTS_UI32>(ERR_DUPLICATE), ResultOf(Serve(2, again)));

  // A condition makes the flags 4; position 50 then 7 updates: flag 0x04, count 7.
  settgtest::Request full;
  full.Text(0x10, "full").Text(0x11, "App").Text(0x12, "Task").Text(0x16, "note").U32(0x14, 100).U32(0x15, 0x22);
  full.Open(0x85).Text(0x20, "cond").U32(0x21, TRACE_ADDR_AREA).U32(0x23, 0).U32(0x24, 8).U32(0x26, 1).Close(0x85);
  // Position comes first and the count second. The one read last decides, so the count of 7
  // applies.
  full.Open(0x86).Bytes(0x32, {50}).U32(0x34, 7).Bytes(0x31, {1});
  full.Open(0x83).Text(0x20, "trig").U32(0x21, TRACE_ADDR_AREA).U32(0x23, 0).U32(0x24, 0).U32(0x25, 0).U32(0x26, 1);
  full.Close(0x83).Close(0x86);
  tags = Serve(2, full);
  ASSERT_NE(nullptr, Find(tags, 0x40));
  RTS_UI32 hFull = settgtest::U32At(Find(tags, 0x40)->content, 0);
  EXPECT_EQ(7u, static_cast<TracePacket*>(FromIecHandle(hFull))->ulPostTrigger);

  settgtest::Request other;
  other.Text(0x10, "order").U32(0x14, 100);
  // The same two tags in reverse order: now Position decides, which gives 50 percent of 100
  // entries and clears the UPDATES flag again.
  other.Open(0x86).U32(0x34, 7).Bytes(0x32, {50}).Close(0x86);
  tags = Serve(2, other);
  TracePacket* pOrder = static_cast<TracePacket*>(FromIecHandle(settgtest::U32At(Find(tags, 0x40)->content, 0)));
  EXPECT_EQ(50u, pOrder->ulPostTrigger);
  EXPECT_EQ(0u, pOrder->Trigger.Flags & TRACE_TRIGGER_FLAG_UPDATES);

  settgtest::Request rec;
  rec.U32(0x40, hFull);
  rec.Open(0x84).Text(0x20, "x").U32(0x21, TRACE_ADDR_AREA | TRACE_ADDR_FETCH).U32(0x23, 0).U32(0x24, 4)
      .U32(0x25, TYPE3_DINT).U32(0x26, 4).U32(0x28, 0xFF).Bytes(0x38, {2}).Close(0x84);
  tags = Serve(13, rec);
  ASSERT_NE(nullptr, Find(tags, 0x41));
  RTS_UI32 hRec = settgtest::U32At(Find(tags, 0x41)->content, 0);

  settgtest::Request cfg;
  cfg.U32(0x40, hFull);
  tags = Serve(9, cfg);
  ASSERT_NE(nullptr, Find(tags, 0x10));
  EXPECT_STREQ("full", reinterpret_cast<const char*>(Find(tags, 0x10)->content.data()));
  EXPECT_STREQ("note", reinterpret_cast<const char*>(Find(tags, 0x16)->content.data()));
  // The 0x22 sent at creation comes back as 4, since the condition replaces the flags online as it
  // does through the function call.
  EXPECT_EQ(4u, settgtest::U32At(Find(tags, 0x15)->content, 0));
  EXPECT_EQ(100u, settgtest::U32At(Find(tags, 0x14)->content, 0));
  const Tag* trig = Find(tags, 0x86);
  ASSERT_NE(nullptr, trig);
  EXPECT_EQ(1, Find(trig->children, 0x31)->content[0]);
  EXPECT_EQ(7u, settgtest::U32At(Find(trig->children, 0x34)->content, 0));
  const Tag* var = Find(trig->children, 0x83);
  ASSERT_NE(nullptr, var);
  EXPECT_STREQ("trig", reinterpret_cast<const char*>(Find(var->children, 0x20)->content.data()));
  const Tag* cond = Find(tags, 0x85);
  ASSERT_NE(nullptr, cond);
  EXPECT_EQ(8u, settgtest::U32At(Find(cond->children, 0x24)->content, 0));
  // The area is sent as 32 bits in the request but answered as 16 bits, so request and reply
  // cannot be read with the same helper.
  EXPECT_EQ(0u, settgtest::U16At(Find(cond->children, 0x23)->content, 0));
  const Tag* recCfg = Find(tags, 0x84);
  ASSERT_NE(nullptr, recCfg);
  // In the full configuration each record's container carries its handle too, so a client can go
  // on to address the record without another request.
  EXPECT_EQ(hRec, settgtest::U32At(Find(recCfg->children, 0x41)->content, 0));
  EXPECT_EQ(2, Find(recCfg->children, 0x38)->content[0]);
  EXPECT_EQ(4u, settgtest::U32At(Find(recCfg->children, 0x24)->content, 0));

  settgtest::Request rc;
  rc.U32(0x40, hFull).U32(0x41, hRec);
  tags = Serve(15, rc);
  EXPECT_STREQ("x", reinterpret_cast<const char*>(Find(tags, 0x20)->content.data()));
  EXPECT_EQ(static_cast<RTS_UI32>(TYPE3_DINT), settgtest::U32At(Find(tags, 0x25)->content, 0));

  settgtest::Request open, unknown;
  // The case differs from the name given at creation, so opening online must search like
  // TraceMgrPacketOpen.
  open.Text(0x10, "Full");
  tags = Serve(5, open);
  EXPECT_EQ(hFull, settgtest::U32At(Find(tags, 0x40)->content, 0));
  EXPECT_EQ(0u, ResultOf(tags));
  unknown.Text(0x10, "nope");
  tags = Serve(5, unknown);
  EXPECT_EQ(nullptr, Find(tags, 0x40));
  EXPECT_EQ(static_cast<RTS_UI32>(ERR_NO_OBJECT), ResultOf(tags));

  settgtest::Request list;
  list.U32(0x7E, 0);
  tags = Serve(1, list);
  // Three of the four creations succeeded. They are listed in the order of creation, which puts
  // "full" at index 1.
  ASSERT_EQ(3u, tags.size());
  EXPECT_STREQ("full", reinterpret_cast<const char*>(tags[1].children.at(0).content.data()));

  // A handle that is no packet is refused by the functions.
  settgtest::Request bad;
  bad.U32(0x40, 0x1234);
  EXPECT_EQ(static_cast<RTS_UI32>(ERR_PARAMETER), ResultOf(Serve(10, bad)));
  settgtest::Request del;
  del.U32(0x40, hPacket);
  EXPECT_EQ(0u, ResultOf(Serve(3, del)));
}

// Requests from the network that the service must not take at their word.
TEST_F(TraceMgr, MalformedRequestsAreRefused) {
  RTS_HANDLE hA = Create("a");
  RTS_HANDLE hB = Create("b");
  RTS_HANDLE hRecB = Record(hB, "v", TYPE3_DINT, 4, AreaAddress(4));
  // Each case names one tag that has to be in the reply and the result expected with it. The first
  // case is the exception that succeeds: it has no result tag but a handle.
  struct Case {
    const char* what;
    RTS_UI16 service;
    std::function<void(settgtest::Request&)> build;
    RTS_UI32 tag;      // the tag that must be there
    RTS_UI32 result;   // 0xFFFFFFFF: no result tag
  } cases[] = {
      {"name without terminator", 2, [](settgtest::Request& q) { q.Bytes(0x10, {'a', 'b', 'c', 'd'}); }, 0x40,
       0xFFFFFFFFu},
      {"name longer than a file line", 2, [](settgtest::Request& q) { q.Text(0x10, std::string(300, 'n')); }, 0xFF7F,
       ERR_PARAMETER},
      {"create without name", 2, [](settgtest::Request& q) { q.U32(0x14, 10); }, 0xFF7F, ERR_PARAMETER},
      {"string record", 13,
       [hA](settgtest::Request& q) {
         q.U32(0x40, ToIecHandle(hA)).Open(0x84).Text(0x20, "s").U32(0x25, TYPE3_STRING).U32(0x26, 1).Close(0x84);
       },
       0xFF7F, ERR_PARAMETER},
      {"record without container", 13, [hA](settgtest::Request& q) { q.U32(0x40, ToIecHandle(hA)); }, 0xFF7F,
       ERR_PARAMETER},
      {"another packet's record", 14,
       [hA, hRecB](settgtest::Request& q) { q.U32(0x40, ToIecHandle(hA)).U32(0x41, ToIecHandle(hRecB)); }, 0xFF7F,
       ERR_PARAMETER},
      {"short handle", 10, [](settgtest::Request& q) { q.Bytes(0x40, {1, 2}); }, 0xFF7F, ERR_PARAMETER},
      {"no handle", 8, [](settgtest::Request& q) { q.U32(0x7E, 0); }, 0xFF7F, ERR_PARAMETER},
  };
  for (const Case& k : cases) {
    settgtest::Request q;
    k.build(q);
    std::vector<Tag> tags = Serve(k.service, q);
    EXPECT_NE(nullptr, Find(tags, k.tag)) << k.what;
    EXPECT_EQ(k.result, ResultOf(tags)) << k.what;
  }
  RTS_RESULT r = ERR_FAILED;
  // The name that came without a terminator must have ended after its four characters and not run
  // on into the bytes behind it.
  InTask([&] { EXPECT_NE(RTS_INVALID_HANDLE, TraceMgrPacketOpen("abcd", &r)); });
  // Removing the record through the wrong packet must have left it in place, not just have
  // returned an error.
  InTask([&] { EXPECT_NE(RTS_INVALID_HANDLE, TraceMgrRecordGetFirst(hB, &r)); });
}

TEST_F(TraceMgr, ReadingOnlineGivesStateAndEachRecordsEntries) {
  RTS_HANDLE h = Create("rd", 20);
  RTS_HANDLE ha = Record(h, "a", TYPE3_DINT, 4, AreaAddress(4));
  RTS_HANDLE hb = Record(h, "b", TYPE3_INT, 2, AreaAddress(8));
  RTS_UI32 hPacket = ToIecHandle(h);
  // Reading before the start answers ERR_NOTINITIALIZED and leaves out the state as well, so the
  // client gets a result tag without 0x87.
  settgtest::Request early;
  early.U32(0x40, hPacket);
  std::vector<Tag> tags = Serve(7, early);
  EXPECT_EQ(nullptr, Find(tags, 0x87));
  EXPECT_EQ(static_cast<RTS_UI32>(ERR_NOTINITIALIZED), ResultOf(tags));
  Started(h);
  for (RTS_UI32 i = 1; i <= 12; i++) {
    Put<RTS_UI32>(4, i);
    Put<RTS_UI16>(8, static_cast<RTS_UI16>(100 + i));
    // Distinct stamps are needed further down, where the client resumes at the last stamp plus
    // one.
    host::vclockAdvance(4);
    Cycle();
  }
  auto ReadAll = [&](RTS_UI32 ulReply) {
    settgtest::Request q;
    q.U32(0x40, hPacket);
    return Serve(7, q, nullptr, ulReply);
  };
  tags = ReadAll(4096);
  // The state, then handle and entries for each of the two records, then the result. Entries are 4
  // + 4 bytes for the DINT and 4 + 2 for the INT.
  ASSERT_EQ(6u, tags.size());
  EXPECT_EQ(0x87u, tags[0].id);
  EXPECT_EQ(static_cast<RTS_UI32>(TRACE_PACKET_STARTED), settgtest::U32At(Find(tags[0].children, 0x50)->content, 0));
  EXPECT_EQ(ToIecHandle(ha), settgtest::U32At(tags[1].content, 0));
  EXPECT_EQ(12u * 8, tags[2].content.size());
  EXPECT_EQ(ToIecHandle(hb), settgtest::U32At(tags[3].content, 0));
  EXPECT_EQ(12u * 6, tags[4].content.size());
  EXPECT_EQ(0u, ResultOf(tags));

  // A small reply ends with 0x47 and 27; the client goes on from there.
  tags = ReadAll(160);
  ASSERT_NE(nullptr, Find(tags, 0x47));
  EXPECT_EQ(static_cast<RTS_UI32>(ERR_TRACE_MORE), ResultOf(tags));
  const Tag* part = Find(tags, 0x42);
  ASSERT_NE(nullptr, part);
  // Division by the entry size is valid because a reply is cut between entries, not inside one.
  // The number depends on the reply's size, so the test asks just that some entries, but not all
  // 12, were sent.
  size_t n = part->content.size() / 8;
  ASSERT_GT(n, 0u);
  ASSERT_LT(n, 12u);
  RTS_UI32 ulLast = settgtest::U32At(part->content, (n - 1) * 8);
  settgtest::Request more;
  // Resumes with the record and the stamp after the last one received. Plus one avoids getting
  // that entry twice; samples with equal stamps could be lost this way.
  more.U32(0x40, hPacket).U32(0x41, ToIecHandle(ha)).U32(0x48, ulLast + 1);
  tags = Serve(7, more);
  // The two replies together give the 12 entries without a gap or a repeat.
  EXPECT_EQ((12 - n) * 8, Find(tags, 0x42)->content.size());
  EXPECT_EQ(0u, ResultOf(tags));
}

TEST_F(TraceMgr, ServicesNeedTheSessionsRightsOnTheApplication) {
  RTS_HANDLE h = Create("guarded");
  auto WithPacket = [&](RTS_UI16 us) {
    settgtest::Request q;
    q.U32(0x40, ToIecHandle(h));
    return Serve(us, q);
  };
  auto List = [&] {
    settgtest::Request q;
    q.U32(0x7E, 0);  // a tag the service passes over
    return Serve(1, q);
  };
  settgtest::UserMgr().rightsResult = ERR_WRITE_PROTECTED;
  // With the rights refused, the reply holds a single access error and the packet's state stays as
  // it was, so the check comes before the action.
  std::vector<Tag> tags = WithPacket(10);
  ASSERT_EQ(1u, tags.size());
  EXPECT_EQ(0x7Fu, tags[0].id) << "only the access error";
  EXPECT_EQ("Device.PlcLogic.App", settgtest::UserMgr().lastObject);
  EXPECT_EQ(3u, settgtest::UserMgr().lastRights);
  EXPECT_EQ(static_cast<RTS_UI32>(TRACE_PACKET_ENABLED), State(h).ulState);
  WithPacket(8);
  // This service asks for 1 where service 10 asked for 3, so reading needs fewer rights than
  // changing.
  EXPECT_EQ(1u, settgtest::UserMgr().lastRights);
  settgtest::Request create;
  // No application "Other" exists, yet the rights are asked for on its name. Creation is therefore
  // checked against the name in the request and not against the application found.
  create.Text(0x10, "new").Text(0x11, "Other");
  tags = Serve(2, create);
  EXPECT_EQ(0x7Fu, tags.at(0).id);
  EXPECT_EQ("Device.PlcLogic.Other", settgtest::UserMgr().lastObject);
  // Listing does not fail for lack of rights; it leaves out the packets the session may not see.
  EXPECT_TRUE(List().empty());
  settgtest::UserMgr().rightsResult = ERR_OK;
  EXPECT_EQ(0u, ResultOf(WithPacket(10)));
  // The one packet is "guarded": the refused creation of "new" left nothing behind.
  EXPECT_EQ(1u, List().size());
}

/* ---- files ---- */

std::vector<std::string> Lines(const std::string& s) {
  // Splits at line feeds and leaves them out. Text after the last line feed is dropped, so an
  // unfinished last line does not count as a line.
  std::vector<std::string> v;
  size_t p = 0;
  for (size_t q; (q = s.find('\n', p)) != std::string::npos; p = q + 1) v.push_back(s.substr(p, q - p));
  return v;
}
bool HasLine(const std::vector<std::string>& v, const std::string& l) {
  for (const std::string& x : v)
    if (x == l) return true;
  return false;
}

TEST_F(TraceMgr, APacketIsWrittenAsTextAndRestored) {
  RTS_UI8 byLevel = 1;
  // The level is passed as null and filled in below from a signed variable, so the bytes of -5 get
  // there unchanged.
  TraceTrigger t = Trigger(TYPE3_INT, 2, TRACE_EDGE_FALLING, nullptr, 0);
  RTS_I16 sLevel = -5;
  memcpy(t.Level.abyValue, &sLevel, 2);
  t.Flags = TRACE_TRIGGER_FLAG_IN_FILE;
  t.Position = 20;
  (void)byLevel;
  RTS_HANDLE h = Create("file", 8, &t);
  RTS_HANDLE hb = Record(h, "b", TYPE3_BOOL, 1, AreaAddress(0));
  RTS_HANDLE hi = Record(h, "i", TYPE3_INT, 2, AreaAddress(2));
  RTS_HANDLE hs = Record(h, "s", TYPE3_SINT, 1, AreaAddress(4));
  RTS_HANDLE hr = Record(h, "r", TYPE3_REAL, 4, AreaAddress(8));
  TraceVariableAddress abs{};
  abs.AddrFlags = TRACE_ADDR_ABSOLUTE | TRACE_ADDR_FETCH;
  // Points to offset 12 of the data area. The file must show area and offset 0x0c instead, since
  // an absolute address may not fit the next time the application is loaded.
  Addr32From(g_data + 12, &abs.Absolute.Address);
  RTS_HANDLE hl = Record(h, "l", TYPE3_LWORD, 8, abs);
  Started(h);
  Put<RTS_UI8>(0, 1);
  Put<RTS_I16>(2, -5);
  Put<RTS_I8>(4, -5);
  Put<float>(8, 1.5f);
  InTask([&] {
    for (RTS_HANDLE x : {hb, hi, hs, hr, hl}) EXPECT_EQ(ERR_OK, TraceMgrRecordUpdate(h, x));
    // A null file name stands for the packet's name followed by ".trace.csv".
    EXPECT_EQ(ERR_OK, TraceMgrPacketStore(h, nullptr));
  });
  ASSERT_TRUE(settgtest::HasFile("file.trace.csv"));
  std::vector<std::string> lines = Lines(settgtest::GetFile("file.trace.csv"));
  ASSERT_GT(lines.size(), 20u);
  EXPECT_EQ("[key]; [value]", lines[0]);
  EXPECT_EQ("Version; 0x03040315", lines[1]);
  EXPECT_EQ("Name; file", lines[2]);
  EXPECT_EQ("ApplicationName; App", lines[3]);
  EXPECT_EQ("ApplicationDataGuid; da7a0001-00000000-00000000-00000000", lines[4]);
  EXPECT_TRUE(HasLine(lines, "Trigger.Level; 65531"));
  EXPECT_TRUE(HasLine(lines, "Trigger.Variable.AddrFlags; 0x00000021"));
  EXPECT_TRUE(HasLine(lines, "Condition.Name; "));
  EXPECT_TRUE(HasLine(lines, "0.Variable; b"));
  EXPECT_TRUE(HasLine(lines, "1.CriticalUpperLimit; 2.500000"));
  // The clock is not moved between start and samples, so the stamps are 0 and the lines differ in
  // the value alone.
  std::string stamp = "; 0; ";
  EXPECT_TRUE(HasLine(lines, stamp + "1")) << "BOOL";
  EXPECT_TRUE(HasLine(lines, stamp + "65531")) << "INT -5";
  // Integers are written as unsigned numbers of their own width: -5 becomes 256 - 5 = 251 as SINT
  // and 65536 - 5 = 65531 as INT.
  EXPECT_TRUE(HasLine(lines, stamp + "251")) << "SINT -5";
  EXPECT_TRUE(HasLine(lines, stamp + "1.500000")) << "REAL";
  EXPECT_TRUE(HasLine(lines, stamp + "0")) << "LWORD has no text";
  // The absolute address is written as area and offset.
  EXPECT_TRUE(HasLine(lines, "4.Address.AddrFlags; 0x00000021"));
  EXPECT_TRUE(HasLine(lines, "4.Address.Offset; 0x0000000c"));

  // Names are unique, so the original has to go before the file can bring a packet of the same
  // name back.
  InTask([&] { TraceMgrPacketDelete(h); });
  RTS_RESULT r = ERR_FAILED;
  RTS_HANDLE hBack = RTS_INVALID_HANDLE;
  InTask([&] { hBack = TraceMgrPacketRestore("file.trace.csv", &r); });
  ASSERT_EQ(ERR_OK, r);
  ASSERT_NE(RTS_INVALID_HANDLE, hBack);
  TraceState st = State(hBack);
  // A restored packet comes back stopped, so its samples are not overwritten by the next cycle.
  EXPECT_EQ(static_cast<RTS_UI32>(TRACE_PACKET_STOPPED), st.ulState);
  TracePacket* p = static_cast<TracePacket*>(hBack);
  EXPECT_EQ(TRACE_PACKET_FLAG_CONDITION | TRACE_PACKET_FLAG_COMPLETE, p->Flags);
  EXPECT_EQ(20, p->Trigger.Position);
  EXPECT_EQ(0xFFFBu, static_cast<RTS_UI32>(p->Trigger.Level.abyValue[0] | p->Trigger.Level.abyValue[1] << 8));
  std::vector<RTS_UI32> values;
  InTask([&] {
    RTS_RESULT rr = ERR_OK;
    for (RTS_HANDLE x = TraceMgrRecordGetFirst(hBack, &rr); x != RTS_INVALID_HANDLE; x = TraceMgrRecordGetNext(hBack, x, &rr)) {
      RTS_UI8 ab[12] = {0};
      RTS_UI32 n = sizeof(ab);
      TraceMgrPacketRead(hBack, x, ab, &n);
      // Marks a record that came back without entries, so a missing sample cannot be confused with
      // a sample of value 0.
      RTS_UI32 v = 0xDEAD;
      if (n > 4) {
        v = 0;
        // n counts the 4-byte stamp too: an INT entry has 6 bytes and copies 2, a BOOL has 5 and
        // copies 1, longer values are cut to 4.
        memcpy(&v, ab + 4, n >= 8 ? 4 : n - 4);
      }
      values.push_back(v);
    }
  });
  float f = 1.5f;
  RTS_UI32 ulF;
  memcpy(&ulF, &f, 4);
  EXPECT_EQ((std::vector<RTS_UI32>{1, 0xFFFB, 0xFB, ulF, 0xDEAD}), values) << "LWORD samples have nothing to restore";
}

TEST_F(TraceMgr, TraceFilesStayWhereTraceFilesBelong) {
  RTS_HANDLE h = Create("x");
  // Ways to leave the place for trace files: climbing at the start or further in, absolute paths
  // with either slash, a device or drive prefix, and the empty name. Store and restore must refuse
  // them alike.
  for (const char* psz : {"../x.trace.csv", "a/../../b", "/abs.csv", "\\abs.csv", "ide0:/x.csv", "c:x", ""}) {
    InTask([&] {
      EXPECT_EQ(static_cast<RTS_RESULT>(ERR_PARAMETER), TraceMgrPacketStore(h, psz)) << psz;
      RTS_RESULT r = ERR_OK;
      EXPECT_EQ(RTS_INVALID_HANDLE, TraceMgrPacketRestore(psz, &r));
      EXPECT_EQ(static_cast<RTS_RESULT>(ERR_PARAMETER), r) << psz;
    });
  }
  // Two dots inside a name are harmless; what is refused is a path element that consists of them.
  InTask([&] { EXPECT_EQ(ERR_OK, TraceMgrPacketStore(h, "sub..dir.csv")); });
  EXPECT_TRUE(settgtest::HasFile("sub..dir.csv"));
  // A packet whose default name would climb out is not stored.
  RTS_HANDLE hUp = Create("../up");
  InTask([&] { EXPECT_EQ(static_cast<RTS_RESULT>(ERR_PARAMETER), TraceMgrPacketStore(hUp, nullptr)); });
  // A line the reader could not take back is not written at all.
  std::string s200(200, 'c');
  std::vector<char> comment(s200.begin(), s200.end());
  // 300 characters in all, which makes the comment line longer than the reader's line buffer. The
  // terminator is added by hand, since the vector does not bring one.
  comment.insert(comment.end(), 100, 'd');
  comment.push_back(0);
  InTask([&] {
    TracePacketConfiguration c;
    memset(static_cast<void*>(&c), 0, sizeof(c));
    char szName[] = "long";
    c.pszName.set(szName);
    c.pszComment.set(comment.data());
    RTS_HANDLE hLong = TraceMgrPacketCreate(&c, nullptr);
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_BUFFERSIZE), TraceMgrPacketStore(hLong, nullptr));
  });
  // The refusal must not leave a half-written file that a later restore could find.
  EXPECT_FALSE(settgtest::HasFile("long.trace.csv"));
}

TEST_F(TraceMgr, PacketsAreListedAtExitAndRestoredOnceAtTheNextStart) {
  RTS_HANDLE h = Create("keep");
  RTS_HANDLE hr = Record(h, "v", TYPE3_DINT, 4, AreaAddress(4));
  Create("second");
  Started(h);
  Put<RTS_UI32>(4, 99);
  InTask([&] {
    TraceMgrRecordUpdate(h, hr);
    // The communication exit hook stores the packets and lists their names in the settings. The
    // packets stay in memory, so they are deleted below to prove that the later ones come from the
    // files.
    testcm::CallHook(CH_EXIT_COMM, 0, 0, true);
  });
  std::string cfg = settgtest::GetFile("QSYSTEM/talo4.cfg");
  EXPECT_NE(std::string::npos, cfg.find("Packet.0=keep")) << cfg;
  EXPECT_NE(std::string::npos, cfg.find("Packet.1=second")) << cfg;
  InTask([&] {
    TraceMgrPacketDelete(h);
    TraceMgrPacketDelete(TraceMgrPacketOpen("second", nullptr));
    testcm::CallHook(CH_INIT_COMM);
  });
  RTS_HANDLE hBack = RTS_INVALID_HANDLE;
  InTask([&] { hBack = TraceMgrPacketOpen("keep", nullptr); });
  ASSERT_NE(RTS_INVALID_HANDLE, hBack);
  RTS_HANDLE hRec = RTS_INVALID_HANDLE;
  InTask([&] { hRec = TraceMgrRecordGetFirst(hBack, nullptr); });
  // The sample taken before the exit has survived the way through the file.
  EXPECT_EQ((std::vector<RTS_UI32>{99}), Values(Read(hBack, hRec, 4, 4)));
  // Restored packets come back stopped and are read online all the same.
  settgtest::Request q;
  q.U32(0x40, ToIecHandle(hBack));
  std::vector<Tag> tags = Serve(7, q);
  EXPECT_EQ(0u, ResultOf(tags));
  const Tag* entries = Find(tags, 0x42);
  ASSERT_NE(nullptr, entries);
  ASSERT_EQ(8u, entries->content.size());
  EXPECT_EQ(99u, settgtest::U32At(entries->content, 4));
  cfg = settgtest::GetFile("QSYSTEM/talo4.cfg");
  // The list is removed once it has been used, so a later start does not restore the same packets
  // again.
  EXPECT_EQ(std::string::npos, cfg.find("Packet.")) << cfg;
  // A packet of an application with another data layout is not restored.
  g_app.app.DataGuid.Data1 = 0xDA7A0002;
  RTS_RESULT r = ERR_OK;
  InTask([&] { EXPECT_EQ(RTS_INVALID_HANDLE, TraceMgrPacketRestore("second.trace.csv", &r)); });
  EXPECT_EQ(static_cast<RTS_RESULT>(ERR_FAILED), r);
  g_app.bPresent = false;
  // With no application to compare against, the restore is refused the same way as with a
  // different GUID.
  InTask([&] { EXPECT_EQ(RTS_INVALID_HANDLE, TraceMgrPacketRestore("second.trace.csv", &r)); });
  EXPECT_EQ(static_cast<RTS_RESULT>(ERR_FAILED), r);
  InTask([&] { EXPECT_EQ(RTS_INVALID_HANDLE, TraceMgrPacketRestore("missing.trace.csv", &r)); });
  EXPECT_NE(ERR_OK, r);
}

// A key missing from the list (a name the settings once refused) skips
// one packet; those behind it are restored.
TEST_F(TraceMgr, TheRestoreWalksPastAMissingKey) {
  // The exit numbers them 0, 1 and 2. The keys are then rewritten to leave a single gap at 1 and a
  // double one at 3 and 4.
  for (const char* psz : {"p0", "p2", "p5"}) Create(psz);
  InTask([&] {
    testcm::CallHook(CH_EXIT_COMM, 0, 0, true);
    for (const char* psz : {"p0", "p2", "p5"}) TraceMgrPacketDelete(TraceMgrPacketOpen(psz, nullptr));
    // Numbered 0, 2 and 5, as a store with refused names between left them.
    SettgRemoveKey("CmpTraceMgr", "Packet.1");
    // The last argument is the length of the text, two characters for "p2".
    SettgSetStringValue("CmpTraceMgr", "Packet.2", "p2", 2);
    SettgSetStringValue("CmpTraceMgr", "Packet.5", "p5", 2);
    testcm::CallHook(CH_INIT_COMM);
    for (const char* psz : {"p0", "p2", "p5"}) EXPECT_NE(RTS_INVALID_HANDLE, TraceMgrPacketOpen(psz, nullptr)) << psz;
  });
  // The keys behind the gaps must be cleaned up as well, or the next start would restore those
  // packets once more.
  EXPECT_EQ(std::string::npos, settgtest::GetFile("QSYSTEM/talo4.cfg").find("Packet."));
}

}  // namespace
