#include "game/testkit/qtest.h"
