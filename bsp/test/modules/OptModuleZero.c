/* An optional module whose entry point starts with a zero byte: it is
   not started. */
const unsigned char OptModuleFunc[8] = {0};
