#pragma once
// PCI vendor and device names for the shell's bus scan. The tables are
// made at build time from the system's PCI ID list (Debian's pci.ids);
// nothing here allocates or searches more than the table's depth.

#include <cstdint>

struct pci_dev_info {
  uint16_t vendor;
  uint16_t device;
  const char* name;
};

// Sorted by vendor id and, within a vendor, by device id.
extern const pci_dev_info dev_info[];
extern const unsigned int dev_info_count;

// The vendor's name; "Illegal Vendor ID" for 0xFFFF, "Unknown vendor" for
// an id the list does not name.
const char* pci_strvendor(unsigned int uVendor);
// The row of this vendor and device, or null.
const pci_dev_info* pci_lookup_dev(unsigned int uVendor, unsigned int uDevice);
// The device's name, or "Unknown device".
const char* pci_strdev(unsigned int uVendor, unsigned int uDevice);
