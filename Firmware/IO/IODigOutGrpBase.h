#pragma once
// The output-group base of the boards of the legacy register window:
// without content; nothing in the system creates one.

class CL_IODigOutGrpBase {
 public:
  CL_IODigOutGrpBase();
  void Init();
};
