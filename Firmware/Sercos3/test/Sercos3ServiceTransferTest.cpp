#include "Sercos3SlaveFixture.h"
