#pragma once
// The diagnosis object of a Sercos device: its own task that watches the
// device's slave. A device owns it and deletes it; the task and its
// supervision come with the device diagnosis itself.

class CL_SercosDiag {
 public:
  virtual ~CL_SercosDiag() = default;
};
