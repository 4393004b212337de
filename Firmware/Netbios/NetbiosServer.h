#pragma once
// The NetBIOS name server (object "NETBIOS", type 0x5A): answers the
// broadcast name queries of PCs on the Ethernet network for the
// controller's configured name. "Enable" switches the server task on and
// off, "Name" sets the name. The task listens on UDP port 137 of the
// controller's address ([CmpOrim] NetbiosPort gives another port).

#include <cstdint>

#include "Kel7ObjMitPar.h"
#include "Netbios.h"
#include "ObjVerwNContr.h"

class CL_Kel7BoolPar;
class CL_Kel7StringPar;

class CL_NetbiosServer : public CL_Kel7ObjMitPar {
 public:
  static constexpr int32_t kLogAdr = 0x5A010000;
  static constexpr int32_t kParAnzahl = 2;
  static constexpr int32_t kErrName = -103;
  static constexpr uint16_t kPortDefault = 137;
  static constexpr int kTaskPriority = 254;
  static constexpr int kTaskStack = 10000;
  static constexpr const char* kTaskName = "NetbiosServer";
  static constexpr const char* kPortKey = "NetbiosPort";

  CL_NetbiosServer(int32_t lLogAdr, CL_ObjVerwIdContr* pContr);
  explicit CL_NetbiosServer(CL_ObjVerwIdContr* pContr = nullptr) : CL_NetbiosServer(kLogAdr, pContr) {}
  ~CL_NetbiosServer() override;
  CL_NetbiosServer(const CL_NetbiosServer&) = delete;
  CL_NetbiosServer& operator=(const CL_NetbiosServer&) = delete;

  // Starts the server when "Enable" is 1; 0.
  int32_t InitAfterSetPar() override;
  void Show() override;

  // Spawns the server task unless one runs.
  void Start();
  // Deletes the task wherever it waits and closes its socket.
  void Stop();
  bool Running() const { return m_tid != 0; }

  // Write methods: a byte (1 starts, anything else stops; then stored),
  // a text (SetName).
  int32_t EnableSet(void* pBuffer);
  int32_t NameSet(void* pBuffer);

  // -103 when CL_Netbios::CheckName refuses the name (the old one kept);
  // else stores its first 15 characters upper-cased and writes them into
  // "Name", returning that write's result.
  int32_t SetName(const char* pcName);
  // A copy of the stored name, into pcOut (16 bytes).
  void GetName(char* pcOut) const;

  // The port the task binds: [CmpOrim] NetbiosPort when it is a number
  // from 1 to 65535, else 137.
  static uint16_t Port();

 private:
  static int ServerLoop(CL_NetbiosServer* pThis);
  // Forgets the task once it has ended by itself.
  void TaskEnded();

  char m_acName[CL_Netbios::kNameBuffer] = {};
  uint8_t m_ucEnable = 1;
  CL_Kel7BoolPar* m_pEnable = nullptr;
  CL_Kel7StringPar* m_pName = nullptr;
  volatile int m_tid = 0;

  static int s_lSocket;
};

extern CL_NetbiosServer* g_pNetbiosServer;

// The type controller: makes the one object when the configuration lists
// the type.
class CL_NetbiosServerContr : public TC_ObjVerwNContr<CL_NetbiosServer> {
 public:
  static constexpr int32_t kLogAdr = 0x5A000000;
  explicit CL_NetbiosServerContr(int32_t lAnzahl);
  int32_t InitAfterSetPar() override;
};

// Shell: Show of the server; SetName on it (-1 without server).
extern "C" int NetbiosShow(void);
extern "C" int NetbiosSetName(const char* pcName);
extern "C" int NetbiosDebugOn(void);
extern "C" int NetbiosDebugOff(void);
