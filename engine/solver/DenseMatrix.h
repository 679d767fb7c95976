#pragma once

#include "engine/solver/DenseVector.h"

#include <cstdint>

// Row-major dense matrix owned by the impulse workspaces: element (i, j) is
// data[i * stride + j]. `rows` x `cols` is the block in use, `rowCapacity` x
// `stride` the block allocated.
struct DenseMatrix {
    int32_t rows = 0;
    int32_t rowCapacity = 0;
    int32_t cols = 0;
    int32_t stride = 0;
    double* data = nullptr;

    DenseMatrix() = default;
    DenseMatrix(int32_t r, int32_t c) { allocate(r, c); }
    ~DenseMatrix() { release(); }

    DenseMatrix(const DenseMatrix&) = delete;
    DenseMatrix& operator=(const DenseMatrix&) = delete;

    // r x c zeroed elements; rows = rowCapacity = r, cols = stride = c.
    // Negative sizes throw std::bad_alloc.
    void allocate(int32_t r, int32_t c);
    void release();

    double& at(int32_t i, int32_t j) { return data[i * stride + j]; }
    double at(int32_t i, int32_t j) const { return data[i * stride + j]; }

    // A view of row i: capacity rowCapacity, size rows (the systems are square).
    DenseVector row(int32_t i);
    // Zeroes the rows x cols block and writes s on its diagonal.
    void setIdentity(double s);
    // Zeroes columns 0..cols-1 of rows a..b (inclusive); nothing unless
    // a <= b < rowCapacity.
    void zeroRows(int32_t a, int32_t b);
    // Zeroes columns a..b (inclusive) of rows 0..rows-1; nothing unless
    // a <= b < stride.
    void zeroColumns(int32_t a, int32_t b);
    // Zeroes rows and columns a..a+2 (the three unknowns of one contact).
    void zeroContact(int32_t a);
    // Zeroes row i and column i.
    void zeroRowColumn(int32_t i);
};

// The matrix allocator of the solver: a new owned r x c matrix.
DenseMatrix* newDenseMatrix(int32_t r, int32_t c);
