/*
 * Keeps one process-wide count without locking, for use from a single thread.
 */
#include "platform/runtime/WindowSystemTurns.h"

namespace {
unsigned long long turns = 0;
}  // namespace

unsigned long long WindowSystemTurns() { return turns; }

void CountWindowSystemTurn() { ++turns; }
