#pragma once
// The network management server: a tool on the Ethernet network finds
// every controller, makes one signal with its status LED and beeper, hands
// it descriptive texts and changes its IP settings. Requests come on one
// UDP port; every accepted request, and every change of the announced
// state, is answered by an announcement of the controller's identity,
// settings and project, sent as a limited broadcast. Both share one
// scrambled datagram of a header and text cells (CL_NetManage).
//
// Remote changes of the settings are a right the card must give
// ([CmpOrim] NetManageEditAllowed 1): the scrambling key protects
// nothing, so without it any host could move the controller off its
// network. Each applied change is logged with its sender.

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "semLib.h"

class CL_NetManageServer {
 public:
  static constexpr int kListenPort = 27127;
  static constexpr int kPublishPort = 27126;
  static constexpr int kCells = 26;
  static constexpr int kInfoTexts = 6;
  static constexpr int kTaskPriority = 254;
  static constexpr int kTaskStack = 10000;
  static constexpr size_t kMaxDatagram = 1500;
  // A signal lasts at most a minute: lamp and beeper must not go on for
  // weeks because a request asked for 2^32 ms.
  static constexpr int32_t kMaxSignalMs = 60000;
  static constexpr uint32_t kCmdPublish = 1000;
  static constexpr uint32_t kCmdSignal = 1001;
  static constexpr uint32_t kCmdEditCommunication = 1002;
  static constexpr uint32_t kCmdN610Info = 1003;

  CL_NetManageServer();
  virtual ~CL_NetManageServer();
  // Init, the task, the first announcement; 0.
  virtual int InitAfterIecProgLoaded();

  // The controller code and the broadcast route; the settings of the card.
  void Init();
  void Update();
  // One announcement in a new buffer (delete[] by the caller).
  uint8_t* ToCharArray();
  uint32_t Size() const { return m_ulDataLength; }
  // The announcement, or one per index of a publish series; -1 when no
  // buffer could be made.
  int Publish();
  int ServerLoop();
  // One unscrambled datagram from the sender; -1 when it is not for this
  // controller, else 0.
  int ParseRequest(uint8_t* pData, size_t n, const sockaddr_in* pFrom = nullptr);
  int ParseRequest_Publish(uint8_t* pBlock, size_t n, uint16_t uwWord);
  int ParseRequest_Signal(uint8_t* pBlock, size_t n, uint16_t uwWord);
  int ParseRequest_EditCommunication(uint8_t* pBlock, size_t n, uint16_t uwWord, const sockaddr_in* pFrom = nullptr);
  int ParseRequest_N610Info(uint8_t* pBlock, size_t n, uint16_t uwWord);

  // The LED's identify blinking is over: announce mode 0.
  void SignalEnded();

  int32_t m_bAcousticSignal;
  int32_t m_lPublishPort;
  int32_t m_lListenPort;
  // [CmpOrim] NetManageEditAllowed: 1 lets EditCommunication act.
  int32_t m_bEditAllowed;
  uint64_t m_ullTimeMs;
  uint32_t m_ulControllerCode;
  std::string m_strIpAddress, m_strSubnetMask, m_strMacAddress, m_strNetbiosName;
  std::string m_astrInfo[kInfoTexts];
  uint32_t m_ulDataLength;
  int32_t m_lSignalMode;
  uint32_t m_ulCycleLoad;
  int32_t m_iTaskId;
  int32_t m_iSocket;

  static int m_bPublishInit;
  static int m_bPublishMore;
  static int32_t m_lPublishMoreIndex;
  static int32_t m_lPublishMoreStartIndex;
  static int32_t m_lPublishMoreStopIndex;
  // How an announcement leaves (bytes already scrambled, the destination
  // port): through the Ethernet interface as a limited broadcast. Tests
  // put a recorder in.
  static int (*s_pfnSend)(const uint8_t* pData, size_t n, int lPort);

 private:
  std::string Cell(int i);
  SEM_ID m_semPublish;
};

extern CL_NetManageServer* g_pNetManageServer;
extern int g_bNetManageIsActive;

extern "C" {
int NetManageServerPublish(void);
int NetManageServerKuckuck(int lValue);
int NetManageServerStartPublishMore(int lFirst, int lLast);
int NetManageServerStopPublishMore(void);
int NetmanageServerDebugLowOn(void);
int NetmanageServerDebugOff(void);
int NetManageServerFunc(CL_NetManageServer* p);
}
