/*
 * Connects protocols to network drivers: built-in simulated adapters and END drivers loaded at run
 * time. A frame sent on an adapter is gathered from its buffer chain, kept in a list and passed to
 * the wire function if one is set. A frame coming in is copied into a pool buffer and offered to
 * the bindings in turn until one consumes it. Loaded drivers send through their own function table
 * and hand received frames to endReceive(). Bindings are copied under s_lock and their routines
 * called after its release, because those routines may call back into this layer.
 */
#include "muxLib.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>

#include "checkedCopy.h"
#include "ipcomNet.h"
#include "kernelHost.h"
#include "semLib.h"

namespace {

constexpr int kClusterBytes = 1536;  // a full frame with VLAN tag, and slack
constexpr int kPoolTuples = 64;
// An Ethernet header: two addresses of 6 bytes and a type of 2.
constexpr size_t kMinFrame = 14;
constexpr size_t kMaxFrame = 1518;
// Sent frames kept for each adapter until muxSent() fetches them; beyond that the oldest is
// dropped.
constexpr size_t kSentKept = 1024;

}  // namespace

// One tuple: the buffer, its cluster descriptor and the cluster itself.
struct Tuple {
  // Must stay the first member: netMblkClFree() turns an M_BLK pointer back into its tuple by a
  // cast.
  M_BLK mblk;
  CL_BLK clBlk;
  // Tells a second free of the same buffer from the first; changed under the pool's lock.
  bool inUse;
  alignas(16) char cluster[kClusterBytes];
};

// A fixed array of tuples and the list of those not handed out. The array never grows, so pointers
// into it hold for the pool's life, and free.size() equal to count means that no buffer is out.
struct NET_POOL {
  std::mutex lock;
  // Taken from and returned to the back, so the buffer freed last goes out next.
  std::vector<Tuple*> free;
  std::unique_ptr<Tuple[]> tuples;
  int count = 0;
  int clSize = kClusterBytes;  // the largest buffer a tuple gives
  std::string name;            // netPoolCreate's pools
};

namespace {

struct Adapter;

// One protocol bound to one driver. Its address is the cookie the protocol gets; it is held by
// shared_ptr so that a delivery which copied the list can finish with a binding that is unbound
// meanwhile.
struct Binding {
  Adapter* adapter;  // null for a binding on a loaded driver
  long type;
  bool toolkit;  // bound with muxTkBind
  void* rcvRtn;
  void* arg;     // pSpare (muxBind) or netCallbackId (muxTkBind)
  // Cleared under s_lock when the binding ends; a walk over copied bindings checks it before each
  // call.
  bool alive;
  END_OBJ* pEnd = nullptr;  // the loaded driver bound to
  MUX_SHUTDOWN_RTN shutdownRtn = nullptr;
  MUX_RESTART_RTN restartRtn = nullptr;
};

// Made once by adapters() and never freed, so a pointer from findAdapter() can be used after the
// lock is released.
struct Adapter {
  END_OBJ end;  // first: a driver object points at its adapter
  NET_POOL pool;
  uint8_t mac[6];
  uint32_t ipAddr, netmask;
  std::vector<std::shared_ptr<Binding>> bindings;  // bind order
  std::deque<std::vector<uint8_t>> sent;
  host::MuxWireFn wire = nullptr;
  void* wireArg = nullptr;
  bool vlan = false;  // l2config "vlandev <if> attach"
};

struct Defaults {
  const char* name;
  int unit;
  const char* description;
  uint8_t mac[6];
  uint32_t ipAddr, netmask;
};

// fei0 stands for the host address the servers listen on.
constexpr Defaults kDefaults[] = {
    {"fei", 0, "Intel 8255x Fast Ethernet", {0x02, 0x54, 0x34, 0x00, 0x00, 0x01}, 0x7F000001, 0xFF000000},
    {"fei", 1, "Intel 8255x Fast Ethernet", {0x02, 0x54, 0x34, 0x00, 0x00, 0x02}, 0, 0},
    {"vnet", 0, "Virtual network adapter", {0, 0, 0, 0, 0, 0}, 0, 0},
};
constexpr int kAdapters = sizeof kDefaults / sizeof kDefaults[0];

std::mutex s_lock;  // adapters' bindings, addresses and sent frames
// Filled once by adapters(); reach it through that function, since the entries are null before.
Adapter* s_adapters[kAdapters];

// A driver loaded with muxDevLoad; its address is the device cookie.
struct LoadedEnd {
  END_OBJ* pEnd;
  char name[END_NAME_MAX];
  int unit;
  int txRestarts = 0;
  // -1 until the driver first reports its link, then 1 for up and 0 for down.
  int link = -1;
};
std::mutex s_endLock;  // the loaded drivers' list
std::vector<std::unique_ptr<LoadedEnd>> s_loaded;

// Snarfing bindings on loaded drivers (under s_lock) and the stack's
// receive routine of each driver: the driver hands its frames to the
// multiplexer, which shows them to these bindings before the stack.
std::vector<std::shared_ptr<Binding>> s_endBindings;
// At most one entry for a driver: muxEndStackAttach() removes the old one before it adds another.
std::vector<std::pair<END_OBJ*, END_RCV_RTN>> s_endStacks;

// Every pool made, so that a pool id from a caller is known to be one
// before its lock is taken.
std::mutex s_poolsLock;
std::set<const NET_POOL*> s_pools;

// Looks the address up without reading through it, so it can be asked about an id whose pool is
// already gone.
bool poolLive(const NET_POOL* p) {
  std::lock_guard<std::mutex> l(s_poolsLock);
  return s_pools.count(p) != 0;
}

// A caller's driver name, read before a list's lock.
bool endName(const char* pcName, char (&ac)[END_NAME_MAX + 8]) {
  return pcName != nullptr && host::textChecked(ac, sizeof ac, pcName) >= 0;
}

// Compares addresses only, so callers may pass any kind of cookie here first and go on to the
// adapters when the answer is null.
LoadedEnd* loadedByCookie(void* cookie) {
  std::lock_guard<std::mutex> l(s_endLock);
  for (auto& e : s_loaded)
    if (e.get() == cookie) return e.get();
  return nullptr;
}

LoadedEnd* loadedByName(const char* name, int unit) {
  char ac[END_NAME_MAX + 8];
  if (!endName(name, ac)) return nullptr;
  // Taken after the name has been copied, so a bad name pointer cannot fail while the list is
  // locked.
  std::lock_guard<std::mutex> l(s_endLock);
  for (auto& e : s_loaded)
    if (std::strcmp(e->name, ac) == 0 && e->unit == unit) return e.get();
  return nullptr;
}

// Finds the record from the driver's side: drivers know their END_OBJ, not the cookie muxDevLoad()
// returned.
LoadedEnd* loadedByEnd(const END_OBJ* pEnd) {
  std::lock_guard<std::mutex> l(s_endLock);
  for (auto& e : s_loaded)
    if (e->pEnd == pEnd) return e.get();
  return nullptr;
}
// The host address servers use, given at start: fei0's first address.
// The firmware may give fei0 another one in its table; host sockets keep
// this one.
uint32_t s_listenAddr = kDefaults[0].ipAddr;
uint32_t s_listenMask = kDefaults[0].netmask;

void initPool(NET_POOL& pool, int count = kPoolTuples) {
  {
    std::lock_guard<std::mutex> l(s_poolsLock);
    // Registered before use, since netTupleGet() refuses a pool that is not in this set.
    s_pools.insert(&pool);
  }
  pool.tuples = std::make_unique<Tuple[]>(count);
  pool.count = count;
  // Filled from the end so that the first tuple lies at the back and goes out first: with 64
  // tuples the list runs from 63 down to 0, and pop_back() takes 0.
  for (int i = count - 1; i >= 0; --i) {
    Tuple& t = pool.tuples[i];
    t.inUse = false;
    pool.free.push_back(&t);
  }
}

// Brings back the hardware address, IP address and mask only; a driver name set by
// netSetEthernetDriver() stays.
void restoreDefaults(Adapter& a, const Defaults& d) {
  std::memcpy(a.mac, d.mac, 6);
  a.ipAddr = d.ipAddr;
  a.netmask = d.netmask;
}

// Builds the adapters on first use, so any entry point may be the first one called, from any
// thread. The mux calls go through here instead of reading s_adapters directly.
Adapter** adapters() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int i = 0; i < kAdapters; ++i) {
      const Defaults& d = kDefaults[i];
      Adapter* a = new Adapter();
      std::snprintf(a->end.devObject.name, END_NAME_MAX, "%s", d.name);
      a->end.devObject.unit = d.unit;
      std::snprintf(a->end.devObject.description, END_DESC_MAX, "%s", d.description);
      a->end.devObject.pDevice = a;
      a->end.pNetPool = &a->pool;
      a->end.mtu = 1500;
      initPool(a->pool);
      restoreDefaults(*a, d);
      s_adapters[i] = a;
    }
  });
  return s_adapters;
}

