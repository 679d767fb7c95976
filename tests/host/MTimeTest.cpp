/*
 * Checks time values held in a unit of their own: conversion between units, arithmetic, comparison
 * and exact round trips of whole frames.
 */
#include "host/MTime.h"

#include <gtest/gtest.h>

TEST(MTimeTest, FilmIsTwentyFourFramesAndSecondsIsUnitThree)
{
    EXPECT_EQ(MTime::kSeconds, 3);
    EXPECT_EQ(MTime::uiUnit(), MTime::kFilm);
    const MTime t(48.0, MTime::kFilm);
    EXPECT_DOUBLE_EQ(t.as(MTime::kSeconds), 2.0);
    EXPECT_DOUBLE_EQ(MTime(1.5, MTime::kSeconds).as(MTime::kFilm), 36.0);
    // 30 NTSC frames last one second, which is 25 PAL frames.
    EXPECT_DOUBLE_EQ(MTime(30.0, MTime::kNTSCFrame).as(MTime::kPALFrame), 25.0);
}

TEST(MTimeTest, ArithmeticStepsInTheTimesOwnUnit)
{
    MTime t(10.0, MTime::kFilm);
    EXPECT_EQ(t + 1.0, MTime(11.0, MTime::kFilm));
    // A quarter second is 6 film frames, and 10 - 6 = 4.
    EXPECT_EQ(t - MTime(0.25, MTime::kSeconds), MTime(4.0, MTime::kFilm));
    EXPECT_TRUE(MTime(1.0, MTime::kSeconds) > MTime(23.0, MTime::kFilm));
    EXPECT_EQ(MTime(1.0, MTime::kSeconds), MTime(24.0, MTime::kFilm));
    t.setValue(3.0);
    EXPECT_DOUBLE_EQ(t.value(), 3.0);
    // Converts the value and keeps the moment: 3 / 24 = 0.125 seconds.
    t.setUnit(MTime::kSeconds);
    EXPECT_DOUBLE_EQ(t.value(), 0.125);
}

TEST(MTimeTest, WholeFramesConvertExactly)
{
    for (int f = -100; f <= 1000; ++f) {
        const MTime t(f, MTime::kFilm);
        // Compared without a tolerance, although f / 24 often has no exact double.
        EXPECT_EQ(MTime(t.as(MTime::kSeconds), MTime::kSeconds).as(MTime::kFilm), double(f));
    }
}
