/*
 * Derives the 3 x 3 matrix H that carries four source points onto four destination points, and
 * maps single points back through its inverse. Compute checks the points, solves for H by least
 * squares with the matrix class, tests the result on the same points and then stores H and its
 * inverse together. Everything before that store works on locals, so a refused Compute leaves an
 * earlier result in use. The lock covers just the stored matrices and the valid flag.
 */
#include "core/util/PlaneHomography.h"

#include <algorithm>
#include <cmath>

#include "core/log/LoggerEx.h"

// A coordinate of 0 or -1 counts as unset, and one other value among the sixteen makes the record
// non-empty: points of (0, -1) throughout are empty, a single x of 5 is not.
bool EEPROM_MATCHING_INFO::IsEmpty() const {
    auto unset = [](int32_t v) { return v == 0 || v == -1; };
    for (int k = 0; k < 4; ++k) {
        if (!unset(ptFever[k].x) || !unset(ptFever[k].y) || !unset(ptReal[k].x) ||
            !unset(ptReal[k].y))
            return false;
    }
    return true;
}

// Negative sizes become 0. The value count is taken from the clamped members, so they must be
// declared before m_values.
CMatrix::CMatrix(int rows, int cols)
    : m_nRows(std::max(rows, 0)),
      m_nCols(std::max(cols, 0)),
      m_values(static_cast<size_t>(m_nRows) * static_cast<size_t>(m_nCols), 0.0) {}

CMatrix& CMatrix::Transpose(CMatrix& out) const {
    CMatrix t(m_nCols, m_nRows);
    for (int i = 0; i < m_nRows; ++i)
        for (int j = 0; j < m_nCols; ++j)
            t[j][i] = (*this)[i][j];
    // The result is built apart and moved in last, so out may be this matrix itself.
    out = std::move(t);
    return out;
}

// Gauss-Jordan elimination: row steps that turn the left half into the identity turn the right
// half into the inverse. For {{0, 2}, {4, 0}} the first pivot is 4, the rows swap, and the result
// is {{0, 0.25}, {0.5, 0}}. On failure out is a zero matrix, so callers must test the return
// value.
bool CMatrix::Inverse(CMatrix& out) const {
    const int n = m_nRows;
    if (n != m_nCols || n == 0) {
        out = CMatrix(n, n);
        return false;
    }
    // The augmented matrix [this | identity].
    CMatrix a(n, 2 * n);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j)
            a[i][j] = (*this)[i][j];
        a[i][n + i] = 1.0;
    }
    for (int i = 0; i < n; ++i) {
        // Pivot on the largest remaining value of the column at every step,
        // so an exact or near zero on the diagonal never becomes the divisor.
        int best = i;
        for (int r = i + 1; r < n; ++r)
            if (std::fabs(a[r][i]) > std::fabs(a[best][i]))
                best = r;
        const double p = a[best][i];
        // Even the largest value left in the column is 0, so the matrix is singular; a NaN or
        // infinity is refused here too.
        if (p == 0.0 || !std::isfinite(p)) {
            out = CMatrix(n, n);
            return false;
        }
        if (best != i)
            for (int c = 0; c < 2 * n; ++c)
                std::swap(a[i][c], a[best][c]);
        for (int c = 0; c < 2 * n; ++c)
            a[i][c] /= p;
        for (int k = 0; k < n; ++k) {
            if (k == i)
                continue;
            // Copied first, because the loop overwrites a[k][i]. It can start at column i since
            // the pivot row already holds zeros to the left.
            const double f = a[k][i];
            if (f == 0.0)
                continue;
            for (int c = i; c < 2 * n; ++c)
                a[k][c] -= f * a[i][c];
        }
    }
    CMatrix inv(n, n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            inv[i][j] = a[i][n + j];
            if (!std::isfinite(inv[i][j])) {
                out = CMatrix(n, n);
                return false;
            }
        }
    out = std::move(inv);
    return true;
}

