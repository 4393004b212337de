// The texts of the toolkit's result codes.
#include <cstdio>

#include "cifXErrors.h"
#include "cifXToolkit.h"

namespace {

struct ErrorText {
  int32_t lCode;
  const char* szText;
};

constexpr ErrorText kTexts[] = {
    {CIFX_NO_ERROR, "No error"},
    {CIFX_INVALID_POINTER, "Invalid pointer (NULL) passed to driver"},
    {CIFX_INVALID_BOARD, "No board with the given name or index available"},
    {CIFX_INVALID_CHANNEL, "No channel with the given index available"},
    {CIFX_INVALID_HANDLE, "Invalid handle passed to driver"},
    {CIFX_INVALID_PARAMETER, "Invalid parameter"},
    {CIFX_INVALID_COMMAND, "Invalid command"},
    {CIFX_INVALID_BUFFERSIZE, "Invalid buffer size"},
    {CIFX_FUNCTION_FAILED, "Function failed"},
    {CIFX_FILE_OPEN_FAILED, "File could not be opened"},
    {CIFX_FILE_SIZE_ZERO, "File size is zero"},
    {CIFX_FILE_LOAD_INSUFF_MEM, "File is larger than the card's module memory"},
    {CIFX_FILE_CHECKSUM_ERROR, "File checksum wrong"},
    {CIFX_FILE_READ_ERROR, "Error while reading the file"},
    {CIFX_FILE_TYPE_INVALID, "File is not of the kind its place takes"},
    {CIFX_FILE_NAME_INVALID, "Invalid file name"},
    {CIFX_FUNCTION_NOT_AVAILABLE, "Function is not available"},
    {CIFX_BUFFER_TOO_SHORT, "Given buffer is too short"},
    {CIFX_INVALID_ACCESS_SIZE, "Offset and length lie outside the area"},
    {CIFX_NO_MORE_ENTRIES, "No more entries available"},
    {CIFX_FILE_LENGTH_INVALID, "File length does not match its header"},
    {CIFX_FILE_TRANSFER_FAILED, "File transfer out of sequence"},
    {CIFX_INVALID_IO_AREA, "No I/O area with the given number"},
    {CIFX_DRV_NOT_INITIALIZED, "Driver not initialized"},
    {CIFX_DRV_TOO_MANY_HANDLES, "No more handles available"},
    {CIFX_DRV_TOO_MANY_DEVICES, "No more devices can be added"},
    {CIFX_DRV_NO_OS_TABLE, "No operating-system functions installed"},
    {CIFX_DEV_NOT_READY, "Device not ready"},
    {CIFX_DEV_NOT_RUNNING, "Device not running"},
    {CIFX_DEV_MAILBOX_FULL, "Send mailbox is full"},
    {CIFX_DEV_PUT_TIMEOUT, "Send packet timeout"},
    {CIFX_DEV_GET_TIMEOUT, "Receive packet timeout"},
    {CIFX_DEV_GET_NO_PACKET, "No packet available"},
    {CIFX_DEV_RESET_TIMEOUT, "Reset timeout"},
    {CIFX_DEV_START_TIMEOUT, "Device did not start in time"},
    {CIFX_DEV_MODULE_ALREADY_RUNNING, "Module already exists"},
    {CIFX_DEV_CHANNEL_TAKEN, "Channel runs another module"},
    {CIFX_DEV_EXCHANGE_FAILED, "The card has not finished the last exchange"},
    {CIFX_DEV_EXCHANGE_TIMEOUT, "Process data exchange timeout"},
    {CIFX_DEV_CONFIG_LOCK_TIMEOUT, "Configuration lock timeout"},
    {CIFX_DEV_CONFIG_UNLOCK_TIMEOUT, "Configuration unlock timeout"},
    {CIFX_DEV_HOST_STATE_SET_TIMEOUT, "Host state ready timeout"},
    {CIFX_DEV_HOST_STATE_CLEAR_TIMEOUT, "Host state not-ready timeout"},
    {CIFX_DEV_BUS_STATE_ON_TIMEOUT, "Bus on timeout"},
    {CIFX_DEV_BUS_STATE_OFF_TIMEOUT, "Bus off timeout"},
    {CIFX_DEV_DMA_INSUFF_BUF_COUNT, "Too few DMA buffers for the channel"},
    {CIFX_DEV_DMA_BUFFER_TOO_SMALL, "DMA buffer smaller than the channel's area"},
    {CIFX_DEV_DMA_STATE_TIMEOUT, "DMA state change timeout"},
};

}  // namespace

// A code without a text still gets one line naming it; the result says
// that it is not one of the toolkit's.
int32_t xDriverGetErrorDescription(int32_t lError, char* szBuffer, uint32_t ulBufferLen) {
  if (szBuffer == nullptr) return CIFX_INVALID_POINTER;
  if (ulBufferLen == 0) return CIFX_INVALID_BUFFERSIZE;
  for (const ErrorText& t : kTexts) {
    if (t.lCode == lError) {
      std::snprintf(szBuffer, ulBufferLen, "%s", t.szText);
      return CIFX_NO_ERROR;
    }
  }
  std::snprintf(szBuffer, ulBufferLen, "Unknown error 0x%08X", static_cast<unsigned>(lError));
  return CIFX_FUNCTION_FAILED;
}
