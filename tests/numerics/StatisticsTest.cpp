/*
 * Checks the sort, median and sum helpers on index ranges with both ends included. Several vectors
 * hold an extra first value, which a range starting too early would pull in.
 */
#include "core/numerics/Statistics.h"

#include <gtest/gtest.h>

TEST(Statistics, MedianSortsTheRangeInPlace)
{
    TVector odd = {99, 3, 1, 2};
    EXPECT_EQ(Median(odd, 1, 3), 2.0);
    EXPECT_EQ(odd, (TVector{99, 1, 2, 3}));
    TVector even = {0, 4, 1, 3, 2};
    // Sorted, the range is 1, 2, 3, 4, and the median is (2 + 3) / 2 = 2.5.
    EXPECT_EQ(Median(even, 1, 4), 2.5);
    TVector one = {7};
    EXPECT_EQ(Median(one, 0, 0), 7.0);
}

TEST(Statistics, QuickSortHandlesDuplicatesAndOrderedInput)
{
    TVector v = {5, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5};
    QuickSort(v, 0, 10);
    EXPECT_EQ(v, (TVector{1, 1, 2, 3, 4, 5, 5, 5, 5, 6, 9}));
    TVector sorted = {1, 2, 3, 4};
    QuickSort(sorted, 0, 3);
    EXPECT_EQ(sorted, (TVector{1, 2, 3, 4}));
}

TEST(Statistics, SumsOfSquares)
{
    const TVector x = {100, 1, 2, 3};
    const TVector y = {100, 2, 2, 5};
    const TVector w = {100, 1, 2, 3};
    EXPECT_EQ(VectorSum(x, 1, 3), 6.0);
    EXPECT_EQ(Mean(x, 1, 3), 2.0);
    EXPECT_EQ(SumSquaredDeviations(x, 1, 3, 2.0), 2.0);
    EXPECT_EQ(SumSquaredDifferences(x, y, 1, 3), 5.0);
    EXPECT_EQ(WeightedSumSquaredDeviations(x, w, 1, 3, 2.0), 4.0);
    // Squared differences 1, 0, 4 with weights 1, 2, 3 give 1 + 0 + 12.
    EXPECT_EQ(WeightedSumSquaredDifferences(x, y, w, 1, 3), 13.0);
}