CMatrix& CMatrix::Multiply(CMatrix& out, const CMatrix& b) const {
    // Sizes that do not fit give a 0 x 0 result instead of an error; MultiplyVector likewise gives
    // an empty vector, which Project and Compute detect by its size.
    if (m_nCols != b.m_nRows) {
        out = CMatrix(0, 0);
        return out;
    }
    CMatrix r(m_nRows, b.m_nCols);
    for (int i = 0; i < m_nRows; ++i)
        for (int j = 0; j < b.m_nCols; ++j) {
            double sum = 0.0;
            for (int k = 0; k < m_nCols; ++k)
                sum += (*this)[i][k] * b[k][j];
            r[i][j] = sum;
        }
    out = std::move(r);
    return out;
}

CVector& CMatrix::MultiplyVector(CVector& out, const CVector& v) const {
    if (m_nCols != v.Size()) {
        out = CVector(0);
        return out;
    }
    CVector r(m_nRows);
    for (int i = 0; i < m_nRows; ++i) {
        double sum = 0.0;
        for (int k = 0; k < m_nCols; ++k)
            sum += (*this)[i][k] * v[k];
        r[i] = sum;
    }
    out = std::move(r);
    return out;
}

CMatrix& CMatrix::MultiplyInPlace(const CMatrix& b) {
    // Only a square b of this matrix's column count keeps the shape; with another one the matrix
    // stays unchanged and nothing is reported.
    if (b.m_nRows != m_nCols || b.m_nCols != m_nCols)
        return *this;
    CMatrix r;
    Multiply(r, b);
    *this = std::move(r);
    return *this;
}

namespace {

// Applies the 3 x 3 matrix m to (x, y, 1); false when W is 0 (or only
// rounding noise of its terms: the point lies on the vanishing line) or the
// result is not finite.
bool Project(const CMatrix& m, double x, double y, cv::Point2d& out) {
    CVector p(3);
    p[0] = x;
    p[1] = y;
    p[2] = 1.0;
    CVector q;
    m.MultiplyVector(q, p);
    if (q.Size() != 3)
        return false;
    const double wScale = std::fabs(m[2][0] * x) + std::fabs(m[2][1] * y) + std::fabs(m[2][2]);
    // Relative to the size of the terms: a last row (0.01, 0, -1) at x = 100 gives W = 0 against a
    // scale of 2 and is refused. The negated form also refuses a NaN.
    if (!(std::fabs(q[2]) > 1e-12 * wScale))
        return false;
    const cv::Point2d r(q[0] / q[2], q[1] / q[2]);
    if (!std::isfinite(r.x) || !std::isfinite(r.y))
        return false;
    out = r;
    return true;
}

// Largest extent of the points' bounding box.
double Extent(const cv::Point2d pts[4]) {
    double minX = pts[0].x, maxX = pts[0].x, minY = pts[0].y, maxY = pts[0].y;
    for (int k = 1; k < 4; ++k) {
        minX = std::min(minX, pts[k].x);
        maxX = std::max(maxX, pts[k].x);
        minY = std::min(minY, pts[k].y);
        maxY = std::max(maxY, pts[k].y);
    }
    return std::max(maxX - minX, maxY - minY);
}

// Four finite points of which no three lie on one line; a homography needs
// exactly that of both point sets.
bool InGeneralPosition(const cv::Point2d pts[4]) {
    for (int k = 0; k < 4; ++k)
        if (!std::isfinite(pts[k].x) || !std::isfinite(pts[k].y))
            return false;
    const double extent = Extent(pts);
    if (extent == 0.0)
        return false;
    // The cross product is twice the triangle's area and grows with the square of the extent, so
    // the limit does too. For a square of side 100 it is 1e-5, against cross products of 10000.
    const double tolerance = 1e-9 * extent * extent;
    static const int triples[4][3] = {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}};
    for (const auto& t : triples) {
        const cv::Point2d u = pts[t[1]] - pts[t[0]];
        const cv::Point2d v = pts[t[2]] - pts[t[0]];
        if (std::fabs(u.cross(v)) <= tolerance)
            return false;
    }
    return true;
}

}  // namespace