// Needs an exact match of name and unit; null when there is none. Loaded drivers are not searched
// here.
Adapter* findAdapter(const char* name, int unit) {
  if (!name) return nullptr;
  Adapter** all = adapters();
  for (int i = 0; i < kAdapters; ++i)
    if (std::strcmp(all[i]->end.devObject.name, name) == 0 && all[i]->end.devObject.unit == unit)
      return all[i];
  return nullptr;
}

// "fei0" → fei, 0.
Adapter* findAdapterByIfName(const char* ifName) {
  if (!ifName) return nullptr;
  // Splits at the first digit, so a driver name must hold none. A name without digits, or one that
  // starts with a digit, is refused.
  size_t n = std::strcspn(ifName, "0123456789");
  if (n == 0 || n >= END_NAME_MAX || !ifName[n]) return nullptr;
  char name[END_NAME_MAX];
  std::memcpy(name, ifName, n);
  name[n] = 0;
  char* end = nullptr;
  long unit = std::strtol(ifName + n, &end, 10);
  // The digits must run to the end: "fei0" gives unit 0, while "fei0a" stops at the "a" and is
  // refused.
  if (*end) return nullptr;
  return findAdapter(name, static_cast<int>(unit));
}

// An adapter's device cookie is its own address, as muxTkCookieGet() hands it out. The cookie is
// compared, never followed, so a foreign value just gives null.
Adapter* adapterOfDeviceCookie(void* cookie) {
  Adapter** all = adapters();
  for (int i = 0; i < kAdapters; ++i)
    if (cookie == all[i]) return all[i];
  return nullptr;
}

// The live binding behind a cookie; caller holds s_lock.
Binding* bindingOf(void* cookie) {
  if (!cookie) return nullptr;
  Adapter** all = adapters();
  for (int i = 0; i < kAdapters; ++i)
    for (auto& b : all[i]->bindings)
      if (b.get() == cookie) return b.get();
  return nullptr;
}

// A binding on a loaded driver behind a cookie; caller holds s_lock.
Binding* endBindingOf(void* cookie) {
  if (!cookie) return nullptr;
  for (auto& b : s_endBindings)
    if (b.get() == cookie) return b.get();
  return nullptr;
}

LoadedEnd* loadedByName(const char* name, int unit);

// A loaded driver takes only snarfing protocols: the stack is its typed
// protocol.
void* bindEnd(const char* name, int unit, void* rcvRtn, long type, void* arg, MUX_SHUTDOWN_RTN shutdownRtn,
              MUX_RESTART_RTN restartRtn) {
  LoadedEnd* e = loadedByName(name, unit);
  if (!e || !rcvRtn || type != MUX_PROTO_SNARF) return nullptr;
  END_OBJ* pEnd = e->pEnd;
  std::lock_guard<std::mutex> l(s_lock);
  // The null adapter marks a binding on a loaded driver; such bindings live in s_endBindings,
  // where bindingOf() does not look.
  auto b = std::make_shared<Binding>(Binding{nullptr, type, false, rcvRtn, arg, true, pEnd, shutdownRtn, restartRtn});
  s_endBindings.push_back(b);
  return b.get();
}

// A loaded driver's received frame: the snarfing bindings first, then the
// stack (or freed when nobody takes it).
void endReceive(END_OBJ* pEnd, M_BLK_ID m) {
  if (!m) return;
  // The shared pointers are copied under the lock and the routines run without it, so a routine
  // may unbind itself or others.
  std::vector<std::shared_ptr<Binding>> order;
  END_RCV_RTN stack = nullptr;
  {
    std::lock_guard<std::mutex> l(s_lock);
    for (auto& b : s_endBindings)
      if (b->pEnd == pEnd) order.push_back(b);
    for (auto& s : s_endStacks)
      if (s.first == pEnd) stack = s.second;
  }
  long etherType = 0;
  uint8_t t[2];
  // The type follows the two addresses, high byte first: 08 00 gives 0x0800. The copy works even
  // when the header is spread over several buffers; a frame too short for it keeps type 0.
  if (netMblkOffsetToBufCopy(m, 12, reinterpret_cast<char*>(t), 2, nullptr) == 2) etherType = t[0] << 8 | t[1];
  for (auto& b : order) {
    {
      std::lock_guard<std::mutex> l(s_lock);
      // An earlier routine in this walk may have unbound it.
      if (!b->alive) continue;
    }
    LL_HDR_INFO ll{0, 6, 6, 6, 0, 0, static_cast<int>(etherType), 14};
    // Nonzero means that the routine has taken over the buffer, so it is neither offered further
    // nor freed here.
    if (reinterpret_cast<MUX_RCV_RTN>(b->rcvRtn)(b.get(), etherType, m, &ll, b->arg)) return;
  }
  if (stack)
    stack(pEnd, m);
  else
    netMblkClChainFree(m);
}

// The adapter a cookie (binding or device) speaks to; caller holds s_lock.
Adapter* adapterOfCookie(void* cookie) {
  // Bindings are tried before devices; a cookie that is neither gives null.
  if (Binding* b = bindingOf(cookie)) return b->adapter;
  return adapterOfDeviceCookie(cookie);
}

// Binds a protocol to a built-in adapter and returns the binding's address as cookie. Null for an
// unknown adapter, a null routine or a frame type that is already taken.
void* bind(const char* name, int unit, void* rcvRtn, bool toolkit, long type, void* arg) {
  host::preemptPoint();
  Adapter* a = findAdapter(name, unit);
  if (!a || !rcvRtn) return nullptr;
  std::lock_guard<std::mutex> l(s_lock);
  // Protocols that look at all frames may be bound several times; an ordinary frame type has one
  // owner.
  const bool shared = type == MUX_PROTO_SNARF || type == MUX_PROTO_PROMISC;
  if (!shared) {
    for (auto& b : a->bindings)
      if (b->type == type) return nullptr;  // one protocol per frame type
  }
  auto b = std::make_shared<Binding>(Binding{a, type, toolkit, rcvRtn, arg, true});
  a->bindings.push_back(b);
  return b.get();
}

// Copies a caller's buffer chain (checked) into the bytes of one frame;
// false when it is none or cannot be read. Its length is checked with
// the header in front.
bool gather(M_BLK_ID m, std::vector<uint8_t>& out) {
  size_t guard = 0;
  while (m) {
    M_BLK_HDR h;
    // The chain's header is copied first and only the copy is tested and used, so a change by the
    // caller in between cannot slip past the checks. The count of 256 ends a chain that loops back
    // on itself.
    if (++guard > 256 || !host::copyChecked(&h, &m->mBlkHdr, sizeof h)) return false;
    if (h.mLen < 0 || (h.mLen && !h.mData)) return false;
    const size_t n = static_cast<size_t>(h.mLen);
    // Checked before the vector grows, so a huge length from the caller never leads to a huge
    // allocation.
    if (out.size() + n > kMaxFrame) return false;
    out.resize(out.size() + n);
    if (n && !host::copyChecked(out.data() + out.size() - n, h.mData, n)) return false;
    m = h.mNext;
  }
  return true;
}

