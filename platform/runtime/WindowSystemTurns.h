#pragma once

// How many times so far the message loop has let the window system through: a turn, a frame's
// own turn, a wait that ran (GUI thread only). Equal counts before and after some work mean
// that the windows have not answered the window system in between.
unsigned long long WindowSystemTurns();
// Counts one; the message loop calls it at each of those.
void CountWindowSystemTurn();
