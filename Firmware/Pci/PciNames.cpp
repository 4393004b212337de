/*
 * Looks up device names by binary search in the sorted table.
 */
#include "PciNames.h"

const pci_dev_info* pci_lookup_dev(unsigned int uVendor, unsigned int uDevice) {
  int lLow = 0;
  // Signed on purpose: an empty table gives -1 and the loop never starts.
  int lHigh = static_cast<int>(dev_info_count) - 1;
  while (lLow <= lHigh) {
    const int lMiddle = (lLow + lHigh) / 2;
    const pci_dev_info& r = dev_info[lMiddle];
    // Must match the table's sort order: vendor first, device only within equal vendors.
    const bool bBelow = r.vendor < uVendor || (r.vendor == uVendor && r.device < uDevice);
    const bool bAbove = r.vendor > uVendor || (r.vendor == uVendor && r.device > uDevice);
    if (bBelow) {
      lLow = lMiddle + 1;
    } else if (bAbove) {
      lHigh = lMiddle - 1;
    } else {
      return &r;
    }
  }
  return nullptr;
}

const char* pci_strdev(unsigned int uVendor, unsigned int uDevice) {
  const pci_dev_info* p = pci_lookup_dev(uVendor, uDevice);
  return p != nullptr ? p->name : "Unknown device";
}
