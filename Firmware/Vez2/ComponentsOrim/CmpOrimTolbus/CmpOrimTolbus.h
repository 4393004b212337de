#pragma once
// The device components of the Tolbus master, its bus terminals and the
// physical encoder: one row each on the device component template.

#include "CmpOrimDevice.h"

// The object factories; set by the module of the object's class.
struct CL_CmpOrimTolbusNeighbours {
  static PF_CMP_ORIM_DEVICE_NEW m_pfnNewPhyGeb;
  static PF_CMP_ORIM_DEVICE_NEW m_pfnNewTolbusPC;
  // Both digital terminals: one class, 122 parameters.
  static PF_CMP_ORIM_DEVICE_NEW m_pfnNewTolbusVq5Dio;
  static PF_CMP_ORIM_DEVICE_NEW m_pfnNewTolbusVQ5Enc1;
  static PF_CMP_ORIM_DEVICE_NEW m_pfnNewTolbusVQ5Enc1X2;
  static PF_CMP_ORIM_DEVICE_NEW m_pfnNewTolbusVQ5Enc1X3;
  static PF_CMP_ORIM_DEVICE_NEW m_pfnNewTolbusVQ5Enc1X4;
};

struct S_CmpOrimPhyGebRow : public S_CmpOrimDeviceRowDefaults {
  static constexpr CLASSID kClassId = 0x200C;
  static constexpr RTS_UI16 kModuleType = 0x800C;
  static constexpr const char* kName = "CmpOrimPhyGeb";
  static constexpr const char* kDriverName = "IoDrvOrimPhyGeb";
  static constexpr int kDebugModule = 96;
  static constexpr E_CMP_ORIM_BASE_RTP_CYCLE_CONFIG kCycleConfig = RTP_CYCLE_CONFIG_PENC;
  static constexpr E_CMP_ORIM_DEVICE_LAYOUT kLayout = E_CMP_ORIM_DEVICE_LAYOUT::COM;
  static PF_CMP_ORIM_DEVICE_NEW& Factory() { return CL_CmpOrimTolbusNeighbours::m_pfnNewPhyGeb; }
};
struct S_CmpOrimTolbusPCRow : public S_CmpOrimDeviceRowDefaults {
  static constexpr CLASSID kClassId = 0x200E;
  static constexpr RTS_UI16 kModuleType = 0x8053;
  static constexpr const char* kName = "CmpOrimTolbusPC";
  static constexpr const char* kDriverName = "IoDrvOrimTolbusPC";
  static constexpr int kDebugModule = 99;
  static constexpr E_CMP_ORIM_DEVICE_LAYOUT kLayout = E_CMP_ORIM_DEVICE_LAYOUT::COM;
  static PF_CMP_ORIM_DEVICE_NEW& Factory() { return CL_CmpOrimTolbusNeighbours::m_pfnNewTolbusPC; }
};
struct S_CmpOrimTolbusVq5Dio1Row : public S_CmpOrimDeviceRowDefaults {
  static constexpr CLASSID kClassId = 0x2014;
  static constexpr RTS_UI16 kModuleType = 0x802B;
  static constexpr const char* kName = "CmpOrimTolbusVq5Dio1";
  static constexpr const char* kDriverName = "IoDrvOrimTolbusVq5Dio1";
  static constexpr int kDebugModule = 104;
  static constexpr E_CMP_ORIM_DEVICE_LAYOUT kLayout = E_CMP_ORIM_DEVICE_LAYOUT::COM;
  static PF_CMP_ORIM_DEVICE_NEW& Factory() { return CL_CmpOrimTolbusNeighbours::m_pfnNewTolbusVq5Dio; }
};
struct S_CmpOrimTolbusVq5DioTRow : public S_CmpOrimDeviceRowDefaults {
  static constexpr CLASSID kClassId = 0x2013;
  static constexpr RTS_UI16 kModuleType = 0x802C;
  static constexpr const char* kName = "CmpOrimTolbusVq5DioT";
  static constexpr const char* kDriverName = "IoDrvOrimTolbusVq5DioT";
  static constexpr int kDebugModule = 105;
  static constexpr E_CMP_ORIM_DEVICE_LAYOUT kLayout = E_CMP_ORIM_DEVICE_LAYOUT::COM;
  static PF_CMP_ORIM_DEVICE_NEW& Factory() { return CL_CmpOrimTolbusNeighbours::m_pfnNewTolbusVq5Dio; }
};
struct S_CmpOrimTolbusVQ5Enc1Row : public S_CmpOrimDeviceRowDefaults {
  static constexpr CLASSID kClassId = 0x200F;
  static constexpr RTS_UI16 kModuleType = 0x8072;
  static constexpr const char* kName = "CmpOrimTolbusVQ5Enc1";
  static constexpr const char* kDriverName = "IoDrvOrimTolbusVQ5Enc1";
  static constexpr int kDebugModule = 100;
  static constexpr E_CMP_ORIM_BASE_RTP_CYCLE_CONFIG kCycleConfig = RTP_CYCLE_CONFIG_VERIFYRT_WAITRT;
  static constexpr E_CMP_ORIM_DEVICE_LAYOUT kLayout = E_CMP_ORIM_DEVICE_LAYOUT::COM;
  static PF_CMP_ORIM_DEVICE_NEW& Factory() { return CL_CmpOrimTolbusNeighbours::m_pfnNewTolbusVQ5Enc1; }
};
struct S_CmpOrimTolbusVQ5Enc1X2Row : public S_CmpOrimDeviceRowDefaults {
  static constexpr CLASSID kClassId = 0x2010;
  static constexpr RTS_UI16 kModuleType = 0x8073;
  static constexpr const char* kName = "CmpOrimTolbusVQ5Enc1X2";
  static constexpr const char* kDriverName = "IoDrvOrimTolbusVQ5Enc1X2";
  static constexpr int kDebugModule = 101;
  static constexpr E_CMP_ORIM_DEVICE_LAYOUT kLayout = E_CMP_ORIM_DEVICE_LAYOUT::COM;
  static PF_CMP_ORIM_DEVICE_NEW& Factory() { return CL_CmpOrimTolbusNeighbours::m_pfnNewTolbusVQ5Enc1X2; }
};
struct S_CmpOrimTolbusVQ5Enc1X3Row : public S_CmpOrimDeviceRowDefaults {
  static constexpr CLASSID kClassId = 0x2011;
  static constexpr RTS_UI16 kModuleType = 0x8074;
  static constexpr const char* kName = "CmpOrimTolbusVQ5Enc1X3";
  static constexpr const char* kDriverName = "IoDrvOrimTolbusVQ5Enc1X3";
  static constexpr int kDebugModule = 102;
  static constexpr E_CMP_ORIM_DEVICE_LAYOUT kLayout = E_CMP_ORIM_DEVICE_LAYOUT::COM;
  static PF_CMP_ORIM_DEVICE_NEW& Factory() { return CL_CmpOrimTolbusNeighbours::m_pfnNewTolbusVQ5Enc1X3; }
};
struct S_CmpOrimTolbusVQ5Enc1X4Row : public S_CmpOrimDeviceRowDefaults {
  static constexpr CLASSID kClassId = 0x2012;
  static constexpr RTS_UI16 kModuleType = 0x8075;
  static constexpr const char* kName = "CmpOrimTolbusVQ5Enc1X4";
  static constexpr const char* kDriverName = "IoDrvOrimTolbusVQ5Enc1X4";
  static constexpr int kDebugModule = 103;
  static constexpr E_CMP_ORIM_DEVICE_LAYOUT kLayout = E_CMP_ORIM_DEVICE_LAYOUT::COM;
  static PF_CMP_ORIM_DEVICE_NEW& Factory() { return CL_CmpOrimTolbusNeighbours::m_pfnNewTolbusVQ5Enc1X4; }
};

