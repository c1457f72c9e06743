#include "FakeNetworkPathSource.h"
