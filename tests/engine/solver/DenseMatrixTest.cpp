/*
 * Fills whole allocations with known nonzero values, calls the row view, identity and clearing
 * operations, then reads elements back. A matrix has a used block, rows by cols, inside its
 * allocation, rowCapacity by stride. Some tests lower rows or cols after filling, so that a write
 * outside the used block shows up as a changed element.
 */
#include "engine/solver/DenseMatrix.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Every allocated element (i, j) = 10 i + j + 1.
void fill(DenseMatrix& m)
{
    // Runs over rowCapacity and stride rather than rows and cols, so elements outside the used
    // block get known values too.
    for (int32_t i = 0; i < m.rowCapacity; ++i) {
        for (int32_t j = 0; j < m.stride; ++j) {
            // The smallest value is 1, so a zero found later was written by the call under test.
            m.at(i, j) = 10.0 * i + j + 1.0;
        }
    }
}

int countZeros(const DenseMatrix& m)
{
    int zeros = 0;
    for (int32_t i = 0; i < m.rowCapacity; ++i) {
        for (int32_t j = 0; j < m.stride; ++j) {
            zeros += m.at(i, j) == 0.0 ? 1 : 0;
        }
    }
    return zeros;
}

}  // namespace

TEST(DenseMatrixTest, RowIsAViewIntoTheMatrix)
{
    DenseMatrix m(4, 4);
    fill(m);
    m.rows = 3;
    DenseVector r = m.row(2);
    EXPECT_EQ(r.notOwner, 1);
    EXPECT_EQ(r.capacity, 4);
    // The view's size follows rows, lowered to 3 above, while its capacity stays at the allocated
    // 4.
    EXPECT_EQ(r.size, 3);
    EXPECT_EQ(r[1], 22.0);
    r[1] = -1.0;
    EXPECT_EQ(m.at(2, 1), -1.0);
    r.release();  // a view never frees the matrix's storage
    EXPECT_EQ(m.at(2, 1), -1.0);
}

TEST(DenseMatrixTest, SetIdentityWritesTheUsedBlock)
{
    DenseMatrix m(4, 4);
    fill(m);
    m.rows = 2;
    m.cols = 2;
    m.setIdentity(3.0);
    EXPECT_EQ(m.at(0, 0), 3.0);
    EXPECT_EQ(m.at(1, 1), 3.0);
    EXPECT_EQ(m.at(0, 1), 0.0);
    EXPECT_EQ(m.at(1, 0), 0.0);
    // Still the value from fill, 10 * 2 + 2 + 1 = 23.
    EXPECT_EQ(m.at(2, 2), 23.0);  // outside the used block
}

TEST(DenseMatrixTest, ZeroRowsAndColumnsRespectTheirBounds)
{
    struct Case {
        bool rowsNotColumns;
        int32_t a, b;
        int zeros;
    };
    // Both ends are inclusive: rows 1..2 of four elements give 8 zeros. A range that is reversed
    // or ends at the capacity clears nothing at all; rows 3..4 leave even the valid row 3 alone.
    const Case cases[] = {
        {true, 1, 2, 8},  {true, 2, 1, 0},  {true, 3, 4, 0},   // reaches rowCapacity
        {false, 0, 1, 8}, {false, 3, 3, 4}, {false, 2, 4, 0},  // reaches stride
    };
    for (const Case& c : cases) {
        DenseMatrix m(4, 4);
        fill(m);
        if (c.rowsNotColumns) {
            m.zeroRows(c.a, c.b);
        } else {
            m.zeroColumns(c.a, c.b);
        }
        EXPECT_EQ(countZeros(m), c.zeros) << c.rowsNotColumns << " " << c.a << ".." << c.b;
    }
}

TEST(DenseMatrixTest, ZeroColumnsClearsOnlyTheRowsInUse)
{
    // One column and three (a contact's), over even and odd counts of rows
    // in use: every element of those rows in the columns is +0, every other
    // element keeps its value.
    struct Case {
        int32_t rows, a, b;
    };
    const Case cases[] = {{1, 2, 4}, {2, 0, 2}, {5, 3, 5}, {6, 5, 7}, {7, 1, 3}, {4, 6, 6}, {3, 0, 0}};
    for (const Case& c : cases) {
        DenseMatrix m(7, 8);
        fill(m);
        m.rows = c.rows;
        m.zeroColumns(c.a, c.b);
        for (int32_t i = 0; i < m.rowCapacity; ++i) {
            for (int32_t j = 0; j < m.stride; ++j) {
                const bool cleared = i < c.rows && j >= c.a && j <= c.b;
                const double expected = cleared ? 0.0 : 10.0 * i + j + 1.0;
                EXPECT_EQ(m.at(i, j), expected)
                    << c.rows << " rows, " << c.a << ".." << c.b << " at " << i << ", " << j;
                if (cleared) {
                    // The comparison above takes -0 and +0 as equal, so the sign needs its own
                    // check.
                    EXPECT_FALSE(std::signbit(m.at(i, j)));
                }
            }
        }
    }
}

TEST(DenseMatrixTest, ZeroContactClearsThreeRowsAndColumns)
{
    DenseMatrix m(6, 6);
    for (int32_t i = 0; i < 6; ++i) {
        for (int32_t j = 0; j < 6; ++j) {
            m.at(i, j) = 1.0;
        }
    }
    // The argument is the first row and column to clear, not a contact number: 3 clears rows and
    // columns 3 to 5, and (0, 0) keeps its 1.
    m.zeroContact(3);
    EXPECT_EQ(m.at(0, 0), 1.0);
    EXPECT_EQ(m.at(0, 3), 0.0);
    EXPECT_EQ(m.at(5, 0), 0.0);
    m.zeroRowColumn(0);
    EXPECT_EQ(m.at(0, 1), 0.0);
    EXPECT_EQ(m.at(1, 0), 0.0);
    // Outside row and column 0 and outside the 3 to 5 cleared before, so it survives both calls.
    EXPECT_EQ(m.at(1, 1), 1.0);
}
