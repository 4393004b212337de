#pragma once
// A double of the bus terminals: terminals at addresses 1 to 89, each
// with a type code, a firmware word and a TAP (SimJtagTap). A rising TCK
// (bit 0) clocks the addressed terminal's TAP with TMS (bit 1) and TDI
// (bit 3); the reply is the pins with TDO in bit 2. A muted terminal, or
// every one while m_bMute is set, never replies (-1151); one with
// jtagMute answers its firmware word only.

#include <cstdint>
#include <map>
#include <vector>

#include "JtagBusTerminals.h"
#include "SimJtagTap.h"

class JtagTerminalsDouble : public IJtagBusTerminals {
 public:
  struct Terminal {
    uint8_t typeCode = 1;
    uint16_t firmware = 0;
    bool mute = false;
    bool jtagMute = false;  // answers the scan, not the pins
    SimJtagTap tap;
    uint8_t pins = 0;
  };
  struct Clock {
    int32_t module;
    uint8_t state;
    bool tms;
  };

  // The master stands for the object; null without one.
  CL_TolbusPC* BusMaster() override { return m_bNoMaster ? nullptr : reinterpret_cast<CL_TolbusPC*>(this); }
  int BusInterface() override { return 1; }
  int32_t GetModulFirmware(int32_t lModule, uint16_t* puw, uint8_t ucType, double) override {
    ++m_lScans;
    auto it = m_terminals.find(lModule);
    if (it == m_terminals.end() || it->second.mute || it->second.typeCode != ucType) return -1151;
    *puw = it->second.firmware;
    return 0;
  }
  int32_t SendJtagSignal(int32_t lModule, uint8_t ucPins, uint8_t ucType, uint8_t* pucReturn) override {
    ++m_lTelegrams;
    m_vModules.push_back(lModule);
    m_vTypes.push_back(ucType);
    Terminal& t = m_terminals[lModule];
    if (m_bMute || t.mute || t.jtagMute) return -1151;
    if ((ucPins & 1) != 0 && (t.pins & 1) == 0) {
      m_vClocks.push_back({lModule, t.tap.state(), (ucPins & 2) != 0});
      t.tap.clock((ucPins & 2) != 0, (ucPins & 8) != 0);
    }
    t.pins = ucPins;
    *pucReturn = static_cast<uint8_t>((ucPins & ~4) | (t.tap.tdo() ? 4 : 0));
    return 0;
  }
  // The lengths of the stays in Run-Test/Idle (clocks with TMS 0 there).
  std::vector<int> IdleRuns() const {
    std::vector<int> v;
    int n = 0;
    for (const Clock& c : m_vClocks) {
      if (c.state == SimJtagTap::kIdle && !c.tms) {
        ++n;
      } else if (n > 0) {
        v.push_back(n);
        n = 0;
      }
    }
    if (n > 0) v.push_back(n);
    return v;
  }

  std::map<int32_t, Terminal> m_terminals;
  bool m_bMute = false;
  bool m_bNoMaster = false;
  long m_lTelegrams = 0;
  long m_lScans = 0;
  std::vector<int32_t> m_vModules;
  std::vector<uint8_t> m_vTypes;
  std::vector<Clock> m_vClocks;
};
