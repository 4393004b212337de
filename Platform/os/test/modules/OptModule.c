/* A loadable module for the loader's test: a function, data, and a call
   back into the image that loaded it. */
int ModuleTestHostValue(void);

int OptModuleData = 7;
static int s_calls;

int OptModuleFunc(void) { return s_calls++ == 0 ? 0 : 1; }

int OptModuleCallsHost(void) { return ModuleTestHostValue() + 1; }
