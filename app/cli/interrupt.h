// Ctrl+C for the commands of pictora-cli.
#pragma once

#include <atomic>

namespace pictora::cli {

// From now on Ctrl+C (SIGINT) stops the run as the wait window's Cancel does: after the picture in
// progress, with every file written whole. A second Ctrl+C ends the process at once.
void StopOnInterrupt();
bool Interrupted();
// Set once Ctrl+C was pressed (for the engine's cancel checks).
const std::atomic<bool>& InterruptFlag();
// The exit status of a run that Ctrl+C stopped, as shells report a process SIGINT ended.
inline constexpr int InterruptedStatus = 130;

} // namespace pictora::cli