// Sends a caller's chain on the adapter behind cookie. On ERROR the caller still owns its buffers
// and may free or resend them; on OK they have been freed here.
int transmit(void* cookie, M_BLK_ID buf, const char* dstMac, unsigned short netType, bool addHeader) {
  host::preemptPoint();
  if (!buf) return ERROR;
  // The caller's buffers and address are read before the lock; the
  // adapter's own address goes in under it.
  uint8_t dst[6] = {};
  std::vector<uint8_t> payload;
  if (addHeader && (!dstMac || !host::copyChecked(dst, dstMac, sizeof dst))) return ERROR;
  if (!gather(buf, payload)) return ERROR;  // the caller keeps its buffers
  std::vector<uint8_t> frame;
  host::MuxWireFn wire = nullptr;
  void* wireArg = nullptr;
  {
  std::lock_guard<std::mutex> l(s_lock);
  Adapter* a = adapterOfCookie(cookie);
  if (!a) return ERROR;
  // Builds destination, own address and type, high byte first: type 0x0806 goes out as 08 06.
  // Without addHeader the payload must already begin with these 14 bytes.
  if (addHeader) {
    frame.assign(dst, dst + 6);
    frame.insert(frame.end(), a->mac, a->mac + 6);
    frame.push_back(netType >> 8);
    frame.push_back(netType & 0xFF);
  }
  frame.insert(frame.end(), payload.begin(), payload.end());
  // The limits hold for the whole frame: with a header added, the payload can have at most 1518 -
  // 14 = 1504 bytes.
  if (frame.size() < kMinFrame || frame.size() > kMaxFrame) return ERROR;
  wire = a->wire;
  wireArg = a->wireArg;
  // The list gets a copy when the wire function still needs the bytes after the lock; otherwise
  // the frame is moved.
  if (wire) {
    a->sent.push_back(frame);
  } else {
    a->sent.push_back(std::move(frame));
  }
  if (a->sent.size() > kSentKept) a->sent.pop_front();
  }
  netMblkClChainFree(buf);  // the driver owns the frame now
  // Called with s_lock released and with a local copy of the frame, so the function may itself
  // send or deliver on an adapter.
  if (wire) wire(frame.data(), frame.size(), wireArg);
  return OK;
}

// A frame's destination as the adapter's card filters it; caller holds
// s_lock.
bool admits(const Adapter& a, const uint8_t* dst) {
  static const uint8_t kBroadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  // Promiscuous mode lets everything through, whatever the address.
  if (a.end.flags & IFF_PROMISC) return true;
  if (std::memcmp(dst, a.mac, 6) == 0 || std::memcmp(dst, kBroadcast, 6) == 0) return true;
  // The lowest bit of the first byte marks a group address: 01 is a group, 02 a single station. A
  // foreign single address is dropped here; groups go on to the multicast list.
  if (!(dst[0] & 1)) return false;
  if (a.end.flags & IFF_ALLMULTI) return true;
  for (int i = 0; i < a.end.multiList.count && i < ETHER_MULTI_MAX; ++i)
    if (std::memcmp(a.end.multiList.entries[i].addr, dst, 6) == 0) return true;
  return false;
}

// Hands a received frame (length checked) to the bindings.
host::MuxRx deliver(Adapter* a, const void* frame, size_t bytes) {
  // The callers limit bytes to 1518, which fits the 1536 bytes of a cluster.
  M_BLK_ID m = netTupleGet(&a->pool, static_cast<int>(bytes), M_DONTWAIT, MT_DATA, 0);
  if (!m) return host::MuxRx::NoBuffer;  // no receive buffer: the frame is lost, as on the wire
  std::memcpy(m->mBlkHdr.mData, frame, bytes);
  m->mBlkHdr.mLen = static_cast<int>(bytes);
  m->mBlkHdr.mFlags |= M_PKTHDR;
  m->mBlkPktHdr.len = static_cast<int>(bytes);
  m->mBlkPktHdr.rcvif = &a->end;
  const uint8_t* f = static_cast<const uint8_t*>(frame);
  // Needs at least 14 bytes, which muxInject() and muxReceive() check before the call.
  const long etherType = f[12] << 8 | f[13];
  // A tagged frame on a port with VLAN attached goes to the binding of its
  // inner type (with the outer type 0x8100).
  const long innerType = etherType == 0x8100 && bytes >= 18 ? f[16] << 8 | f[17] : -1;

  // Snarfing protocols first, then the one of the frame type, then the
  // promiscuous ones; the first that consumes the frame ends the walk.
  // Receive routines run outside the lock: they call into the layer.
  std::vector<std::shared_ptr<Binding>> order;
  {
    std::lock_guard<std::mutex> l(s_lock);
    // Only a port with VLAN attached looks at the inner type: for 81 00 at byte 12 and 08 00 at
    // byte 16 it is 0x0800. Without VLAN the same frame counts as 0x8100.
    const long typed = a->vlan && innerType >= 0 ? innerType : etherType;
    for (auto& b : a->bindings)
      if (b->type == MUX_PROTO_SNARF) order.push_back(b);
    for (auto& b : a->bindings)
      if (b->type == typed) order.push_back(b);
    // Bindings on the outer type 0x8100 come after those on the inner type, so they still see a
    // tagged frame nobody has consumed.
    if (typed != etherType)
      for (auto& b : a->bindings)
        if (b->type == etherType) order.push_back(b);
    for (auto& b : a->bindings)
      if (b->type == MUX_PROTO_PROMISC) order.push_back(b);
  }
  for (auto& b : order) {
    {
      std::lock_guard<std::mutex> l(s_lock);
      // Unbound since the list was copied, perhaps by a routine called earlier in this walk.
      if (!b->alive) continue;
    }
    int consumed;
    if (b->toolkit) {
      // The toolkit form gets the callback id given at the bind as its first argument, the older
      // form gets the binding's cookie; the toolkit flag decides which type the stored pointer is
      // cast back to.
      consumed = reinterpret_cast<MUX_TK_RCV_RTN>(b->rcvRtn)(b->arg, etherType, m, nullptr);
    } else {
      LL_HDR_INFO ll{0, 6, 6, 6, 0, 0, static_cast<int>(etherType), 14};
      consumed = reinterpret_cast<MUX_RCV_RTN>(b->rcvRtn)(b.get(), etherType, m, &ll, b->arg);
    }
    // The routine that consumes the frame now owns the buffer and has to free it.
    if (consumed) return host::MuxRx::Delivered;
  }
  // Nobody wanted the frame, so its buffer goes back to the pool here. The answer is still
  // Delivered: only a lack of buffers counts as a loss.
  netMblkClChainFree(m);
  return host::MuxRx::Delivered;
}

}  // namespace

