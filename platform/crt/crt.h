// The C runtime as the game relies on it: a 15-bit rand, assertions that let
// execution go on, and file opening that understands Windows paths.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// ---- random numbers: the classic LCG with RAND_MAX 32767. Every draw of the
// game goes through it, so a seeded test sees the same game each time.
// The standard rand keeps its own meaning; the game calls these.
constexpr int CRT_RAND_MAX = 32767;
int CrtRand();
void CrtSrand(unsigned int seed);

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

// ---- the heap: what the heap holds free is given back to the system, as
// the CRT's _heapmin does (the heap does not do it by itself: see
// Direct3DCreate9). Returns 0.
int CrtHeapMin();

// ---- files: ".\Textures\x.bmp" opens "./Textures/x.bmp". Regular files
// only: a pipe, device or folder in a data file's place fails to open.
std::string CrtMapPath(const char* windowsPath);
FILE* CrtOpenFile(const char* windowsPath, const char* mode);
// A whole regular file of at most maxBytes, opened as CrtOpenFile does.
// False when it cannot be opened or read, or is larger; pWhy then says which.
bool CrtReadFile(const char* windowsPath, size_t maxBytes, std::string& out, std::string* pWhy = nullptr);
