#pragma once

namespace vellum {

// Puts the calling thread at the platform's lowest I/O priority and a low CPU priority, for work
// beside a reading job that must not slow it: on Linux the idle I/O class (honoured by the BFQ
// and CFQ schedulers) and the lowest nice value; on Windows background mode. Best effort: where
// the system refuses, the thread runs on as it was.
void LowerCurrentThreadPriority();

}  // namespace vellum