extern "C" {

// Only builds the adapters ahead of time; calling it again changes nothing.
int muxLibInit(void) {
  adapters();
  return OK;
}

void* muxBind(const char* pName, int unit, MUX_RCV_RTN stackRcvRtn, MUX_SHUTDOWN_RTN stackShutdownRtn,
              MUX_RESTART_RTN stackTxRestartRtn, MUX_ERROR_RTN, long type, const char*, void* pSpare) {
  // Built-in adapters come first, then loaded drivers. The shut-down and restart routines are kept
  // only for a loaded driver, as muxDevUnload() and muxTxRestart() are what call them.
  if (void* c = bind(pName, unit, reinterpret_cast<void*>(stackRcvRtn), false, type, pSpare)) return c;
  return bindEnd(pName, unit, reinterpret_cast<void*>(stackRcvRtn), type, pSpare, stackShutdownRtn,
                 stackTxRestartRtn);
}

void* muxTkBind(const char* pName, int unit, MUX_TK_RCV_RTN stackRcvRtn, MUX_TK_SHUTDOWN_RTN,
                MUX_TK_RESTART_RTN, MUX_TK_ERROR_RTN, long type, const char*, void* netCallbackId, void*,
                void*) {
  // Reaches built-in adapters only; the toolkit flag makes deliver() use the toolkit call form.
  return bind(pName, unit, reinterpret_cast<void*>(stackRcvRtn), true, type, netCallbackId);
}

int muxUnbind(void* pCookie, long type, void* stackRcvRtn) {
  host::preemptPoint();
  std::lock_guard<std::mutex> l(s_lock);
  if (Binding* b = endBindingOf(pCookie)) {
    // Type and routine must be those given at the bind; a mismatch leaves the binding in place.
    if (b->type != type || b->rcvRtn != stackRcvRtn) return ERROR;
    b->alive = false;
    // Drops the list's reference; a walk in progress may hold another one, and the binding is
    // destroyed with the last of them.
    s_endBindings.erase(std::find_if(s_endBindings.begin(), s_endBindings.end(),
                                     [b](const auto& p) { return p.get() == b; }));
    return OK;
  }
  Binding* b = bindingOf(pCookie);
  if (!b || b->type != type || b->rcvRtn != stackRcvRtn) return ERROR;
  b->alive = false;  // a delivery in progress skips it from now on
  auto& list = b->adapter->bindings;
  list.erase(std::find_if(list.begin(), list.end(), [b](const auto& p) { return p.get() == b; }));
  return OK;
}

// A loaded driver answers through its own ioctl routine, with whatever commands it knows. A
// built-in adapter, reached by a binding's or a device's cookie, answers only EIOCGADDR with its
// 6-byte address.
int muxIoctl(void* pCookie, int cmd, char* data) {
  host::preemptPoint();
  if (LoadedEnd* e = loadedByCookie(pCookie))
    return e->pEnd->pFuncTable->ioctl != nullptr ? e->pEnd->pFuncTable->ioctl(e->pEnd, cmd, data) : ERROR;
  uint8_t mac[6];
  {
    std::lock_guard<std::mutex> l(s_lock);
    Adapter* a = adapterOfCookie(pCookie);
    if (!a) return ERROR;
    std::memcpy(mac, a->mac, sizeof mac);
  }
  switch (cmd) {
    case EIOCGADDR:
      // Written after the lock: the caller's buffer.
      if (!data) return ERROR;
      std::memcpy(data, mac, sizeof mac);
      return OK;
    default:
      return ERROR;
  }
}

// Takes three kinds of cookie, tried in this order: a binding on a loaded driver, a loaded driver
// itself, and a binding on or the device of a built-in adapter. For the first two the driver's
// send routine decides what becomes of the buffer.
int muxSend(void* pCookie, M_BLK_ID pNBuff) {
  END_OBJ* pBound = nullptr;
  {
    std::lock_guard<std::mutex> l(s_lock);
    if (Binding* b = endBindingOf(pCookie)) pBound = b->pEnd;
  }
  if (pBound != nullptr) {
    host::preemptPoint();
    // Looked up again because s_lock has been released since and the driver may have been
    // unloaded; the null test catches that.
    LoadedEnd* e = loadedByEnd(pBound);
    if (e == nullptr || e->pEnd->pFuncTable->send == nullptr) return ERROR;
    return e->pEnd->pFuncTable->send(e->pEnd, pNBuff);
  }
  if (LoadedEnd* e = loadedByCookie(pCookie)) {
    host::preemptPoint();
    return e->pEnd->pFuncTable->send != nullptr ? e->pEnd->pFuncTable->send(e->pEnd, pNBuff) : ERROR;
  }
  // No header is added: the caller's chain already holds the complete frame.
  return transmit(pCookie, pNBuff, nullptr, 0, false);
}

int muxTkSend(void* pCookie, M_BLK_ID pNBuff, const char* dstMacAddr, unsigned short netType, void*) {
  // The chain holds only the payload; the header is built from dstMacAddr, the adapter's own
  // address and netType.
  return transmit(pCookie, pNBuff, dstMacAddr, netType, true);
}

namespace {

// A group address change on a binding's adapter.
STATUS multicastChange(void* pCookie, const char* pAddress, bool add) {
  host::preemptPoint();
  uint8_t addr[6];
  // The address is copied and checked before the lock is taken. Its lowest bit in the first byte
  // must be set, or it is no group address.
  if (!pAddress || !host::copyChecked(addr, pAddress, sizeof addr) || !(addr[0] & 1)) return ERROR;
  std::lock_guard<std::mutex> l(s_lock);
  Binding* b = bindingOf(pCookie);
  if (!b) return ERROR;
  ETHER_MULTI_LIST& list = b->adapter->end.multiList;
  const char* p = reinterpret_cast<const char*>(addr);
  const int r = add ? etherMultiAdd(&list, p) : etherMultiDel(&list, p);
  // Keeps the driver object's own count in step with the list.
  b->adapter->end.nMulti = list.count;
  // ENETRESET only says that the list itself has changed, not just a reference count, so it is a
  // success for the caller.
  return r == ERROR ? ERROR : OK;
}

}  // namespace

STATUS muxMCastAddrAdd(void* pCookie, char* pAddress) { return multicastChange(pCookie, pAddress, true); }
STATUS muxMCastAddrDel(void* pCookie, char* pAddress) { return multicastChange(pCookie, pAddress, false); }

int muxMCastAddrGet(void* pCookie, MULTI_TABLE* pTable) {
  host::preemptPoint();
  MULTI_TABLE t;
  // The table's record is read through a checked copy; len is the room in bytes, not a number of
  // addresses.
  if (!pTable || !host::copyChecked(&t, pTable, sizeof t) || !t.pTable || t.len < 0) return ERROR;
  std::vector<uint8_t> bytes;
  {
    std::lock_guard<std::mutex> l(s_lock);
    Binding* b = bindingOf(pCookie);
    if (!b) return ERROR;
    const ETHER_MULTI_LIST& list = b->adapter->end.multiList;
    // Whole addresses only: a room of 20 bytes takes three, that is 18 bytes, and leaves the rest
    // out without an error.
    for (int i = 0; i < list.count && static_cast<int>(bytes.size()) + 6 <= t.len; ++i)
      bytes.insert(bytes.end(), list.entries[i].addr, list.entries[i].addr + 6);
  }
  // The caller's table is written after the lock.
  std::memcpy(t.pTable, bytes.data(), bytes.size());
  // len now holds the bytes written, so the caller must set it again before the next call.
  pTable->len = static_cast<int>(bytes.size());
  return OK;
}

END_OBJ* endFindByName(const char* pName, int unit) {
  host::preemptPoint();
  char ac[END_NAME_MAX + 8];
  if (!endName(pName, ac)) return nullptr;
  // A built-in adapter wins; muxDevLoad() refuses a driver whose name and unit one already has.
  Adapter* a = findAdapter(ac, unit);
  if (a) return &a->end;
  LoadedEnd* e = loadedByName(ac, unit);
  return e ? e->pEnd : nullptr;
}

int muxEndListGet(END_OBJ** pList, int maxEntries) {
  host::preemptPoint();
  if (!pList || maxEntries <= 0) return 0;
  Adapter** all = adapters();
  // Built-in adapters fill the list first and loaded drivers take what room is left. The result is
  // the number of entries written.
  int n = std::min(maxEntries, kAdapters);
  for (int i = 0; i < n; ++i) pList[i] = &all[i]->end;
  std::vector<END_OBJ*> loaded;
  {
    std::lock_guard<std::mutex> l(s_endLock);
    for (size_t i = 0; i < s_loaded.size() && n + static_cast<int>(loaded.size()) < maxEntries; ++i)
      loaded.push_back(s_loaded[i]->pEnd);
  }
  // The caller's list is written after the lock.
  for (END_OBJ* p : loaded) pList[n++] = p;
  return n;
}

// Asks by name alone, whatever the unit: 0 when a built-in or loaded driver has the name, ERROR
// otherwise.
int muxTkDrvCheck(const char* pDevName) {
  host::preemptPoint();
  char ac[END_NAME_MAX + 8];
  if (!endName(pDevName, ac)) return ERROR;
  Adapter** all = adapters();
  for (int i = 0; i < kAdapters; ++i)
    if (std::strcmp(all[i]->end.devObject.name, ac) == 0) return 0;
  std::lock_guard<std::mutex> l(s_endLock);
  for (auto& e : s_loaded)
    if (std::strcmp(e->name, ac) == 0) return 0;
  return ERROR;
}

// The cookie names the device, not a binding; muxSend() and muxIoctl() take it as well.
void* muxTkCookieGet(const char* pName, int unit) {
  host::preemptPoint();
  char ac[END_NAME_MAX + 8];
  if (!endName(pName, ac)) return nullptr;
  if (Adapter* a = findAdapter(ac, unit)) return a;
  return loadedByName(ac, unit);
}

M_BLK_ID netTupleGet(NET_POOL_ID pNetPool, int bufSize, int, unsigned char type, int) {
  host::preemptPoint();
  if (!pNetPool || bufSize < 0 || bufSize > kClusterBytes) return nullptr;
  // Held while taking: a pool released meanwhile is not touched.
  std::lock_guard<std::mutex> live(s_poolsLock);
  // Tests the address only, so an id whose pool has been deleted is refused without touching its
  // memory.
  if (s_pools.count(pNetPool) == 0) return nullptr;
  // The pool's lock is taken inside s_poolsLock; keep to this order, since the reverse elsewhere
  // could deadlock.
  std::lock_guard<std::mutex> l(pNetPool->lock);
  // clSize can be smaller than the storage behind it, so a request is held to the size the pool
  // was made with.
  if (pNetPool->free.empty() || bufSize > pNetPool->clSize) return nullptr;
  Tuple* t = pNetPool->free.back();
  pNetPool->free.pop_back();
  t->inUse = true;
  t->clBlk = CL_BLK{t->cluster, static_cast<unsigned>(pNetPool->clSize), pNetPool};
  // Clears what the last owner left, above all the chain link and the length.
  t->mblk = M_BLK{};
  t->mblk.mBlkHdr.mData = t->cluster;
  t->mblk.mBlkHdr.mType = type;
  t->mblk.mBlkHdr.mFlags = M_EXT;
  t->mblk.pClBlk = &t->clBlk;
  return &t->mblk;
}

// Frees one block and returns the next in its chain. The link is read first, as the block may be
// handed out again at once; a refused block returns it too, so a chain walk can go on.
M_BLK_ID netMblkClFree(M_BLK_ID pMblk) {
  if (!pMblk) return nullptr;
  M_BLK_ID next = pMblk->mBlkHdr.mNext;
  // M_BLK is the first member of its tuple.
  Tuple* t = reinterpret_cast<Tuple*>(pMblk);
  NET_POOL* pool = pMblk->pClBlk ? pMblk->pClBlk->pNetPool : nullptr;
  const uintptr_t at = reinterpret_cast<uintptr_t>(t);
  // The block must use its own tuple's descriptor and lie within the pool's array; anything else
  // would put a foreign pointer into the free list.
  if (!pool || pMblk->pClBlk != &t->clBlk || at < reinterpret_cast<uintptr_t>(&pool->tuples[0]) ||
      at >= reinterpret_cast<uintptr_t>(&pool->tuples[0] + pool->count)) {
    std::fprintf(stderr, "netMblkClFree: %p is no buffer of a pool\n", static_cast<void*>(pMblk));
    return next;
  }
  std::lock_guard<std::mutex> l(pool->lock);
  if (!t->inUse) {
    // Freed twice: taking it again would hand one buffer to two owners.
    std::fprintf(stderr, "netMblkClFree: %p freed twice\n", static_cast<void*>(pMblk));
    return next;
  }
  t->inUse = false;
  pool->free.push_back(t);
  return next;
}

void netMblkClChainFree(M_BLK_ID pMblk) {
  // Stops after 256 blocks, the same bound gather() uses, so a chain linked in a circle ends.
  size_t guard = 0;
  while (pMblk && ++guard <= 256) pMblk = netMblkClFree(pMblk);
}


// ---- END drivers -------------------------------------------------------------

void* muxDevLoad(int unit, END_LOAD_FUNC endLoad, char* initString, BOOL, void* pBSP) {
  host::preemptPoint();
  if (endLoad == nullptr) return nullptr;
  char name[END_NAME_MAX + 8] = {};
  // First pass: the driver names itself.
  if (endLoad(name, pBSP) != nullptr || name[0] == 0) return nullptr;
  name[END_NAME_MAX - 1] = 0;
  // Name and unit together must be new, because lookups by name return the first match.
  if (loadedByName(name, unit) != nullptr || findAdapter(name, unit) != nullptr) return nullptr;
  char init[256];
  // The second pass gets the unit in front of the caller's string: unit 1 with "abc" becomes
  // "1:abc", and a null string gives "1:". Text beyond 255 characters is cut.
  std::snprintf(init, sizeof init, "%d:%s", unit, initString != nullptr ? initString : "");
  END_OBJ* pEnd = endLoad(init, pBSP);
  if (pEnd == nullptr || pEnd->pFuncTable == nullptr) return nullptr;
  auto e = std::make_unique<LoadedEnd>();
  e->pEnd = pEnd;
  std::snprintf(e->name, END_NAME_MAX, "%s", name);
  e->unit = unit;
  std::lock_guard<std::mutex> l(s_endLock);
  s_loaded.push_back(std::move(e));
  // The cookie is the record's own address. It stays valid when the vector grows, since the vector
  // moves only the owning pointers.
  return s_loaded.back().get();
}

// Works on a cookie from muxDevLoad() alone; any other value, or a driver without a start routine,
// gives ERROR.
STATUS muxDevStart(void* pCookie) {
  LoadedEnd* e = loadedByCookie(pCookie);
  if (e == nullptr || e->pEnd->pFuncTable->start == nullptr) return ERROR;
  return e->pEnd->pFuncTable->start(e->pEnd) == OK ? OK : ERROR;
}

// Stops the driver but leaves it loaded with its bindings, so muxDevStart() can be called again.
STATUS muxDevStop(void* pCookie) {
  LoadedEnd* e = loadedByCookie(pCookie);
  if (e == nullptr || e->pEnd->pFuncTable->stop == nullptr) return ERROR;
  return e->pEnd->pFuncTable->stop(e->pEnd) == OK ? OK : ERROR;
}

// Takes a driver down in a fixed order: tell its protocols, let it unload itself, detach the IP
// stack, drop remaining bindings, then delete the record. After that its cookie is no longer
// found.
STATUS muxDevUnload(char* pName, int unit) {
  LoadedEnd* e = loadedByName(pName, unit);
  if (e == nullptr || e->pEnd->pFuncTable->unload == nullptr) return ERROR;
  // The protocols bound to the driver are told first; their shut-down
  // routines unbind them.
  std::vector<std::shared_ptr<Binding>> bound;
  {
    std::lock_guard<std::mutex> l(s_lock);
    for (auto& b : s_endBindings)
      if (b->pEnd == e->pEnd) bound.push_back(b);
  }
  for (auto& b : bound) {
    bool alive;
    {
      std::lock_guard<std::mutex> l(s_lock);
      // Read again for each binding, because a shut-down routine may have unbound others. The
      // routine itself is called without s_lock, which muxUnbind() takes.
      alive = b->alive;
    }
    if (alive && b->shutdownRtn != nullptr) b->shutdownRtn(b.get(), b->arg);
  }
  const int r = e->pEnd->pFuncTable->unload(e->pEnd);
  // EALREADY counts as unloaded; with any other error the driver stays in the list.
  if (r != OK && r != EALREADY) return ERROR;
  host::ipIfDetachEnd(e->pEnd);
  e->pEnd->receiveRtn = nullptr;
  {
    std::lock_guard<std::mutex> l(s_lock);
    // Protocols that did not unbind themselves lose their binding here; the flag stops walks that
    // hold a copy.
    for (auto& b : s_endBindings)
      if (b->pEnd == e->pEnd) b->alive = false;
    std::erase_if(s_endBindings, [e](const auto& b) { return b->pEnd == e->pEnd; });
    std::erase_if(s_endStacks, [e](const auto& s) { return s.first == e->pEnd; });
  }
  std::lock_guard<std::mutex> l(s_endLock);
  // Destroys the record, so e must not be used after this line.
  s_loaded.erase(std::find_if(s_loaded.begin(), s_loaded.end(), [e](const auto& p) { return p.get() == e; }));
  return OK;
}

// Called by a driver that can send again. It counts the event and then calls the restart routines
// with no lock held, so that they can send at once. An unknown driver is ignored.
void muxTxRestart(void* pEnd) {
  if (LoadedEnd* e = loadedByEnd(static_cast<END_OBJ*>(pEnd))) {
    {
      std::lock_guard<std::mutex> l(s_endLock);
      e->txRestarts++;
    }
    // The protocols bound to the driver may send again.
    std::vector<std::shared_ptr<Binding>> bound;
    {
      std::lock_guard<std::mutex> l(s_lock);
      for (auto& b : s_endBindings)
        if (b->pEnd == e->pEnd && b->alive && b->restartRtn != nullptr) bound.push_back(b);
    }
    for (auto& b : bound) b->restartRtn(e->pEnd, b->arg);
  }
}

// Only records the state for muxLinkState(); no protocol is called.
void muxLinkUpNotify(END_OBJ* pEnd) {
  if (LoadedEnd* e = loadedByEnd(pEnd)) {
    std::lock_guard<std::mutex> l(s_endLock);
    e->link = 1;
  }
}

void muxLinkDownNotify(END_OBJ* pEnd) {
  if (LoadedEnd* e = loadedByEnd(pEnd)) {
    std::lock_guard<std::mutex> l(s_endLock);
    e->link = 0;
  }
}

// Answers the statistics commands for a driver. Errors come back as EINVAL, not ERROR, so callers
// must compare with 0.
int endM2Ioctl(END_OBJ* pEnd, unsigned cmd, char* data) {
  if (pEnd == nullptr || data == nullptr) return EINVAL;
  switch (cmd) {
    case EIOCGMIB2:
      std::memcpy(data, &pEnd->mib2Tbl, sizeof pEnd->mib2Tbl);
      return 0;
    case EIOCGMIB2233:
      // The other command copies a table; this one hands out the pointer to the driver's own, and
      // a driver without one fails.
      if (pEnd->pMib2Tbl == nullptr) return EINVAL;
      *reinterpret_cast<M2_ID**>(data) = pEnd->pMib2Tbl;
      return 0;
    default:
      return EINVAL;
  }
}

STATUS endObjInit(END_OBJ* pEnd, DEV_OBJ* pDev, const char* pBaseName, int unit, const NET_FUNCS* pFuncTable,
                  const char* pDescription) {
  if (pEnd == nullptr || pBaseName == nullptr || pFuncTable == nullptr) return ERROR;
  std::snprintf(pEnd->devObject.name, END_NAME_MAX, "%s", pBaseName);
  pEnd->devObject.unit = unit;
  std::snprintf(pEnd->devObject.description, END_DESC_MAX, "%s", pDescription != nullptr ? pDescription : "");
  pEnd->devObject.pDevice = pDev != nullptr ? pDev->pDevice : nullptr;
  pEnd->pFuncTable = pFuncTable;
  // Made only when there is none, so a second call keeps the semaphore. The caller's object must
  // therefore start out with txSem null or a real semaphore.
  if (pEnd->txSem == nullptr) pEnd->txSem = semMCreate(SEM_Q_PRIORITY | SEM_DELETE_SAFE | SEM_INVERSION_SAFE);
  return pEnd->txSem != nullptr ? OK : ERROR;
}

// Fills the interface record and replaces the driver's flags as a whole. A null address leaves the
// stored bytes as they are but still sets their length; more than 64 bytes are refused.
STATUS endM2Init(END_OBJ* pEnd, long ifType, const uint8_t* pPhyAddr, int addrLen, int ifFlags,
                 unsigned long ifSpeed) {
  if (pEnd == nullptr || addrLen < 0 || addrLen > 64) return ERROR;
  pEnd->mib2Tbl.ifType = static_cast<int>(ifType);
  if (pPhyAddr != nullptr) std::memcpy(pEnd->mib2Tbl.ifPhysAddress.phyAddress, pPhyAddr, addrLen);
  pEnd->mib2Tbl.ifPhysAddress.addrLength = static_cast<unsigned>(addrLen);
  pEnd->mib2Tbl.ifSpeed = ifSpeed;
  pEnd->flags = ifFlags;
  return OK;
}

// endM2Init() allocates nothing, so there is nothing to give back.
STATUS endM2Free(END_OBJ* pEnd) { return pEnd != nullptr ? OK : ERROR; }

// Makes a pool of tupleCnt buffers, 1 to 4096, each with a full-size cluster. *ppPool is written
// only on success, and endPoolDestroy() gives the pool back.
STATUS endPoolCreate(int tupleCnt, NET_POOL_ID* ppPool) {
  if (ppPool == nullptr || tupleCnt <= 0 || tupleCnt > 4096) return ERROR;
  auto* pool = new (std::nothrow) NET_POOL();
  if (pool == nullptr) return ERROR;
  initPool(*pool, tupleCnt);
  *ppPool = pool;
  return OK;
}

STATUS endPoolJumboCreate(int tupleCnt, NET_POOL_ID* ppPool) { return endPoolCreate(tupleCnt, ppPool); }

// Points at itself: a unique value that netPoolCreate() compares with and does not read through.
const POOL_FUNC* _pLinkPoolFuncTbl = reinterpret_cast<const POOL_FUNC*>(&_pLinkPoolFuncTbl);

// Makes a pool from a caller's description. The records are copied with a check and tested as
// copies; bad input gives null with EINVAL, lack of memory ENOMEM.
NET_POOL_ID netPoolCreate(const NETPOOL_CONFIG* pConfig, const POOL_FUNC* pFuncTbl) {
  NETPOOL_CONFIG c;
  if (pConfig == nullptr || pFuncTbl != _pLinkPoolFuncTbl || !host::copyChecked(&c, pConfig, sizeof c)) {
    errno = EINVAL;
    return nullptr;
  }
  M_CL_CONFIG m;
  if (c.pmBlkConfig == nullptr || !host::copyChecked(&m, c.pmBlkConfig, sizeof m) || c.clDescTblNumEnt < 0 ||
      c.clDescTblNumEnt > 1 || m.mBlkNum < 1 || m.mBlkNum > 4096) {
    errno = EINVAL;
    return nullptr;
  }
  // One cluster class, or none (buffers of no bytes).
  CL_DESC d{0, m.mBlkNum};
  if (c.clDescTblNumEnt == 1 && (c.pClDescTbl == nullptr || !host::copyChecked(&d, c.pClDescTbl, sizeof d))) {
    errno = EINVAL;
    return nullptr;
  }
  if (d.clSize < 0 || d.clSize > kClusterBytes || d.clNum < 1) {
    errno = EINVAL;
    return nullptr;
  }
  char name[64] = {};
  if (c.pName != nullptr && host::textChecked(name, sizeof name, c.pName) < 0) {
    errno = EINVAL;
    return nullptr;
  }
  auto* pool = new (std::nothrow) NET_POOL();
  if (pool == nullptr) {
    errno = ENOMEM;
    return nullptr;
  }
  // Storage is always the full cluster; this lower limit is what netTupleGet() enforces.
  pool->clSize = d.clSize;
  pool->name = name;
  // A buffer needs both a block and a cluster, so the smaller number counts: 32 blocks with 16
  // clusters give 16 buffers.
  initPool(*pool, std::min(m.mBlkNum, d.clNum));
  return pool;
}

// Adds errno to endPoolDestroy(): EINVAL for an unknown id, EBUSY while buffers are out, after
// which the caller can free them and try again.
STATUS netPoolRelease(NET_POOL_ID pNetPool, int) {
  if (pNetPool == nullptr || !poolLive(pNetPool)) {
    errno = EINVAL;
    return ERROR;
  }
  {
    std::lock_guard<std::mutex> l(pNetPool->lock);
    if (static_cast<int>(pNetPool->free.size()) != pNetPool->count) {
      errno = EBUSY;  // a buffer still out would point into freed memory
      return ERROR;
    }
  }
  return endPoolDestroy(pNetPool);
}

STATUS endPoolDestroy(NET_POOL_ID pPool) {
  if (pPool == nullptr || !poolLive(pPool)) return ERROR;
  {
    std::lock_guard<std::mutex> l(pPool->lock);
    // Buffers still out would point into freed memory.
    if (static_cast<int>(pPool->free.size()) != pPool->count) return ERROR;
  }
  {
    std::lock_guard<std::mutex> l(s_poolsLock);
    // The id leaves the set before the memory goes, so later calls with it are refused by
    // poolLive() or netTupleGet().
    s_pools.erase(pPool);
  }
  delete pPool;
  return OK;
}

// The buffers not handed out, or -1 when the id is no pool.
int endPoolFreeCount(NET_POOL_ID pPool) {
  if (pPool == nullptr || !poolLive(pPool)) return -1;
  std::lock_guard<std::mutex> l(pPool->lock);
  return static_cast<int>(pPool->free.size());
}

M_BLK_ID endEtherAddressForm(M_BLK_ID pMblk, M_BLK_ID, M_BLK_ID, bool) { return pMblk; }

int endEtherPacketDataGet(M_BLK_ID pMblk, LL_HDR_INFO* pInfo) {
  // The first block alone must hold the 14 header bytes, since the type is read straight from its
  // data.
  if (pMblk == nullptr || pInfo == nullptr || pMblk->mBlkHdr.mLen < 14) return ERROR;
  const auto* p = reinterpret_cast<const uint8_t*>(pMblk->mBlkHdr.mData);
  *pInfo = LL_HDR_INFO{0, 6, 6, 6, 12, 2, p[12] << 8 | p[13], 14};
  return OK;
}

int endEtherPacketAddrGet(M_BLK_ID pMblk, M_BLK_ID, M_BLK_ID, M_BLK_ID, M_BLK_ID) {
  return pMblk != nullptr ? OK : ERROR;
}

int netMblkChainLength(M_BLK_ID pMblk) {
  long n = 0;
  size_t guard = 0;
  // Negative lengths count as 0, and the sum is cut to the largest int.
  for (; pMblk != nullptr && ++guard <= 256; pMblk = pMblk->mBlkHdr.mNext) n += std::max(0, pMblk->mBlkHdr.mLen);
  return static_cast<int>(std::min<long>(n, 0x7FFFFFFF));
}

// Copies len bytes from position offset of the chain. With blocks of 10 and 20 bytes, offset 12
// skips the first block and leaves 2, so the copy starts at byte 2 of the second. Returns the
// bytes copied, fewer than len when the chain ends early.
int netMblkOffsetToBufCopy(M_BLK_ID pMblk, int offset, char* pBuf, int len, FUNCPTR) {
  if (pBuf == nullptr || offset < 0 || len <= 0) return 0;
  int n = 0;
  size_t guard = 0;
  for (; pMblk != nullptr && n < len && ++guard <= 256; pMblk = pMblk->mBlkHdr.mNext) {
    const int have = pMblk->mBlkHdr.mLen;
    if (have <= 0 || pMblk->mBlkHdr.mData == nullptr) continue;
    if (offset >= have) {
      offset -= have;
      continue;
    }
    const int take = std::min(have - offset, len - n);
    std::memcpy(pBuf + n, pMblk->mBlkHdr.mData + offset, take);
    n += take;
    // Only the first block copied from starts in its middle; later ones are read from their
    // beginning.
    offset = 0;
  }
  return n;
}

// Understands one command, such as "vlandev fei0 attach"; anything else gives -1. From then on
// deliver() sorts the port's tagged frames by their inner type.
int l2config(const char* pcArgs) {
  host::preemptPoint();
  char buf[128];
  if (pcArgs == nullptr || host::textChecked(buf, sizeof buf, pcArgs) < 0) return -1;
  const char* tok[4] = {};
  int n = 0;
  for (char* save = nullptr; n < 4; ++n) {
    tok[n] = strtok_r(n == 0 ? buf : nullptr, " \t", &save);
    if (tok[n] == nullptr) break;
  }
  // The loop stops at a fourth word with n at 4, so surplus words are refused just like missing
  // ones.
  if (n != 3 || std::strcmp(tok[0], "vlandev") != 0 || std::strcmp(tok[2], "attach") != 0) return -1;
  Adapter* a = findAdapterByIfName(tok[1]);
  if (a == nullptr || std::all_of(a->mac, a->mac + 6, [](uint8_t b) { return b == 0; })) return -1;  // no Ethernet port
  std::lock_guard<std::mutex> l(s_lock);
  a->vlan = true;
  return 0;
}

int muxShow(void) {
  host::preemptPoint();
  Adapter** all = adapters();
  // The whole text is collected under the lock, so the listing shows one consistent state.
  std::string out;
  {
    std::lock_guard<std::mutex> l(s_lock);
    char line[160];
    for (int i = 0; i < kAdapters; ++i) {
      const Adapter& a = *all[i];
      std::snprintf(line, sizeof line, "%s%d %02x:%02x:%02x:%02x:%02x:%02x flags 0x%x%s\n", a.end.devObject.name,
                    a.end.devObject.unit, a.mac[0], a.mac[1], a.mac[2], a.mac[3], a.mac[4], a.mac[5], a.end.flags,
                    a.vlan ? ", VLAN attached" : "");
      out += line;
      for (const auto& b : a.bindings) {
        std::snprintf(line, sizeof line, "  bound type 0x%lx%s\n", b->type, b->toolkit ? " (toolkit)" : "");
        out += line;
      }
      for (int k = 0; k < a.end.multiList.count && k < ETHER_MULTI_MAX; ++k) {
        const uint8_t* m = a.end.multiList.entries[k].addr;
        std::snprintf(line, sizeof line, "  group %02x:%02x:%02x:%02x:%02x:%02x (%d)\n", m[0], m[1], m[2], m[3], m[4],
                      m[5], a.end.multiList.entries[k].refcount);
        out += line;
      }
    }
  }
  // Printed after the lock: the console may wait.
  std::fputs(out.c_str(), stdout);
  std::fflush(stdout);
  return 0;
}

// Copies the whole chain without a limit: pBuf must have room for netMblkChainLength() bytes.
// Blocks without data are skipped.
int netMblkToBufCopy(M_BLK_ID pMblk, char* pBuf, FUNCPTR) {
  if (pBuf == nullptr) return 0;
  int n = 0;
  size_t guard = 0;
  for (; pMblk != nullptr && ++guard <= 256; pMblk = pMblk->mBlkHdr.mNext) {
    if (pMblk->mBlkHdr.mLen <= 0 || pMblk->mBlkHdr.mData == nullptr) continue;
    std::memcpy(pBuf + n, pMblk->mBlkHdr.mData, pMblk->mBlkHdr.mLen);
    n += pMblk->mBlkHdr.mLen;
  }
  return n;
}

int netMblkFromBufCopy(M_BLK_ID pMblk, const char* pBuf, int offset, int len, int, FUNCPTR) {
  if (pMblk == nullptr || pBuf == nullptr || pMblk->pClBlk == nullptr || offset < 0 || len < 0) return 0;
  // The room is counted from the cluster's start: for 1536 bytes and offset 1500 it is 36, so 100
  // bytes are cut to 36. Only this block is written and its mLen stays as it was, so the caller
  // sets it.
  const int room = static_cast<int>(pMblk->pClBlk->clSize) - offset;
  const int n = std::max(0, std::min(len, room));
  std::memcpy(pMblk->mBlkHdr.mData + offset, pBuf, n);
  return n;
}

// Returns ENETRESET when the address is new, OK when it was there and only its count went up, and
// ERROR when the list is full. The caller can tell from this whether a receive filter has to
// change.
int etherMultiAdd(ETHER_MULTI_LIST* pList, const char* pAddress) {
  if (pList == nullptr || pAddress == nullptr) return ERROR;
  for (int i = 0; i < pList->count; ++i) {
    if (std::memcmp(pList->entries[i].addr, pAddress, 6) == 0) {
      pList->entries[i].refcount++;
      return OK;
    }
  }
  if (pList->count >= ETHER_MULTI_MAX) return ERROR;
  ETHER_MULTI& m = pList->entries[pList->count++];
  std::memcpy(m.addr, pAddress, 6);
  m.refcount = 1;
  return ENETRESET;
}

int etherMultiDel(ETHER_MULTI_LIST* pList, const char* pAddress) {
  if (pList == nullptr || pAddress == nullptr) return ERROR;
  for (int i = 0; i < pList->count; ++i) {
    if (std::memcmp(pList->entries[i].addr, pAddress, 6) != 0) continue;
    // Other users of the group remain, so the entry stays.
    if (--pList->entries[i].refcount > 0) return OK;
    // The last entry fills the gap, so the list stays dense but does not keep its order.
    pList->entries[i] = pList->entries[--pList->count];
    return ENETRESET;
  }
  return ERROR;
}

int etherMultiGet(ETHER_MULTI_LIST* pList, MULTI_TABLE* pTable) {
  if (pList == nullptr || pTable == nullptr || pTable->pTable == nullptr || pTable->len < 0) return ERROR;
  int n = 0;
  // Takes whole addresses only; len gives the room in bytes and returns the bytes used.
  for (int i = 0; i < pList->count && n + 6 <= pTable->len; ++i, n += 6)
    std::memcpy(pTable->pTable + n, pList->entries[i].addr, 6);
  pTable->len = n;
  return OK;
}

}  // extern "C"

