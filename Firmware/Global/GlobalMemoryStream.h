#pragma once
// An empty class; it carries no behaviour.

class CL_GlobalMemoryStream {
 public:
  CL_GlobalMemoryStream();
};
