// The plane homography between the visible and the thermal image, solved from
// the four matching point pairs stored in the camera's EEPROM, with the small
// dense matrix and vector it is solved with.
#pragma once

#include <opencv2/core/types.hpp>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

// The matching points of the camera's EEPROM image: visible point k shows the
// same scene point as thermal point k.
struct EEPROM_MATCHING_POINT {
    int32_t x;
    int32_t y;
};

struct EEPROM_MATCHING_INFO {
    EEPROM_MATCHING_POINT ptFever[4];  // thermal-image pixels
    EEPROM_MATCHING_POINT ptReal[4];   // visible-image pixels

    // No matching information: every value is 0 or -1 (an erased EEPROM reads 0xFF).
    bool IsEmpty() const;
};
static_assert(sizeof(EEPROM_MATCHING_INFO) == 64);

// Where the record lies in the camera's EEPROM image.
constexpr size_t EEPROM_IMAGE_SIZE = 8194;
constexpr size_t EEPROM_MATCHING_OFFSET = 4098;

class CVector {
public:
    explicit CVector(int size = 0) : m_nSize(size), m_values(static_cast<size_t>(size), 0.0) {}
    int Size() const { return m_nSize; }
    double& operator[](int i) { return m_values[static_cast<size_t>(i)]; }
    double operator[](int i) const { return m_values[static_cast<size_t>(i)]; }

private:
    int m_nSize;
    std::vector<double> m_values;
};

// A dense rows x cols matrix of doubles, stored row by row.
class CMatrix {
public:
    // A 3 x 3 zero matrix.
    CMatrix() : CMatrix(3, 3) {}
    // A rows x cols zero matrix.
    CMatrix(int rows, int cols);

    int Rows() const { return m_nRows; }
    int Cols() const { return m_nCols; }
    double* operator[](int row) { return &m_values[Index(row, 0)]; }
    const double* operator[](int row) const { return &m_values[Index(row, 0)]; }

    // out becomes cols x rows with out[j][i] = this[i][j]; returns out.
    CMatrix& Transpose(CMatrix& out) const;
    // out becomes the inverse of this square matrix (Gauss-Jordan, the row with
    // the largest value in the pivot column is swapped up at every step).
    // False, with out a zero matrix, when the matrix is not square, is
    // singular or holds values that are not finite.
    bool Inverse(CMatrix& out) const;
    // out becomes this x b; a 0 x 0 matrix when the sizes do not fit. Returns out.
    CMatrix& Multiply(CMatrix& out, const CMatrix& b) const;
    // out becomes this x v (a vector of this matrix's row count); a vector of
    // size 0 when the sizes do not fit. Returns out.
    CVector& MultiplyVector(CVector& out, const CVector& v) const;
    // this becomes this x b, for a square b of this matrix's column count;
    // unchanged otherwise. Returns this.
    CMatrix& MultiplyInPlace(const CMatrix& b);

private:
    size_t Index(int row, int col) const {
        return static_cast<size_t>(row) * static_cast<size_t>(m_nCols) + static_cast<size_t>(col);
    }

    int m_nRows;
    int m_nCols;
    std::vector<double> m_values;
};

// Carries points between two image planes. Compute solves the homography H
// that carries each source point onto its destination point; Map carries a
// destination-plane point back through the inverse of H. Safe to Compute on
// one thread while another maps.
class CPlaneHomography {
public:
    CPlaneHomography() = default;

    // Solves H from four source and four destination points (x, y) in the
    // same order. Refuses (false, logged, H left as it was) points that are
    // not finite, three points of either set on one line (repeated points
    // included), and a solution that does not carry the points onto each other.
    bool Compute(const cv::Point2d src[4], const cv::Point2d dst[4]);
    // The source-plane point whose image under H is (x, y). False, with out
    // untouched, before a successful Compute and for a point whose mapping has
    // no finite result (W of 0).
    bool Map(double x, double y, cv::Point2d& out) const;

    // H (h33 is 1 after a successful Compute; the zero matrix before).
    CMatrix GetMatrix() const;
    bool IsValid() const;

private:
    mutable std::mutex m_lock;  // guards everything below
    CMatrix m_H;                // 3 x 3
    CMatrix m_HInv;             // inverse of m_H, kept so Map does not invert per point
    bool m_bValid = false;
};
