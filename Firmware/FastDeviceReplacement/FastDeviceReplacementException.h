#pragma once
// The error of a device replacement: a code and the object it concerns.
// Every step of a replacement throws it by value; whoever catches it
// reports it as diagnosis 331 with the code's short text.

#include <cstdint>
#include <map>
#include <string>

#include "Kel7LogicalAddress.h"

class CL_FastDeviceReplacementException {
 public:
  enum E_FDR_ERROR : uint32_t {
    E_FDR_ERROR_NONE = 0,
    E_FDR_ERROR_TFTP_1 = 1,  // 1 to 9: the TFTP client's error code
    E_FDR_ERROR_TFTP_9 = 9,
    E_FDR_ERROR_NO_CONTROLLER = 10,
    E_FDR_ERROR_NOT_P1 = 11,
    E_FDR_ERROR_NO_FW_FILE = 12,
    E_FDR_ERROR_CONFIG_INFO = 13,
    E_FDR_ERROR_INTERNAL_14 = 14,
    E_FDR_ERROR_NULL_POINTER = 15,
    E_FDR_ERROR_NO_DIAG = 16,
    E_FDR_ERROR_STD_EXCEPTION = 17,
    E_FDR_ERROR_NO_ERROR_CODE = 18,
    E_FDR_ERROR_NO_PING = 19,
    E_FDR_ERROR_FW_DATABASE = 20,
    E_FDR_ERROR_ARP_RESOLVE = 21,
    E_FDR_ERROR_ARP_NULL_POINTER = 22,
    E_FDR_ERROR_BROADCAST_ADDRESS = 23,
    E_FDR_ERROR_NO_SOCKET = 24,
    E_FDR_ERROR_NO_PING_MAC = 25,
    E_FDR_ERROR_RESET = 32,
  };

  static constexpr int32_t kDiagCode = 331;
  // The controller's address while no controller object exists.
  static constexpr S_LogicalAddress kNoControllerAddress = {0x82000000, 1, 0};

  // For the controller.
  explicit CL_FastDeviceReplacementException(E_FDR_ERROR eError);
  // For the object at that address.
  CL_FastDeviceReplacementException(E_FDR_ERROR eError, S_LogicalAddress stLogicalAddress);
  virtual ~CL_FastDeviceReplacementException();

  // Diagnosis 331, type 1, "<text>/<code in hex>" for the own address or
  // the given one; nothing without the diagnosis object.
  void InsertErrorInMsgLogger() const;
  void InsertErrorInMsgLogger(S_LogicalAddress stLogicalAddress) const;

  static void initMap();
  // The report's text of a code: its short text, "/", at least two
  // lower-case hex digits.
  static std::string ErrorText(uint32_t ulError);

  E_FDR_ERROR GetError() const { return m_eError; }
  S_LogicalAddress GetLogicalAddress() const { return m_stLogicalAddress; }

  static std::map<E_FDR_ERROR, std::string> s_mapFastDeviceReplacementError;

 private:
  E_FDR_ERROR m_eError;
  S_LogicalAddress m_stLogicalAddress;
};

// Shell: the error object's debug lines (module 107, submodule 9).
int FastDeviceReplacementExceptionDebugOn(void);
int FastDeviceReplacementExceptionDebugOff(void);
