#pragma once
#include <functional>

// Runs a program's body and returns its exit code. An exception that leaves the body, of any
// kind, is logged in one line naming the program and ends it with exit code 1: never a
// terminate without a word.
int GuardedMain(const char* program, const std::function<int()>& body);
