#pragma once
// One I/O module of a Sercos III I/O station, as the station object sees
// it: everything is read on demand from the module's connector in the
// downloaded I/O configuration (its channel counts and channels, its
// configured 64-bit type code, its function groups, the Sercos parameters
// to write in phases 2, 3 and 4 and its safety identity). The module
// writes those parameters through the station's service channel and, for
// a safety module, prepares its safety identity and offers it to the
// safety logic controller.
//
// Counts and lengths come from the configuration: counts are read as 16
// bits, never more than the parameter holds, indexes are bounded, and a
// missing parameter or value reads 0 or null.

#include <cstddef>
#include <cstdint>

#include "Sercos3SafeNode.h"

class CL_Sercos3Slave;
struct tagIoConfigConnector;
struct tagIoConfigParameter;
// A function group's record: the configuration's, read by its users.
struct S_Sercos3IO_InOutChannel;

// The information record of one phase parameter, as the configuration
// holds it: the parameter's EIDN, its data length in bytes and its
// attribute (0: not read from the station yet). The module writes the
// EIDN's instance byte and, once read, the attribute back into it.
struct S_Sercos3IO_ParameterInfo {
  uint32_t ulReserved0;
  uint32_t ulEIDN;
  uint16_t uwDataLength;
  uint16_t uwReserved10;
  uint32_t ulReserved12;
  uint32_t ulAttribute;
};
static_assert(sizeof(S_Sercos3IO_ParameterInfo) == 20, "a parameter-info record is 20 bytes");
static_assert(offsetof(S_Sercos3IO_ParameterInfo, ulEIDN) == 4 &&
                  offsetof(S_Sercos3IO_ParameterInfo, uwDataLength) == 8 &&
                  offsetof(S_Sercos3IO_ParameterInfo, ulAttribute) == 16,
              "EIDN at byte 4, data length at 8, attribute at 16");

// One phase parameter: its information record and its data words.
struct S_Sercos3IO_Parameter {
  S_Sercos3IO_ParameterInfo* pParameterInfo;
  uint16_t* puwData;
};

class CL_Sercos3IOModule final {
 public:
  // Connector parameter numbers.
  static constexpr uint32_t kParNumberOfOutputs = 0x1000000;  // + n: output channel n
  static constexpr uint32_t kParNumberOfInputs = 0x2000000;   // + n: input channel n
  static constexpr uint32_t kParModuleTypeCode = 0x10000;
  static constexpr uint32_t kParNumberOfFunctionGroups = 0x10050;  // + n: function group n
  static constexpr uint16_t kMaxFunctionGroup = 1279;
  static constexpr uint32_t kParPhase2 = 0x10000000;  // count; + 2i + 1 record, + 2i + 2 data
  static constexpr uint32_t kParPhase3 = 0x10001000;
  static constexpr uint32_t kParPhase4 = 0x10002000;
  static constexpr uint32_t kMaxPhaseParameterIndex = 2044;
  static constexpr uint32_t kParSafeLogicID = 0x80000000;  // then SafeModuleID, PDIN, PDOUT
  // What a module's safety set-up writes into its S-0-1507 element 2.
  static constexpr uint16_t kSafetySetUp = 27;
  // Debug log: the station's module, submodule 3 (module).
  static constexpr int kDebugModule = 108;
  static constexpr int kDebugSubmodule = 3;

  // Keeps the connector, reads the safety identity; the slice index is
  // the module's number in its station.
  CL_Sercos3IOModule(tagIoConfigConnector* pConnector, uint16_t uwModuleNumber);
  // Not virtual: the station deletes its modules as this type, which is
  // final for it.
  ~CL_Sercos3IOModule() = default;
  CL_Sercos3IOModule(const CL_Sercos3IOModule&) = delete;
  CL_Sercos3IOModule& operator=(const CL_Sercos3IOModule&) = delete;

  // The phase parameters of phase 2, 3 or 4 (WriteSercosParameter); 0.
  virtual int32_t TasksPhase2(CL_Sercos3Slave* pSlave, uint16_t uwModuleNumber);
  virtual int32_t TasksPhase3(CL_Sercos3Slave* pSlave, uint16_t uwModuleNumber);
  virtual int32_t TasksPhase4(CL_Sercos3Slave* pSlave, uint16_t uwModuleNumber);

  uint16_t GetNumberOfInputs() const;
  uint16_t GetNumberOfOutputs() const;
  // Channel n from 1; null for 0 or without connector.
  tagIoConfigParameter* GetInputChannelParameter(uint16_t uwChannel) const;
  tagIoConfigParameter* GetOutputChannelParameter(uint16_t uwChannel) const;
  // A channel's bit length, 0 when missing.
  uint16_t GetInputChannelLen(uint16_t uwChannel) const;
  uint16_t GetOutputChannelLen(uint16_t uwChannel) const;
  uint64_t GetModuleTypeCode() const;
  uint16_t GetNumberOfFunctionGroups() const;
  // Group n from 1 to 1279, else null.
  S_Sercos3IO_InOutChannel* GetFunctionGroupRef(uint16_t uwGroup) const;
  // A connector parameter read as 16 bits; *pbExists tells whether the
  // connector has it.
  uint32_t GetUINT32Parameter(uint32_t ulParameter, bool* pbExists = nullptr) const;
  // The count of phase parameters at a phase base.
  uint32_t GetNumberOfParameters(uint32_t ulBase) const;
  // Phase parameter i of a base into *pParameter, cleared first and left
  // clear for i above 2044; -1 for a null record, else 0.
  int32_t GetParameterStruct(S_Sercos3IO_Parameter* pParameter, uint32_t ulBase, uint32_t ulIndex) const;

  // The safety set-up of the phase 2 (uwIndex unused).
  void writeModuleConfiguration(CL_Sercos3Slave* pSlave, uint16_t uwIndex);
  // Writes the phase parameter list at ulBase into module uwModuleNumber
  // of the station; 0, the writes' own results are the slave's to report.
  int32_t WriteSercosParameter(CL_Sercos3Slave* pSlave, uint16_t uwModuleNumber, uint32_t ulBase);

  CL_Sercos3SafeNode& SafeNode() { return m_SafeNode; }
  tagIoConfigConnector* Connector() const { return m_pConnector; }

 private:
  tagIoConfigParameter* Parameter(uint32_t ulParameter) const;
  void ReadSafeNodeParameter();

  CL_Sercos3SafeNode m_SafeNode;
  tagIoConfigConnector* m_pConnector;
  // A parameter passing its configuration was skipped and logged.
  bool m_bOversizeLogged = false;
};
