#pragma once
// One on-board digital output "D_OUT1": output k (its instance, from 0)
// is bit k of the board FPGA's output word, of the drivers' overload and
// open-load words and of their enables. Three switches per output (bits
// of the group's masks) decide which faults the FPGA reports; a fault
// reported becomes the output's status and a diagnosis of its own error
// controller until the acknowledgement.

#include <cstdint>

#include "DiagProperties.h"
#include "Kel7LogicalAddress.h"
#include "Kel7ObjMitPar.h"

class CL_ErrorController;
class CL_Kel7Par;
class CL_ObjVerwIdContr;

class CL_QuorvaneOut : public CL_Kel7ObjMitPar, public CL_DiagProperties {
 public:
  static constexpr int32_t kTypLogAdr = 0x40000000;
  static constexpr int32_t kParAnzahl = 7;
  static constexpr uint32_t kModuleType = 0x8040;
  static constexpr int32_t kParValue = 0x40000001;
  static constexpr int32_t kParStatus = 0x40000002;
  static constexpr int32_t kParEnableDiagMsg = 0x40000003;
  static constexpr int32_t kParOpenloadDiagMsg = 0x40000004;
  static constexpr int32_t kParOverloadDiagMsg = 0x40000005;
  static constexpr int32_t kParName = 0x40000007;
  // The output's device component and the state its instance gets.
  static constexpr uint32_t kCmpClassId = 0x2004;
  static constexpr uint32_t kDeviceDiagState = 0x200;
  // Status: 0 no fault, 1 open load, 2 overload, 3 both.
  static constexpr int32_t kStatusOpenload = 1;
  static constexpr int32_t kStatusOverload = 2;
  static constexpr unsigned kErrorOverload = 0;
  static constexpr unsigned kErrorOpenload = 1;
  static constexpr int kCodeNoObject = 308;

  // Joins CL_QuorvaneOutContr's list; the registry is not used.
  CL_QuorvaneOut(S_LogicalAddress stLogAdr, CL_ObjVerwIdContr* pContr);
  ~CL_QuorvaneOut() override;
  CL_QuorvaneOut(const CL_QuorvaneOut&) = delete;
  CL_QuorvaneOut& operator=(const CL_QuorvaneOut&) = delete;

  // Registers the parameters: the three switches only once the group
  // exists (else diagnosis 308), "Value" only on a board with the
  // output block; 0.
  int32_t InitAfterNewObject() override;
  void Show() override;
  void ResetDiag() override;
  // A message of the outputs' module type for this output marks its
  // device component's instance.
  void SetDiag(S_DiagMessage* pMsg) override;
  using CL_DiagProperties::SetDiag;

  int32_t GetStatus(void* pBuffer);
  // The switches' writes: the FPGA's enables follow the rule that an
  // output's status bit is enabled only while its "EnableDiagMsg" and the
  // fault's own switch are both 1.
  int32_t WriteDiagMask(void* pBuffer);
  int32_t WriteOverloadDiagMask(void* pBuffer);
  int32_t WriteOpenloadDiagMask(void* pBuffer);

  // The drivers reported a fault of this output.
  void ProcessOverloadStatus();
  void ProcessOpenloadStatus();

  // The output's index: its instance; its bit in the 16-bit words.
  int32_t Index() const { return m_lIndex; }
  // The instance comes from the configuration: any value maps to a bit.
  int Bit() const { return static_cast<int>(static_cast<uint32_t>(m_lIndex) % 16u); }
  CL_ErrorController* m_pErrorController = nullptr;
  int32_t m_lOpenOverloadStatus = 0;
  CL_Kel7Par* m_pParEnableDiagMsg = nullptr;
  CL_Kel7Par* m_pParOverloadDiagMsg = nullptr;
  CL_Kel7Par* m_pParOpenloadDiagMsg = nullptr;

 private:
  // The device component's diagnosis state of the output's instance.
  void SetResetDeviceDiagState(bool bSet);
  // Sets or clears bit k of the FPGA enable words named, under intLock.
  void ChangeEnables(bool bOpenload, uint16_t uwOpenloadSet, bool bOverload, uint16_t uwOverloadSet);

  int32_t m_lIndex;
  CL_Kel7Par* m_pParValue = nullptr;
  CL_Kel7Par* m_pParStatus = nullptr;
  CL_Kel7Par* m_pParName = nullptr;
};
