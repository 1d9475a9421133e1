#include "tests/terminal/formula/plans/PlanFixture.h"

using namespace plantest;