bool CPlaneHomography::Compute(const cv::Point2d src[4], const cv::Point2d dst[4]) {
    if (!InGeneralPosition(src) || !InGeneralPosition(dst)) {
        CLoggerEx::GetInstance().AddLog(
            ">> [ E ] PlaneHomography : matching points refused (three on one line or not "
            "finite).");
        return false;
    }
    // Two rows per point pair of A h = b, h the eight free entries of H (h33 = 1).
    CMatrix a(8, 8);
    CVector b(8);
    for (int k = 0; k < 4; ++k) {
        // u = (h0 x + h1 y + h2) / (h6 x + h7 y + 1), multiplied out, is linear in h; v likewise
        // uses h3 to h5. Source (2, 3) and destination (10, 20) give the rows 2 3 1 0 0 0 -20 -30
        // = 10 and 0 0 0 2 3 1 -40 -60 = 20.
        const double x = src[k].x, y = src[k].y, u = dst[k].x, v = dst[k].y;
        double* r0 = a[2 * k];
        double* r1 = a[2 * k + 1];
        r0[0] = x, r0[1] = y, r0[2] = 1.0, r0[6] = -u * x, r0[7] = -u * y;
        r1[3] = x, r1[4] = y, r1[5] = 1.0, r1[6] = -v * x, r1[7] = -v * y;
        b[2 * k] = u;
        b[2 * k + 1] = v;
    }
    // Normal equations: h = (At A)^-1 At b.
    CMatrix t, n;
    a.Transpose(t);
    t.Multiply(n, a);
    CMatrix nInv;
    bool ok = n.Inverse(nInv);
    CVector h;
    if (ok) {
        // nInv now holds the inverse times At; both are 8 x 8, as MultiplyInPlace requires.
        nInv.MultiplyInPlace(t);
        nInv.MultiplyVector(h, b);
        ok = h.Size() == 8;
    }
    CMatrix hm(3, 3), hInv;
    if (ok) {
        // Row by row: h[5] lands in hm[1][2]. The ninth entry is the fixed 1.
        for (int i = 0; i < 8; ++i)
            hm[i / 3][i % 3] = h[i];
        hm[2][2] = 1.0;
        // Map works with the inverse, so an H without one is useless here and counts as failure.
        ok = hm.Inverse(hInv);
    }
    // The solution must carry every source point onto its destination.
    const double tolerance = 1e-6 * std::max(1.0, Extent(dst));
    for (int k = 0; ok && k < 4; ++k) {
        cv::Point2d q;
        ok = Project(hm, src[k].x, src[k].y, q) && std::fabs(q.x - dst[k].x) <= tolerance &&
             std::fabs(q.y - dst[k].y) <= tolerance;
    }
    if (!ok) {
        CLoggerEx::GetInstance().AddLog(
            ">> [ E ] PlaneHomography : matching points give no usable homography.");
        return false;
    }
    // Both matrices change under one lock, so a concurrent Map or GetMatrix cannot meet a
    // half-stored result.
    std::lock_guard<std::mutex> guard(m_lock);
    m_H = std::move(hm);
    m_HInv = std::move(hInv);
    m_bValid = true;
    return true;
}

// Takes a point of the destination plane back to the source plane. Before the first successful
// Compute, or for a point on the vanishing line, it returns false and leaves out untouched.
bool CPlaneHomography::Map(double x, double y, cv::Point2d& out) const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_bValid && Project(m_HInv, x, y, out);
}

CMatrix CPlaneHomography::GetMatrix() const {
    std::lock_guard<std::mutex> guard(m_lock);
    // The copy is made while the guard still holds the lock, so the caller can use it freely
    // during a later Compute.
    return m_H;
}

// True does not replace checking Map's result, which can still be false for single points.
bool CPlaneHomography::IsValid() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_bValid;
}
