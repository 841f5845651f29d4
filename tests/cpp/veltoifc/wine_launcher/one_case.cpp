/*
 * Registers one test, Launcher.Runs, that passes without checking anything.
 */
#include <gtest/gtest.h>

TEST(Launcher, Runs) { SUCCEED(); }
