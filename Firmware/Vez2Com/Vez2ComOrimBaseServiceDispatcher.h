#pragma once
// The choice of a base service by its id, and the right each one needs.
//
// Every service registers one record beside its marshaller, in a linker
// section ("talo4_base_services"):
//   VEZ2COM_SERVICE(16, ReadMerker, "Device.PlcLogic", USERDB_RIGHT_VIEW, true)
// with its id (0 to 99), its name (the marshaller is
// CL_Vez2ComOrimBaseServiceAdapter::<Name>Marshaller), the object whose
// right the request's login must hold and that right. With bApplication
// the object is "<object>.<application>", the application named by the
// request's first argument (a string). An id without a record names no
// service: the handler answers false and the service server replies with
// its error tag. A service that waits on a bus or a device registers with
// VEZ2COM_SERVICE_LATER (same arguments): it runs in the base-service task
// and its reply is sent when it is finished, so no other client waits.

#include <cstdint>
#include <span>

class CL_Vez2ComBinTagReaderWrapper;
class CL_Vez2ComBinTagWriterWrapper;

typedef void (*PF_VEZ2COM_MARSHALLER)(CL_Vez2ComBinTagReaderWrapper* pReader,
                                      CL_Vez2ComBinTagWriterWrapper* pWriter);

struct S_Vez2ComServiceRecord {
  uint16_t usServiceId;
  const char* pcName;
  PF_VEZ2COM_MARSHALLER pfnMarshaller;
  const char* pcObject;
  uint32_t ulRights;
  bool bApplication;
  // Served in the base-service task, the reply sent later.
  bool bLater = false;
};

class CL_Vez2ComOrimBaseServiceDispatcher {
 public:
  // The service group field that names this group, and the ids there are.
  static constexpr unsigned short kServiceGroup = 1;
  static constexpr unsigned short kServiceIds = 100;

  // Calls the marshaller of the id; false (nothing called) for another
  // group, an id above 99 or an id without a service.
  static bool Dispatch(unsigned short usServiceGroup, unsigned short usServiceId,
                       CL_Vez2ComBinTagReaderWrapper* pReader, CL_Vez2ComBinTagWriterWrapper* pWriter);
  // The record of the id, null where Dispatch would answer false.
  static const S_Vez2ComServiceRecord* Find(unsigned short usServiceGroup, unsigned short usServiceId);
  // Checks the record's right for the session with the user manager;
  // raises the manager's result with "ORIM:access denied: <object>\n" when
  // refused. Reads the application's name through a save point, so the
  // reader stands where it stood.
  static void CheckRights(const S_Vez2ComServiceRecord& row, uint32_t ulSessionId,
                          CL_Vez2ComBinTagReaderWrapper* pReader);
  // Registers the objects the records name with the user manager, so
  // that a card's user database can grant or deny each one alone.
  static void AddObjects();
  // Every record of the image, in link order (tests).
  static std::span<const S_Vez2ComServiceRecord* const> Records();
};

#if defined(__has_attribute) && __has_attribute(retain)
#define VEZ2COM_SERVICE_KEEP __attribute__((used, retain, section("talo4_base_services")))
#else
#define VEZ2COM_SERVICE_KEEP __attribute__((used, section("talo4_base_services")))
#endif

#define VEZ2COM_SERVICE_RECORD_(IdV, Name, ObjectV, RightsV, bApplicationV, bLaterV)                        \
  static const S_Vez2ComServiceRecord s_Vez2ComService##Name{                                              \
      IdV, #Name, &CL_Vez2ComOrimBaseServiceAdapter::Name##Marshaller, ObjectV, RightsV, bApplicationV, bLaterV}; \
  static const S_Vez2ComServiceRecord* const s_pVez2ComService##Name VEZ2COM_SERVICE_KEEP =                \
      &s_Vez2ComService##Name;

#define VEZ2COM_SERVICE(IdV, Name, ObjectV, RightsV, bApplicationV) \
  VEZ2COM_SERVICE_RECORD_(IdV, Name, ObjectV, RightsV, bApplicationV, false)
#define VEZ2COM_SERVICE_LATER(IdV, Name, ObjectV, RightsV, bApplicationV) \
  VEZ2COM_SERVICE_RECORD_(IdV, Name, ObjectV, RightsV, bApplicationV, true)