namespace host {

// Returns copies taken under one lock, so the caller can keep them while the adapters change.
std::vector<NetIf> netIfList() {
  std::vector<NetIf> out;
  Adapter** all = adapters();
  std::lock_guard<std::mutex> l(s_lock);
  for (int i = 0; i < kAdapters; ++i) {
    NetIf n{};
    std::memcpy(n.name, all[i]->end.devObject.name, END_NAME_MAX);
    n.unit = all[i]->end.devObject.unit;
    std::memcpy(n.description, all[i]->end.devObject.description, END_DESC_MAX);
    std::memcpy(n.mac, all[i]->mac, 6);
    n.ipAddr = all[i]->ipAddr;
    n.netmask = all[i]->netmask;
    out.push_back(n);
  }
  return out;
}

bool netIfSetAddress(const char* ifName, const char* addr, const char* mask) {
  Adapter* a = findAdapterByIfName(ifName);
  in_addr ip, m;
  // Both texts must parse before anything is set, so a bad mask does not leave a new address
  // behind.
  if (!a || !addr || !mask || inet_pton(AF_INET, addr, &ip) != 1 || inet_pton(AF_INET, mask, &m) != 1)
    return false;
  std::lock_guard<std::mutex> l(s_lock);
  a->ipAddr = ntohl(ip.s_addr);
  a->netmask = ntohl(m.s_addr);
  // The first adapter is known by its place, as its name can be changed. Its address is also the
  // one servers listen on.
  if (a == adapters()[0]) {
    s_listenAddr = a->ipAddr;
    s_listenMask = a->netmask;
  }
  return true;
}

bool netSetEthernetDriver(const char* name, const char* description) {
  // Digits are refused because findAdapterByIfName() takes the first digit as the start of the
  // unit.
  if (!name || !*name || std::strlen(name) >= END_NAME_MAX || std::strcspn(name, "0123456789") != std::strlen(name) ||
      !description)
    return false;
  Adapter** all = adapters();
  std::lock_guard<std::mutex> l(s_lock);
  // The Ethernet ports are the adapters with a hardware address.
  for (int i = 0; i < kAdapters; ++i) {
    // Goes by the built-in table, so a hardware address set later does not change which adapters
    // are renamed.
    if (kDefaults[i].mac[0] == 0) continue;
    std::snprintf(all[i]->end.devObject.name, END_NAME_MAX, "%s", name);
    std::snprintf(all[i]->end.devObject.description, END_DESC_MAX, "%s", description);
  }
  return true;
}

std::string netEthernetIfName() {
  Adapter** all = adapters();
  std::lock_guard<std::mutex> l(s_lock);
  return std::string(all[0]->end.devObject.name) + std::to_string(all[0]->end.devObject.unit);
}

// Sets the address, the mask or both; a null pointer leaves its value alone. The listen address
// does not follow.
bool netIfSetTable(const char* ifName, const uint32_t* pAddr, const uint32_t* pMask) {
  Adapter* a = findAdapterByIfName(ifName);
  if (!a) return false;
  std::lock_guard<std::mutex> l(s_lock);
  if (pAddr) a->ipAddr = *pAddr;
  if (pMask) a->netmask = *pMask;
  return true;
}

bool netIfSetMac(const char* ifName, const uint8_t* mac) {
  Adapter* a = findAdapterByIfName(ifName);
  if (!a || !mac) return false;
  std::lock_guard<std::mutex> l(s_lock);
  std::memcpy(a->mac, mac, 6);
  return true;
}

// Puts the stack behind a loaded driver. The driver gets endReceive() as its receive routine, so
// snarfing protocols see a frame before stackRcv does; a null stackRcv detaches the stack and
// clears the routine.
void muxEndStackAttach(END_OBJ* pEnd, END_RCV_RTN stackRcv) {
  if (pEnd == nullptr) return;
  {
    std::lock_guard<std::mutex> l(s_lock);
    std::erase_if(s_endStacks, [pEnd](const auto& s) { return s.first == pEnd; });
    if (stackRcv != nullptr) s_endStacks.emplace_back(pEnd, stackRcv);
  }
  pEnd->receiveRtn = stackRcv != nullptr ? &endReceive : nullptr;
}

uint32_t netListenAddress() {
  adapters();
  std::lock_guard<std::mutex> l(s_lock);
  return s_listenAddr;
}

uint32_t netListenMask() {
  adapters();
  std::lock_guard<std::mutex> l(s_lock);
  return s_listenMask;
}

// Hands a frame straight to the bindings, past the address filter that muxReceive() applies. False
// also when the pool has no buffer left.
bool muxInject(const char* name, int unit, const void* frame, size_t bytes) {
  Adapter* a = findAdapter(name, unit);
  if (!a || !frame || bytes < kMinFrame || bytes > kMaxFrame) return false;
  return deliver(a, frame, bytes) == MuxRx::Delivered;
}

MuxRx muxReceive(const char* name, int unit, const void* frame, size_t bytes) {
  Adapter* a = findAdapter(name, unit);
  if (!a || !frame || bytes < kMinFrame || bytes > kMaxFrame) return MuxRx::Refused;
  {
    // Held for the filter only: deliver() takes s_lock itself, and the mutex cannot be locked
    // twice by one thread.
    std::lock_guard<std::mutex> l(s_lock);
    if (!admits(*a, static_cast<const uint8_t*>(frame))) return MuxRx::Filtered;
  }
  return deliver(a, frame, bytes);
}

// Connects the function that gets each frame sent on the adapter; null disconnects it. A send
// already past its lock may still call the old one.
bool muxSetWire(const char* name, int unit, MuxWireFn fn, void* arg) {
  Adapter* a = findAdapter(name, unit);
  if (!a) return false;
  std::lock_guard<std::mutex> l(s_lock);
  a->wire = fn;
  a->wireArg = fn ? arg : nullptr;
  return true;
}

std::vector<std::vector<uint8_t>> muxSent(const char* name, int unit) {
  std::vector<std::vector<uint8_t>> out;
  Adapter* a = findAdapter(name, unit);
  if (!a) return out;
  std::lock_guard<std::mutex> l(s_lock);
  // Moves the frames out and empties the list, so each is reported once.
  out.assign(std::make_move_iterator(a->sent.begin()), std::make_move_iterator(a->sent.end()));
  a->sent.clear();
  return out;
}

// Compared before and after a test, this shows a buffer nobody has freed; -1 for an unknown
// adapter.
int muxFreeBuffers(const char* name, int unit) {
  Adapter* a = findAdapter(name, unit);
  if (!a) return -1;
  std::lock_guard<std::mutex> l(a->pool.lock);
  return static_cast<int>(a->pool.free.size());
}

// Brings the built-in adapters back to their start: no bindings, no sent frames, no groups,
// default addresses. Names, flags, wire functions and loaded drivers stay as they are.
void muxReset() {
  Adapter** all = adapters();
  std::lock_guard<std::mutex> l(s_lock);
  for (int i = 0; i < kAdapters; ++i) {
    // Set before the list is cleared, so that a delivery holding copies calls no more of them.
    for (auto& b : all[i]->bindings) b->alive = false;
    all[i]->bindings.clear();
    all[i]->sent.clear();
    all[i]->end.multiList = ETHER_MULTI_LIST{};
    all[i]->vlan = false;
    all[i]->end.nMulti = 0;
    restoreDefaults(*all[i], kDefaults[i]);
  }
  s_listenAddr = kDefaults[0].ipAddr;
  s_listenMask = kDefaults[0].netmask;
}

}  // namespace host

namespace host {

// Counts the driver's muxTxRestart() calls since it was loaded; -1 when it is not loaded.
int muxTxRestartCount(const END_OBJ* pEnd) {
  LoadedEnd* e = loadedByEnd(pEnd);
  if (e == nullptr) return -1;
  std::lock_guard<std::mutex> l(s_endLock);
  return e->txRestarts;
}

// -1 can mean either a driver that is not loaded or one that has not yet reported its link.
int muxLinkState(const END_OBJ* pEnd) {
  LoadedEnd* e = loadedByEnd(pEnd);
  if (e == nullptr) return -1;
  std::lock_guard<std::mutex> l(s_endLock);
  return e->link;
}

}  // namespace host
