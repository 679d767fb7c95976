#pragma once

// 4x4 matrix of doubles in the host's row-vector convention: a point is a row
// (x, y, z, 1) multiplied on the left, p * M; the translation sits in row 3,
// and A * B applies A first, then B.
class MMatrix {
public:
    MMatrix();
    explicit MMatrix(const double m[4][4]);
    explicit MMatrix(const float m[4][4]);

    double operator()(unsigned row, unsigned col) const { return m_m[row][col]; }
    double& operator()(unsigned row, unsigned col) { return m_m[row][col]; }
    const double* operator[](unsigned row) const { return m_m[row]; }
    double* operator[](unsigned row) { return m_m[row]; }

    MMatrix operator*(const MMatrix& o) const;
    MMatrix& operator*=(const MMatrix& o) { return *this = *this * o; }
    MMatrix operator+(const MMatrix& o) const;
    MMatrix operator-(const MMatrix& o) const;
    MMatrix operator*(double s) const;
    bool operator==(const MMatrix& o) const;
    bool operator!=(const MMatrix& o) const { return !(*this == o); }
    bool isEquivalent(const MMatrix& o, double tolerance = 1.0e-10) const;

    MMatrix transpose() const;
    // Inverse by Gauss-Jordan elimination with partial pivoting; a singular
    // matrix gives the identity.
    MMatrix inverse() const;
    double det4x4() const;
    double det3x3() const;
    bool isSingular() const;
    MMatrix& setToIdentity();
    bool isIdentity(double tolerance = 1.0e-10) const;

    void get(double out[4][4]) const;
    // Sixteen floats row by row, as glMultMatrixf takes them (whose column
    // order equals this row-vector layout).
    void get(float out[4][4]) const;

    static const MMatrix identity;

private:
    double m_m[4][4];
};
