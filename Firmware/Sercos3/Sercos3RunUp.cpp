// The master's run-up through the communication phases.

#include "Sercos3.h"

int32_t CL_Sercos3::ChangeToPhase0() { return -1; }
int32_t CL_Sercos3::ChangeToPhase1() { return -1; }
int32_t CL_Sercos3::ChangeToPhase2(bool) { return -1; }
int32_t CL_Sercos3::ChangeToPhase3() { return -1; }
int32_t CL_Sercos3::ChangeToPhase4() { return -1; }
int32_t CL_Sercos3::Talvera_SetPhase2() { return -1; }
int32_t CL_Sercos3::ChangePhase(int) { return -1; }
int32_t CL_Sercos3::EventPostForAllDevices(uint16_t, uint16_t, void*) { return -1; }
int32_t CL_Sercos3::PostEvent_ConnectSlaves(bool) { return -1; }
int32_t CL_Sercos3::ConfigureConnections() { return -1; }
int32_t CL_Sercos3::ExecuteAdditionalSlaveTasks(int, int) { return -1; }
int32_t CL_Sercos3::ReconfigureSercosAddresses() { return -1; }
