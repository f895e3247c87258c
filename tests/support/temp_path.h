// A scratch file name of this test process's own. ctest runs each test of a
// suite as a process of its own, side by side: a fixed name in the shared
// temporary folder would be written by one while another reads it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include <unistd.h>

inline std::string ProcessTempPath(const std::string& name)
{
    return ::testing::TempDir() + "iv" + std::to_string(getpid()) + "_" + name;
}
