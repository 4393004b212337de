#pragma once
// The marshallers of the base services: each enters the request envelope,
// reads its arguments in order, calls the implementation and writes the
// results into the reply envelope the handler opened. Every failure
// raises CL_GlobalException.

class CL_Vez2ComBinTagReaderWrapper;
class CL_Vez2ComBinTagWriterWrapper;

class CL_Vez2ComOrimBaseServiceAdapter {
 public:
  // 23: INT32 controller, INT32 drive; the drive identity list.
  static void GetDriveInfoMarshaller(CL_Vez2ComBinTagReaderWrapper* pReader, CL_Vez2ComBinTagWriterWrapper* pWriter);
  // 18: INT32 controller, INT32 drive, UINT32 cylinder, head, sector,
  // count; bool, bytes. 19: the same and bytes; bool.
  static void ReadAtaRawIoMarshaller(CL_Vez2ComBinTagReaderWrapper* pReader, CL_Vez2ComBinTagWriterWrapper* pWriter);
  static void WriteAtaRawIoMarshaller(CL_Vez2ComBinTagReaderWrapper* pReader, CL_Vez2ComBinTagWriterWrapper* pWriter);
  // 21: a list of key/value structures; a list of key/value structures.
  static void GenericServiceMarshaller(CL_Vez2ComBinTagReaderWrapper* pReader,
                                       CL_Vez2ComBinTagWriterWrapper* pWriter);
  // 1: string file name, UINT8 clear flag; no results.
  static void CreateMessageLoggerMarshaller(CL_Vez2ComBinTagReaderWrapper* pReader,
                                            CL_Vez2ComBinTagWriterWrapper* pWriter);
  // 16: string application, UINT64 offset, UINT32 count; bytes.
  static void ReadMerkerMarshaller(CL_Vez2ComBinTagReaderWrapper* pReader, CL_Vez2ComBinTagWriterWrapper* pWriter);
  // 17: string application, bytes data, UINT64 offset; no results.
  static void WriteMerkerMarshaller(CL_Vez2ComBinTagReaderWrapper* pReader, CL_Vez2ComBinTagWriterWrapper* pWriter);
  // 33: string file name, UINT32 (passed on); no results.
  static void CreateSafetyLoggerMarshaller(CL_Vez2ComBinTagReaderWrapper* pReader,
                                           CL_Vez2ComBinTagWriterWrapper* pWriter);
  // 3: INT32 logical address; bytes.
  static void GetQuorvaneParameterMarshaller(CL_Vez2ComBinTagReaderWrapper* pReader,
                                             CL_Vez2ComBinTagWriterWrapper* pWriter);
  // 4: list of UINT32 logical addresses; list of bytes.
  static void GetQuorvaneParametersMarshaller(CL_Vez2ComBinTagReaderWrapper* pReader,
                                              CL_Vez2ComBinTagWriterWrapper* pWriter);
  // 7: nothing; list of connector records, INT32 configuration checksum.
  static void GetAllConnectorsMarshaller(CL_Vez2ComBinTagReaderWrapper* pReader,
                                         CL_Vez2ComBinTagWriterWrapper* pWriter);
  // 8: INT32 (not used), UINT32 connector id; list of parameter records.
  static void GetParametersFromConnectorMarshaller(CL_Vez2ComBinTagReaderWrapper* pReader,
                                                   CL_Vez2ComBinTagWriterWrapper* pWriter);
  // 24: nothing; list of device records.
  static void ReadPlcConfigurationDevicesMarshaller(CL_Vez2ComBinTagReaderWrapper* pReader,
                                                    CL_Vez2ComBinTagWriterWrapper* pWriter);
  // 25: INT32 connector id, INT32 parameter id; one parameter record.
  static void IIoMgrConfigGetParameterMarshaller(CL_Vez2ComBinTagReaderWrapper* pReader,
                                                 CL_Vez2ComBinTagWriterWrapper* pWriter);
  // 26: INT32 parameter id, UINT16 instance, INT32 module type, UINT16
  // bits; bytes.
  static void ReadParameterMarshaller(CL_Vez2ComBinTagReaderWrapper* pReader, CL_Vez2ComBinTagWriterWrapper* pWriter);
  // 29: list of the four fields of 26 as structures; list of bytes.
  static void ReadParameterListMarshaller(CL_Vez2ComBinTagReaderWrapper* pReader,
                                          CL_Vez2ComBinTagWriterWrapper* pWriter);
  // 30: the four fields of 26, bytes; no results.
  static void WriteParameterMarshaller(CL_Vez2ComBinTagReaderWrapper* pReader, CL_Vez2ComBinTagWriterWrapper* pWriter);
  // 5, 6: nothing; string.
  static void GetControllerTypeMarshaller(CL_Vez2ComBinTagReaderWrapper* pReader,
                                          CL_Vez2ComBinTagWriterWrapper* pWriter);
  static void GetFirmwareVersionMarshaller(CL_Vez2ComBinTagReaderWrapper* pReader,
                                           CL_Vez2ComBinTagWriterWrapper* pWriter);
  // 2: nothing; INT8.
  static void NeedsResetMarshaller(CL_Vez2ComBinTagReaderWrapper* pReader, CL_Vez2ComBinTagWriterWrapper* pWriter);
  // 0: UINT32 delay in ms; no results.
  static void ResetControllerMarshaller(CL_Vez2ComBinTagReaderWrapper* pReader,
                                        CL_Vez2ComBinTagWriterWrapper* pWriter);
  // 11: nothing; no results.
  static void DiagQuitMarshaller(CL_Vez2ComBinTagReaderWrapper* pReader, CL_Vez2ComBinTagWriterWrapper* pWriter);
  // 15: string application; INT8. 13, 12: string application; no results.
  static void IsApplicationRunningMarshaller(CL_Vez2ComBinTagReaderWrapper* pReader,
                                             CL_Vez2ComBinTagWriterWrapper* pWriter);
  static void StartApplicationMarshaller(CL_Vez2ComBinTagReaderWrapper* pReader,
                                         CL_Vez2ComBinTagWriterWrapper* pWriter);
  static void StopApplicationMarshaller(CL_Vez2ComBinTagReaderWrapper* pReader,
                                        CL_Vez2ComBinTagWriterWrapper* pWriter);
  // 22, 14: nothing; INT8. 10, 9: nothing; no results.
  static void IsEveryApplicationRunningMarshaller(CL_Vez2ComBinTagReaderWrapper* pReader,
                                                  CL_Vez2ComBinTagWriterWrapper* pWriter);
  static void IsEveryApplicationStoppedMarshaller(CL_Vez2ComBinTagReaderWrapper* pReader,
                                                  CL_Vez2ComBinTagWriterWrapper* pWriter);
  static void StartAllIECProgramsMarshaller(CL_Vez2ComBinTagReaderWrapper* pReader,
                                            CL_Vez2ComBinTagWriterWrapper* pWriter);
  static void StopAllIECProgramsMarshaller(CL_Vez2ComBinTagReaderWrapper* pReader,
                                           CL_Vez2ComBinTagWriterWrapper* pWriter);
  // 32: UINT16 topological address, UINT32 IDN, INT32 element type, UINT16
  // maximum length; bytes, UINT16 data length, UINT16 second length.
  static void SercosReadServiceDataByTopologicalAddressMarshaller(CL_Vez2ComBinTagReaderWrapper* pReader,
                                                                  CL_Vez2ComBinTagWriterWrapper* pWriter);
  // 31: UINT16 topological address, UINT32 IDN, INT32 element type, bytes
  // data, UINT16 length; no results.
  static void SercosWriteServiceDataByTopologicalAddressMarshaller(CL_Vez2ComBinTagReaderWrapper* pReader,
                                                                   CL_Vez2ComBinTagWriterWrapper* pWriter);
  // 28 and 27: string file name; no results.
  static void CreateSercosConfigInfoMarshaller(CL_Vez2ComBinTagReaderWrapper* pReader,
                                               CL_Vez2ComBinTagWriterWrapper* pWriter);
  static void CreateSercosScanInfoMarshaller(CL_Vez2ComBinTagReaderWrapper* pReader,
                                             CL_Vez2ComBinTagWriterWrapper* pWriter);
  // 20: INT32 priority, string function name, list of descriptor
  // structures (INT32 code, INT32 length, bytes); list of entries of the
  // same form.
  static void ExternCFunctionCallMarshaller(CL_Vez2ComBinTagReaderWrapper* pReader,
                                            CL_Vez2ComBinTagWriterWrapper* pWriter);
  // 99: one structure of the thirteen values; the same structure back.
  static void SelfTestCommunicationMiddlewareMarshaller(CL_Vez2ComBinTagReaderWrapper* pReader,
                                                        CL_Vez2ComBinTagWriterWrapper* pWriter);
};
