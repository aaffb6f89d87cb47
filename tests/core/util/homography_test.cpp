/*
 * Checks the matrix arithmetic and the four-point plane homography built for pairing two camera
 * images, along with the test for blank stored matching points. Matrix operations write into an
 * output argument and leave refusals to be seen from the return value or from an empty result.
 * Compute(first, second) solves the matrix that takes the first points to the second, while Map
 * goes the other way, from second to first. Map therefore needs a successful Compute before it,
 * and a refused Compute leaves the previous solution in force.
 */
#include "core/util/PlaneHomography.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

using P = cv::Point2d;

// Values are listed row by row: with 3 columns, entry 5 is m[5 / 3][5 % 3], that is m[1][2]. The
// size is asserted first because the loop would otherwise index outside the matrix.
void ExpectMatrix(const CMatrix& m, std::initializer_list<double> values, double tol = 1e-6) {
    ASSERT_EQ(m.Rows() * m.Cols(), static_cast<int>(values.size()));
    int i = 0;
    for (double v : values) {
        EXPECT_NEAR(m[i / m.Cols()][i % m.Cols()], v, tol) << "entry " << i;
        ++i;
    }
}

// Fills row by row, in the same order ExpectMatrix reads. The list must not hold more than rows *
// cols values, as nothing here checks it.
CMatrix Make(int rows, int cols, std::initializer_list<double> values) {
    CMatrix m(rows, cols);
    int i = 0;
    for (double v : values) {
        m[i / cols][i % cols] = v;
        ++i;
    }
    return m;
}

TEST(MatchingInfo, EmptyOnlyWhenEveryValueIsZeroOrMinusOne) {
    EEPROM_MATCHING_INFO info;
    // With all bits set, a signed integer reads as -1.
    std::memset(&info, 0xFF, sizeof info);
    EXPECT_TRUE(info.IsEmpty());
    std::memset(&info, 0, sizeof info);
    EXPECT_TRUE(info.IsEmpty());
    // Zeros and minus ones may be mixed and still count as empty; a single 1 further down is
    // enough to change the answer.
    info.ptFever[1].y = -1;
    info.ptReal[3].x = -1;
    EXPECT_TRUE(info.IsEmpty());
    info.ptReal[3].y = 1;
    EXPECT_FALSE(info.IsEmpty());
}

TEST(Matrix, InverseSwapsRowsAndRefusesSingularMatrices) {
    CMatrix out;
    // The first pivot is 0, so elimination cannot start without swapping the rows. A swap undoes
    // itself, hence the inverse equals the input.
    ASSERT_TRUE(Make(2, 2, {0, 1, 1, 0}).Inverse(out));
    ExpectMatrix(out, {0, 1, 1, 0});

    // A zero pivot appears only after the first elimination step: it needs
    // a row exchange at the second column too.
    ASSERT_TRUE(Make(3, 3, {1, 1, 0, 1, 1, 1, 0, 1, 0}).Inverse(out));
    CMatrix product;
    // The result is the first argument and the factors are the object and the second argument, in
    // that order.
    Make(3, 3, {1, 1, 0, 1, 1, 1, 0, 1, 0}).Multiply(product, out);
    ExpectMatrix(product, {1, 0, 0, 0, 1, 0, 0, 0, 1}, 1e-12);

    EXPECT_FALSE(CMatrix(2, 2).Inverse(out));
    // The second row is twice the first, so the determinant is 1 * 4 - 2 * 2 = 0.
    EXPECT_FALSE(Make(2, 2, {1, 2, 2, 4}).Inverse(out));
    EXPECT_FALSE(Make(2, 3, {1, 0, 0, 0, 1, 0}).Inverse(out));
    // NaN compares false with everything, so a pivot check written as "too small" would let it
    // through.
    EXPECT_FALSE(Make(2, 2, {std::numeric_limits<double>::quiet_NaN(), 0, 0, 1}).Inverse(out));
}

TEST(Matrix, ProductsAndTranspose) {
    const CMatrix a = Make(2, 3, {1, 2, 3, 4, 5, 6});
    CMatrix t, p;
    a.Transpose(t);
    ExpectMatrix(t, {1, 4, 2, 5, 3, 6});
    // A 2 x 3 matrix times its 3 x 2 transpose gives 2 x 2; the first entry is 1 + 4 + 9 = 14 and
    // the last 16 + 25 + 36 = 77.
    a.Multiply(p, t);
    ExpectMatrix(p, {14, 32, 32, 77});
    CVector v(3), r;
    v[0] = 1, v[1] = 0, v[2] = -1;
    // The rows give 1 - 3 = -2 and 4 - 6 = -2.
    a.MultiplyVector(r, v);
    ASSERT_EQ(r.Size(), 2);
    EXPECT_EQ(r[0], -2);
    EXPECT_EQ(r[1], -2);
    CMatrix sq = Make(2, 2, {1, 2, 3, 4});
    // The argument multiplies from the right, which swaps the columns. From the left it would swap
    // the rows and give 3, 4, 1, 2.
    sq.MultiplyInPlace(Make(2, 2, {0, 1, 1, 0}));
    ExpectMatrix(sq, {2, 1, 4, 3});
    // p still holds the 2 x 2 product from above; a misfit must empty it so that the old result
    // cannot be taken for the new one.
    a.Multiply(p, a);  // 2 x 3 times 2 x 3 does not fit
    EXPECT_EQ(p.Rows(), 0);
}

