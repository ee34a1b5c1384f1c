// Former path of tests/support/whole_run_cases.h, for the emulated-PC tests that still
// include it; goes once they include the new path.
#pragma once

#include "tests/support/whole_run_cases.h"
