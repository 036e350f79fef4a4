// The window's measurements, run as child processes on the offscreen
// platform: start-up to the first painted window of the program beside a
// minimal Qt window, and the jump to the last row of a million-row grid.
#pragma once

namespace bench {
// Prints its table; says so when the window was not built.
void PrintWindowProbes();
}