TEST(PlaneHomography, IdentityAndScale) {
    const P square[4] = {{0, 0}, {100, 0}, {0, 100}, {100, 100}};
    const P big[4] = {{0, 0}, {200, 0}, {0, 200}, {200, 200}};
    CPlaneHomography h;
    cv::Point2d q;
    EXPECT_FALSE(h.Map(10, 20, q));  // nothing solved yet
    ExpectMatrix(h.GetMatrix(), {0, 0, 0, 0, 0, 0, 0, 0, 0}, 0);

    ASSERT_TRUE(h.Compute(square, square));
    ExpectMatrix(h.GetMatrix(), {1, 0, 0, 0, 1, 0, 0, 0, 1});
    for (const P& p : {P{10, 20}, P{0, 0}, P{-35.5, 640}, P{99.9, 0.1}}) {
        ASSERT_TRUE(h.Map(p.x, p.y, q));
        EXPECT_NEAR(q.x, p.x, 1e-6);
        EXPECT_NEAR(q.y, p.y, 1e-6);
    }

    // The matrix halves because it takes big to square, yet Map doubles (10, 20) to (20, 40)
    // because it goes from square back to big.
    ASSERT_TRUE(h.Compute(big, square));
    ExpectMatrix(h.GetMatrix(), {0.5, 0, 0, 0, 0.5, 0, 0, 0, 1});
    ASSERT_TRUE(h.Map(10, 20, q));
    EXPECT_NEAR(q.x, 20, 1e-6);
    EXPECT_NEAR(q.y, 40, 1e-6);
}

// Matching points as a camera pair stores them: visible pixels of a 1920 x
// 1080 image against thermal pixels of a 640 x 480 one, with perspective.
TEST(PlaneHomography, AgreesWithOpenCvOnCameraSizedPoints) {
    const P real[4] = {{412, 188}, {1493, 201}, {1530, 905}, {371, 880}};
    const P fever[4] = {{41, 33}, {598, 29}, {611, 452}, {22, 447}};
    CPlaneHomography h;
    ASSERT_TRUE(h.Compute(real, fever));
    // Whole-pixel points are exact in float, which OpenCV's solver takes.
    cv::Point2f realF[4], feverF[4];
    for (int k = 0; k < 4; ++k)
        realF[k] = real[k], feverF[k] = fever[k];
    // The source comes first and the target second, as in Compute, so the two matrices can be
    // compared entry by entry.
    const cv::Mat ref = cv::getPerspectiveTransform(realF, feverF);
    const CMatrix m = h.GetMatrix();
    // The tolerance is relative for entries above 1 and stays at 1e-9 for smaller ones: an entry
    // of 300 may differ by 3e-7.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(m[i][j], ref.at<double>(i, j), 1e-9 * std::max(1.0, std::fabs(m[i][j])));
    // Map carries thermal points back into the visible image.
    for (int k = 0; k < 4; ++k) {
        cv::Point2d q;
        ASSERT_TRUE(h.Map(fever[k].x, fever[k].y, q));
        EXPECT_NEAR(q.x, real[k].x, 1e-6);
        EXPECT_NEAR(q.y, real[k].y, 1e-6);
    }
}

TEST(PlaneHomography, RefusesDegeneratePointsAndKeepsTheLastSolution) {
    const P square[4] = {{0, 0}, {100, 0}, {0, 100}, {100, 100}};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each set is tried below on both sides, since the matrix must be solvable from the first
    // points and invertible for Map.
    const P bad[][4] = {
        {{0, 0}, {50, 0}, {100, 0}, {0, 100}},    // three on one line
        {{0, 0}, {0, 0}, {100, 0}, {0, 100}},     // a repeated point
        {{5, 5}, {5, 5}, {5, 5}, {5, 5}},         // all one point
        {{0, 0}, {100, 0}, {0, nan}, {100, 100}}  // not a number
    };
    CPlaneHomography h;
    ASSERT_TRUE(h.Compute(square, square));
    for (const auto& points : bad) {
        EXPECT_FALSE(h.Compute(points, square));
        EXPECT_FALSE(h.Compute(square, points));
    }
    // After eight refusals the identity solved at the start must still answer.
    cv::Point2d q;
    ASSERT_TRUE(h.Map(10, 20, q));
    EXPECT_NEAR(q.x, 10, 1e-6);
    EXPECT_NEAR(q.y, 20, 1e-6);
}

TEST(PlaneHomography, RefusesAPointThatMapsToInfinity) {
    // H = [[1,0,0],[0,1,0],[0.01,0,1]]: its inverse sends x = 100 to W = 0.
    const P src[4] = {{0, 0}, {10, 0}, {0, 10}, {10, 10}};
    P dst[4];
    // Applies H by hand: (10, 10) has w = 1.1 and lands at about (9.09, 9.09).
    for (int k = 0; k < 4; ++k) {
        const double w = 0.01 * src[k].x + 1.0;
        dst[k] = P(src[k].x / w, src[k].y / w);
    }
    CPlaneHomography h;
    ASSERT_TRUE(h.Compute(src, dst));
    // A marker value, to show that a refused Map leaves its output untouched.
    cv::Point2d q(-7, -7);
    // The last row of the inverse is (-0.01, 0, 1), so W = 1 - 0.01 * 100 = 0 and the division has
    // no result.
    EXPECT_FALSE(h.Map(100, 5, q));
    EXPECT_EQ(q, cv::Point2d(-7, -7));
    ASSERT_TRUE(h.Map(dst[3].x, dst[3].y, q));
    EXPECT_NEAR(q.x, 10, 1e-6);
    EXPECT_NEAR(q.y, 10, 1e-6);
}

}  // namespace
