#pragma once
// The card toolkit's result codes: 0 success, 0x800Axxxx the caller's
// arguments and files, 0x800Bxxxx the toolkit itself, 0x800Cxxxx the
// device. A card answers its refusals in these codes too; they pass
// through unchanged. xDriverGetErrorDescription gives each one's text.

#include <cstdint>

constexpr int32_t CIFX_NO_ERROR = 0;

constexpr int32_t CIFX_INVALID_POINTER = static_cast<int32_t>(0x800A0001u);
constexpr int32_t CIFX_INVALID_BOARD = static_cast<int32_t>(0x800A0002u);
constexpr int32_t CIFX_INVALID_CHANNEL = static_cast<int32_t>(0x800A0003u);
constexpr int32_t CIFX_INVALID_HANDLE = static_cast<int32_t>(0x800A0004u);
constexpr int32_t CIFX_INVALID_PARAMETER = static_cast<int32_t>(0x800A0005u);
constexpr int32_t CIFX_INVALID_COMMAND = static_cast<int32_t>(0x800A0006u);
constexpr int32_t CIFX_INVALID_BUFFERSIZE = static_cast<int32_t>(0x800A0007u);
constexpr int32_t CIFX_FUNCTION_FAILED = static_cast<int32_t>(0x800A0009u);
constexpr int32_t CIFX_FILE_OPEN_FAILED = static_cast<int32_t>(0x800A000Au);
constexpr int32_t CIFX_FILE_SIZE_ZERO = static_cast<int32_t>(0x800A000Bu);
constexpr int32_t CIFX_FILE_LOAD_INSUFF_MEM = static_cast<int32_t>(0x800A000Cu);
constexpr int32_t CIFX_FILE_CHECKSUM_ERROR = static_cast<int32_t>(0x800A000Du);
constexpr int32_t CIFX_FILE_READ_ERROR = static_cast<int32_t>(0x800A000Eu);
constexpr int32_t CIFX_FILE_TYPE_INVALID = static_cast<int32_t>(0x800A000Fu);
constexpr int32_t CIFX_FILE_NAME_INVALID = static_cast<int32_t>(0x800A0010u);
constexpr int32_t CIFX_FUNCTION_NOT_AVAILABLE = static_cast<int32_t>(0x800A0011u);
constexpr int32_t CIFX_BUFFER_TOO_SHORT = static_cast<int32_t>(0x800A0012u);
constexpr int32_t CIFX_INVALID_ACCESS_SIZE = static_cast<int32_t>(0x800A0013u);
constexpr int32_t CIFX_NO_MORE_ENTRIES = static_cast<int32_t>(0x800A0014u);
constexpr int32_t CIFX_FILE_LENGTH_INVALID = static_cast<int32_t>(0x800A0015u);
constexpr int32_t CIFX_FILE_TRANSFER_FAILED = static_cast<int32_t>(0x800A0016u);
constexpr int32_t CIFX_INVALID_IO_AREA = static_cast<int32_t>(0x800A0017u);

constexpr int32_t CIFX_DRV_NOT_INITIALIZED = static_cast<int32_t>(0x800B0001u);
constexpr int32_t CIFX_DRV_TOO_MANY_HANDLES = static_cast<int32_t>(0x800B0002u);
constexpr int32_t CIFX_DRV_TOO_MANY_DEVICES = static_cast<int32_t>(0x800B0003u);
constexpr int32_t CIFX_DRV_NO_OS_TABLE = static_cast<int32_t>(0x800B0004u);

constexpr int32_t CIFX_DEV_NOT_READY = static_cast<int32_t>(0x800C0011u);
constexpr int32_t CIFX_DEV_NOT_RUNNING = static_cast<int32_t>(0x800C0012u);
constexpr int32_t CIFX_DEV_MAILBOX_FULL = static_cast<int32_t>(0x800C0016u);
constexpr int32_t CIFX_DEV_PUT_TIMEOUT = static_cast<int32_t>(0x800C0017u);
constexpr int32_t CIFX_DEV_GET_TIMEOUT = static_cast<int32_t>(0x800C0018u);
constexpr int32_t CIFX_DEV_GET_NO_PACKET = static_cast<int32_t>(0x800C0019u);
constexpr int32_t CIFX_DEV_RESET_TIMEOUT = static_cast<int32_t>(0x800C0020u);
constexpr int32_t CIFX_DEV_START_TIMEOUT = static_cast<int32_t>(0x800C0021u);
constexpr int32_t CIFX_DEV_MODULE_ALREADY_RUNNING = static_cast<int32_t>(0x800C0041u);
constexpr int32_t CIFX_DEV_CHANNEL_TAKEN = static_cast<int32_t>(0x800C0042u);
constexpr int32_t CIFX_DEV_EXCHANGE_FAILED = static_cast<int32_t>(0x800C0022u);
constexpr int32_t CIFX_DEV_EXCHANGE_TIMEOUT = static_cast<int32_t>(0x800C0023u);
constexpr int32_t CIFX_DEV_CONFIG_LOCK_TIMEOUT = static_cast<int32_t>(0x800C0029u);
constexpr int32_t CIFX_DEV_CONFIG_UNLOCK_TIMEOUT = static_cast<int32_t>(0x800C002Au);
constexpr int32_t CIFX_DEV_HOST_STATE_SET_TIMEOUT = static_cast<int32_t>(0x800C002Bu);
constexpr int32_t CIFX_DEV_HOST_STATE_CLEAR_TIMEOUT = static_cast<int32_t>(0x800C002Cu);
constexpr int32_t CIFX_DEV_BUS_STATE_ON_TIMEOUT = static_cast<int32_t>(0x800C002Eu);
constexpr int32_t CIFX_DEV_BUS_STATE_OFF_TIMEOUT = static_cast<int32_t>(0x800C002Fu);
constexpr int32_t CIFX_DEV_DMA_INSUFF_BUF_COUNT = static_cast<int32_t>(0x800C0030u);
constexpr int32_t CIFX_DEV_DMA_BUFFER_TOO_SMALL = static_cast<int32_t>(0x800C0031u);
constexpr int32_t CIFX_DEV_DMA_STATE_TIMEOUT = static_cast<int32_t>(0x800C0035u);
