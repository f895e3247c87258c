/*
 * Passes whenever the two core headers compile and the program links.
 */
#include <gtest/gtest.h>

#include "database.h"
#include "object.h"

TEST(Smoke, Builds) { SUCCEED(); }
