/*
 * Manages the storage of a row-major matrix and clears parts of it. Allocation makes the block in
 * use equal to the allocated one; the element routines step by stride, so they still work once
 * rows and cols are set smaller. Clearing a contact or single unknown combines the row and column
 * routines.
 */
#include "engine/solver/DenseMatrix.h"

#include <cstddef>
#include <new>

void DenseMatrix::allocate(int32_t r, int32_t c)
{
    if (r < 0 || c < 0) {
        throw std::bad_alloc();
    }
    // Multiplied in 64 bits: 50000 x 50000 would overflow int32_t.
    const int64_t count = int64_t(r) * int64_t(c);
    // Allocated before the release, so a throw leaves the old contents intact; an empty matrix
    // still gets one element.
    double* fresh = new double[count > 0 ? std::size_t(count) : 1]();
    release();
    data = fresh;
    rows = r;
    rowCapacity = r;
    cols = c;
    stride = c;
}

void DenseMatrix::release()
{
    delete[] data;
    data = nullptr;
    rows = rowCapacity = cols = stride = 0;
}

DenseVector DenseMatrix::row(int32_t i)
{
    return DenseVector::view(data + int64_t(i) * stride, rowCapacity, rows);
}

void DenseMatrix::setIdentity(double s)
{
    for (int32_t i = 0; i < rows; ++i) {
        for (int32_t j = 0; j < cols; ++j) {
            at(i, j) = 0.0;
        }
        if (i < cols) {
            at(i, i) = s;
        }
    }
}

void DenseMatrix::zeroRows(int32_t a, int32_t b)
{
    // Checked against the capacity, not rows; a range partly outside is ignored, not clipped.
    if (a < 0 || a >= rowCapacity || b >= rowCapacity || a > b) {
        return;
    }
    for (int32_t i = a; i <= b; ++i) {
        for (int32_t j = 0; j < cols; ++j) {
            at(i, j) = 0.0;
        }
    }
}

void DenseMatrix::zeroColumns(int32_t a, int32_t b)
{
    if (a < 0 || a >= stride || b >= stride || a > b) {
        return;
    }
    // The solves zero one unknown's column or one contact's three: those
    // widths take their stores without an inner loop, a contact's two rows
    // at a time.
    double* row = data + a;
    const int32_t width = b - a + 1;
    if (width == 1) {
        for (int32_t i = 0; i < rows; ++i, row += stride) {
            row[0] = 0.0;
        }
    } else if (width == 3) {
        const int64_t twoRows = 2 * int64_t(stride);
        int32_t i = 0;
        for (; i + 1 < rows; i += 2, row += twoRows) {
            double* next = row + stride;
            row[0] = 0.0;
            row[1] = 0.0;
            row[2] = 0.0;
            next[0] = 0.0;
            next[1] = 0.0;
            next[2] = 0.0;
        }
        // An odd row count leaves one row: with 9 rows the pairs end at i = 8.
        if (i < rows) {
            row[0] = 0.0;
            row[1] = 0.0;
            row[2] = 0.0;
        }
    } else {
        for (int32_t i = 0; i < rows; ++i, row += stride) {
            for (int32_t j = 0; j < width; ++j) {
                row[j] = 0.0;
            }
        }
    }
}

void DenseMatrix::zeroContact(int32_t a)
{
    // Here a is an unknown's index, not a contact's: the third contact starts at 6.
    zeroRows(a, a + 2);
    zeroColumns(a, a + 2);
}

void DenseMatrix::zeroRowColumn(int32_t i)
{
    zeroRows(i, i);
    zeroColumns(i, i);
}

DenseMatrix* newDenseMatrix(int32_t r, int32_t c)
{
    DenseMatrix* m = new DenseMatrix();
    try {
        m->allocate(r, c);
    } catch (...) {
        // A failed allocation must not leak the new object.
        delete m;
        throw;
    }
    return m;
}
