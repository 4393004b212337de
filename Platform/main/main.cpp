// talo4 on the host: starts the layer and boots the image.
#include <cstdio>
#include "kernelHost.h"

int main(int, char**) {
  host::kernelStart(host::ClockMode::Real);
  std::printf("talo4\n");
  host::kernelShutdown();
  return 0;
}
