// The C runtime as the game relies on it: a 15-bit rand, assertions that let
// execution go on, and file opening that understands Windows paths.
#pragma once

// Standard headers that call rand themselves come before the macro below.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

// ---- random numbers: the classic LCG with RAND_MAX 32767. Every draw of the
// game goes through it, so a seeded test sees the same game each time.
int CrtRand();
void CrtSrand(unsigned int seed);
#undef RAND_MAX
#define RAND_MAX 32767
#define rand() CrtRand()
#define srand(seed) CrtSrand(seed)

// ---- assertions: report expression, file and line, then carry on, because
// the game defines what happens after some of them fail.
void CrtReportAssertion(const char* expression, const char* file, int line);
#define ASSERT(expr) ((expr) ? (void)0 : CrtReportAssertion(#expr, __FILE__, __LINE__))

struct AssertionRecord
{
    std::string expression;
    std::string file; // base name without extension, e.g. "database"
    int line = 0;
};
// Every failed assertion since the last clear, oldest first (tests read these).
const std::vector<AssertionRecord>& CrtAssertions();
void CrtClearAssertions();
// Tests silence the stderr report while they provoke assertions on purpose.
void CrtSetAssertionOutput(bool enabled);

// ---- files: ".\Textures\x.bmp" opens "./Textures/x.bmp".
std::string CrtMapPath(const char* windowsPath);
FILE* CrtOpenFile(const char* windowsPath, const char* mode);
#define fopen(path, mode) CrtOpenFile(path, mode)