using ICmpOrimPhyGeb = ICmpOrimDeviceDiag;
using CCmpOrimPhyGeb = CCmpOrimDevice<S_CmpOrimPhyGebRow>;
using ICmpOrimTolbusPC = ICmpOrimDeviceDiag;
using CCmpOrimTolbusPC = CCmpOrimDevice<S_CmpOrimTolbusPCRow>;
using ICmpOrimTolbusVq5Dio1 = ICmpOrimDeviceDiag;
using CCmpOrimTolbusVq5Dio1 = CCmpOrimDevice<S_CmpOrimTolbusVq5Dio1Row>;
using ICmpOrimTolbusVq5DioT = ICmpOrimDeviceDiag;
using CCmpOrimTolbusVq5DioT = CCmpOrimDevice<S_CmpOrimTolbusVq5DioTRow>;
using ICmpOrimTolbusVQ5Enc1 = ICmpOrimDeviceDiag;
using CCmpOrimTolbusVQ5Enc1 = CCmpOrimDevice<S_CmpOrimTolbusVQ5Enc1Row>;
using ICmpOrimTolbusVQ5Enc1X2 = ICmpOrimDeviceDiag;
using CCmpOrimTolbusVQ5Enc1X2 = CCmpOrimDevice<S_CmpOrimTolbusVQ5Enc1X2Row>;
using ICmpOrimTolbusVQ5Enc1X3 = ICmpOrimDeviceDiag;
using CCmpOrimTolbusVQ5Enc1X3 = CCmpOrimDevice<S_CmpOrimTolbusVQ5Enc1X3Row>;
using ICmpOrimTolbusVQ5Enc1X4 = ICmpOrimDeviceDiag;
using CCmpOrimTolbusVQ5Enc1X4 = CCmpOrimDevice<S_CmpOrimTolbusVQ5Enc1X4Row>;

CMP_DECLARE_ENTRY(CmpOrimPhyGeb)
CMP_DECLARE_ENTRY(CmpOrimTolbusPC)
CMP_DECLARE_ENTRY(CmpOrimTolbusVq5Dio1)
CMP_DECLARE_ENTRY(CmpOrimTolbusVq5DioT)
CMP_DECLARE_ENTRY(CmpOrimTolbusVQ5Enc1)
CMP_DECLARE_ENTRY(CmpOrimTolbusVQ5Enc1X2)
CMP_DECLARE_ENTRY(CmpOrimTolbusVQ5Enc1X3)
CMP_DECLARE_ENTRY(CmpOrimTolbusVQ5Enc1X4)
