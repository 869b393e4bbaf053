// The raster picture: sizes, formats, copies with clipping, fills and ellipses.

#include "TestFiles.h"
#include "platform/Picture.h"
#include "platform/PictureTexts.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

using namespace prismara;
using namespace prismara::test;

namespace {

// Tests the raster picture by comparing its pixels with results worked out one pixel at a time.
// MakePicture and Filled build the inputs; ExpectedCopy and CentreInside restate the copy and
// ellipse rules as plain loops and arithmetic, so the picture's own drawing is checked against a
// simple model. Several tests run in both the 24-bit and the 32-bit format, since the two differ
// in bytes per pixel. Colours are chosen so that untouched, copied and drawn pixels can be told
// apart, and a refused size must leave the picture unchanged.
constexpr Colour kWhite = 0xFFFFFF;
// Cannot be mistaken for a Distinct colour: its blue is 3, while Distinct starts at blue 5 for
// pixel (0, 0) and grows from there.
constexpr Colour kMarker = RgbColour(1, 2, 3);

// Every pixel a different colour, so a copy from the wrong place shows.
Colour Distinct(int x, int y)
{
    // Red tells the column and green the row. In the largest picture filled this way, 8 x 9, the
    // highest parts are red 50, green 90 and blue 50, all within a byte. Much larger pictures
    // would leave that range: x = 37 gives red 260.
    return RgbColour(x * 7 + 1, y * 11 + 2, (x + y) * 3 + 5);
}

Picture Filled(int w, int h, Colour c, PixelFormat format = PixelFormat::pf24bit)
{
    Picture p(format);
    p.setSize(w, h);
    p.brushColour = c;
    // Right and bottom are exclusive, so {0, 0, w, h} covers the whole picture. The fill has to
    // follow setSize, as it is clipped to the size the picture has at that moment.
    p.fillRect({0, 0, w, h});
    return p;
}

// The copy as it is meant: each pixel of the rectangle pair on its own, kept only
// where it lies inside both pictures.
Picture ExpectedCopy(const Picture& dest, const Rect& d, const Picture& source, const Rect& s)
{
    // Writes go to a copy while reads come from source, so passing one picture as both dest and
    // source gives the result of a buffered copy. The loops take their size from s and use just
    // the corner of d, so both rectangles must be equally large. An empty or reversed s runs no
    // turn and returns dest as it was.
    Picture out = dest;
    for (int j = 0; j < s.height(); ++j)
        for (int i = 0; i < s.width(); ++i) {
            const int sx = s.left + i, sy = s.top + j, dx = d.left + i, dy = d.top + j;
            if (sx < 0 || sy < 0 || sx >= source.width() || sy >= source.height())
                continue;
            if (dx < 0 || dy < 0 || dx >= dest.width() || dy >= dest.height())
                continue;
            out.setPixel(dx, dy, source.pixel(sx, sy));
        }
    return out;
}

} // namespace

TEST(Picture, NewPictureIsEmptyAndItsFirstSizeIsWhite)
{
    Picture p;
    EXPECT_TRUE(p.empty());
    EXPECT_EQ(p.width(), 0);
    EXPECT_EQ(p.height(), 0);
    EXPECT_EQ(p.pixelFormat(), PixelFormat::pf32bit);
    for (PixelFormat format : {PixelFormat::pf24bit, PixelFormat::pf32bit}) {
        Picture q(format);
        // A width without a height holds no pixels, so the picture still counts as empty and the
        // white fill shows once the height is set.
        q.setWidth(5);
        EXPECT_TRUE(q.empty());
        q.setHeight(3);
        EXPECT_FALSE(q.empty());
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(q.pixel(x, y), kWhite);
        // Every byte: the fourth byte of a 32-bit pixel is opaque too.
        for (int y = 0; y < 3; ++y)
            for (std::uint8_t byte : q.row(y))
                EXPECT_EQ(byte, 0xFF);
    }
}

TEST(Picture, ResizingKeepsTheCommonPartAndWhitensTheRest)
{
    Picture p = MakePicture(4, 3, Distinct);
    // Grows one side and cuts the other in a single call: columns 4 and 5 are new, and row 2 is
    // lost.
    p.setSize(6, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(p.pixel(x, y), x < 4 ? Distinct(x, y) : kWhite) << x << "," << y;
    p.setHeight(4);
    EXPECT_EQ(p.pixel(0, 1), Distinct(0, 1));
    // Row 2 held Distinct colours before the cut to two rows. Growing again must give white and
    // not bring the old pixels back.
    EXPECT_EQ(p.pixel(0, 2), kWhite);
    EXPECT_EQ(p.pixel(5, 3), kWhite);
    // The height is 4 here, so this width gives more than MaxPixels pixels, though the width alone
    // is well below the bound.
    EXPECT_THROW(p.setWidth(static_cast<int>(Picture::MaxPixels / 4 + 1)), PictureError);
    EXPECT_THROW(p.setHeight(-1), PictureError);
    EXPECT_EQ(p.width(), 6);
    EXPECT_EQ(p.height(), 4);
}

// The bound is on the pixels a picture holds, whatever its shape, and the
// product is taken in 64 bits, so no pair of sides slips past it.
TEST(Picture, SizeIsBoundByItsPixelsNotBySides)
{
    Picture wide(PixelFormat::pf24bit);
    // 17000 * 600 is 10200000 pixels. The long side is no reason to refuse, and a 24-bit row is
    // 17000 * 3 = 51000 bytes.
    wide.setSize(17000, 600);
    EXPECT_EQ(wide.width(), 17000);
    EXPECT_EQ(wide.row(599).size(), 17000u * 3);
    EXPECT_EQ(wide.pixel(16999, 599), kWhite);

    struct Case {
        const char* name;
        int width, height;
    };
    const int most = static_cast<int>(Picture::MaxPixels);
    // The first width is the smallest that breaks the bound with two rows. In 32 bits the next two
    // products would wrap to small numbers: INT_MAX squared to 1, and 65536 * 65537 = 4295032832
    // to 65536. The last product is -5, which lies below the bound, so a negative side needs a
    // check of its own.
    for (const Case& c : {Case{"one pixel too many", most / 2 + 1, 2}, Case{"both sides at their most", INT_MAX, INT_MAX},
                          Case{"product wraps to a small 32-bit number", 65536, 65537},
                          Case{"negative width", -1, 5}}) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so the comparison after the throw sees the effect of one
        // refused call.
        Picture p = MakePicture(2, 2, Distinct);
        try {
            p.setSize(c.width, c.height);
            ADD_FAILURE() << "resized";
        } catch (const PictureError& e) {
            EXPECT_EQ(std::string(e.what()),
                      texts::Fill(texts::PictureSizeRefused, {std::to_string(c.width), std::to_string(c.height),
                                                              std::to_string(Picture::MaxPixels)}));
        }
        EXPECT_EQ(p, MakePicture(2, 2, Distinct)) << "a refused size leaves the picture as it was";
    }
    // One column as tall as the bound allows: the row offsets do not wrap.
    Picture tall(PixelFormat::pf24bit);
    tall.setSize(1, most);
    tall.setPixel(0, most - 1, 0x123456);
    EXPECT_EQ(tall.pixel(0, most - 1), 0x123456u);
    // The cast comes before the multiplication, so the expected distance is computed in ptrdiff_t
    // and not in int. Rows of one pixel lie 3 bytes apart, without padding.
    EXPECT_EQ(tall.scanLine(most - 1) - tall.scanLine(0), static_cast<std::ptrdiff_t>(most - 1) * 3);
}

TEST(Picture, RowsAreTopDownBlueGreenRed)
{
    Picture p(PixelFormat::pf24bit);
    p.setSize(3, 2);
    p.setPixel(2, 1, RgbColour(10, 20, 30));
    // Pixel x starts at byte x * 3, so x = 2 owns bytes 6 to 8, and red 10, green 20, blue 30 are
    // stored in reverse order.
    const auto row = p.row(1);
    ASSERT_EQ(row.size(), 9u);
    EXPECT_EQ(row[6], 30);
    EXPECT_EQ(row[7], 20);
    EXPECT_EQ(row[8], 10);
    // Writes through the raw row pointer must show in pixel(); green and red keep the 255 of the
    // white first fill.
    p.scanLine(0)[0] = 99; // blue of (0, 0)
    EXPECT_EQ(p.pixel(0, 0), RgbColour(255, 255, 99));
}

TEST(Picture, SetPixelFormatOnEmptyLastsAndOnFilledConverts)
{
    Picture empty;
    // There are no pixels to convert yet, so the format has to be remembered for the sizes that
    // follow.
    empty.setPixelFormat(PixelFormat::pf24bit);
    empty.setSize(4, 4);
    EXPECT_EQ(empty.pixelFormat(), PixelFormat::pf24bit);
    EXPECT_EQ(empty.stride(), 12u);
    empty.setSize(9, 2);
    EXPECT_EQ(empty.pixelFormat(), PixelFormat::pf24bit);
    // 9 pixels * 3 bytes is 27. Rows padded to a multiple of four, as in a BMP file, would give
    // 28; the 12 bytes above cannot show the difference.
    EXPECT_EQ(empty.stride(), 27u);

    // Half-empty (a width, no height) keeps the format through its first size.
    Picture half;
    half.setWidth(5);
    half.setPixelFormat(PixelFormat::pf24bit);
    half.setHeight(2);
    EXPECT_EQ(half.stride(), 15u);
    EXPECT_EQ(half.pixel(4, 1), kWhite);

    Picture filled = MakePicture(5, 4, Distinct);
    filled.setPixelFormat(PixelFormat::pf32bit);
    filled.brushColour = 0x123456;
    EXPECT_EQ(filled.stride(), 20u);
    // The way through 32 bits and back must lose no colour, and the brush set in between must
    // survive the conversion. The stride of 20 above is 5 pixels * 4 bytes.
    filled.setPixelFormat(PixelFormat::pf24bit);
    EXPECT_EQ(filled.pixelFormat(), PixelFormat::pf24bit);
    EXPECT_EQ(filled.brushColour, 0x123456u);
    EXPECT_EQ(FirstDifference(filled, MakePicture(5, 4, Distinct)), "");
}

TEST(Picture, DrawConvertsBetweenTheFormats)
{
    // Both mixed pairs and both equal pairs, as a copy between equal formats can move bytes while
    // a mixed one has to convert each pixel.
    for (auto [from, to] : {std::pair{PixelFormat::pf24bit, PixelFormat::pf32bit},
                            std::pair{PixelFormat::pf32bit, PixelFormat::pf24bit},
                            std::pair{PixelFormat::pf24bit, PixelFormat::pf24bit},
                            std::pair{PixelFormat::pf32bit, PixelFormat::pf32bit}}) {
        Picture source = MakePicture(4, 3, Distinct);
        source.setPixelFormat(from);
        Picture dest = Filled(7, 6, kMarker, to);
        dest.draw(2, 1, source);
        EXPECT_EQ(dest.pixelFormat(), to);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 7; ++x) {
                // A 4 x 3 source drawn at (2, 1) covers x 2 to 5 and y 1 to 3. The marker must
                // remain around it.
                const bool inside = x >= 2 && x < 6 && y >= 1 && y < 4;
                EXPECT_EQ(dest.pixel(x, y), inside ? Distinct(x - 2, y - 1) : kMarker) << x << "," << y;
            }
        // A 24-bit source has no fourth byte to copy, so drawing has to set it to 0xFF itself.
        // Pixels outside the source must be opaque as well.
        if (to == PixelFormat::pf32bit) {
            for (int y = 0; y < 6; ++y)
                for (int x = 0; x < 7; ++x)
                    EXPECT_EQ(dest.row(y)[static_cast<std::size_t>(x) * 4 + 3], 0xFF);
        }
    }
}

TEST(Picture, DrawPastEveryEdgeIsClipped)
{
    const Picture source = MakePicture(4, 3, Distinct);
    // The first four leave a single row or column visible: at x = -3 just the last of four columns
    // shows. (-4, -3) and (6, 5) lie wholly outside but touch a corner, (-10, -10) is far away,
    // and (-2, 4) is cut on two sides at once.
    for (const Point at : {Point{-3, 0}, Point{5, 0}, Point{0, -2}, Point{0, 4}, Point{-4, -3}, Point{6, 5},
                           Point{-10, -10}, Point{-2, 4}}) {
        Picture dest = Filled(6, 5, kMarker);
        dest.draw(at.x, at.y, source);
        EXPECT_EQ(FirstDifference(dest, ExpectedCopy(Filled(6, 5, kMarker), {at.x, at.y, at.x + 4, at.y + 3}, source,
                                                     {0, 0, 4, 3})),
                  "")
            << at.x << "," << at.y;
    }
}

// Every placement of a 3 x 3 rectangle from 3 pixels before to 3 pixels past each
// edge, on both sides of the copy: what lies inside both pictures is copied, the
// rest of the destination stays as it was, and the source is never changed.
TEST(Picture, CopyRectClipsAtAndPastEveryEdge)
{
    const Picture source = MakePicture(6, 5, Distinct);
    const Picture blank = Filled(5, 4, kMarker);
    int copies = 0;
    // With a source of 6 x 5, sx = -4 covers columns -4 to -2 and sx = 7 starts one past the first
    // column outside, so the range runs from fully outside, through each partial overlap, to fully
    // outside again. Rows do the same. 11 * 12 * 8 placements make 1056 copies.
    for (int sy = -4; sy <= 6; ++sy)
        for (int sx = -4; sx <= 7; ++sx)
            for (const Point d : {Point{-2, -2}, Point{0, 0}, Point{1, 2}, Point{3, 2}, Point{4, 3}, Point{-3, 1},
                                  Point{2, -3}, Point{5, 4}}) {
                const Rect s{sx, sy, sx + 3, sy + 3};
                const Rect r{d.x, d.y, d.x + 3, d.y + 3};
                Picture dest = blank;
                dest.copyRect(r, source, s);
                // The assertion stops at the first mismatch, which keeps one fault from printing
                // hundreds of messages.
                ASSERT_EQ(FirstDifference(dest, ExpectedCopy(blank, r, source, s)), "")
                    << "src " << sx << "," << sy << " dest " << d.x << "," << d.y;
                ++copies;
            }
    EXPECT_EQ(FirstDifference(source, MakePicture(6, 5, Distinct)), "");
    EXPECT_GT(copies, 0);
}

TEST(Picture, CopyRectOfUnequalOrEmptyRectanglesDoesNothing)
{
    const Picture source = MakePicture(4, 4, Distinct);
    // The first two pairs differ in width or in height, and the copy must not stretch or cut to
    // fit. The other two have equal sizes but hold nothing: a width of 0, then a reversed
    // rectangle whose width and height are -2.
    for (const auto& [d, s] : {std::pair{Rect{0, 0, 2, 2}, Rect{0, 0, 3, 2}}, std::pair{Rect{0, 0, 2, 3}, Rect{0, 0, 2, 2}},
                               std::pair{Rect{1, 1, 1, 3}, Rect{0, 0, 0, 2}}, std::pair{Rect{3, 3, 1, 1}, Rect{3, 3, 1, 1}}}) {
        Picture dest = Filled(4, 4, kMarker);
        dest.copyRect(d, source, s);
        EXPECT_EQ(FirstDifference(dest, Filled(4, 4, kMarker)), "");
    }
}

// Within one picture: onto itself, and overlapping in every direction, the result
// is that of copying through a buffer.
TEST(Picture, CopyRectWithinOnePicture)
{
    for (PixelFormat format : {PixelFormat::pf24bit, PixelFormat::pf32bit}) {
        for (const Point shift : {Point{0, 0}, Point{1, 0}, Point{-1, 0}, Point{0, 1}, Point{0, -1}, Point{2, 3},
                                  Point{-3, -2}, Point{3, -1}, Point{-2, 2}, Point{5, 5}}) {
            Picture p = MakePicture(8, 7, Distinct);
            p.setPixelFormat(format);
            // Both the source and the untouched pixels of the expected result come from this copy,
            // because p is overwritten by the call under test.
            const Picture before = p;
            // This 5 x 4 rectangle lies inside the 8 x 7 picture. A shift of (1, 0) would smear a
            // plain left-to-right copy, as column 2 would be overwritten before it is read. Shifts
            // such as (-3, -2) and (5, 5) also push the destination past an edge; the latter
            // leaves 2 x 1 pixels.
            const Rect s{1, 1, 6, 5};
            const Rect d{s.left + shift.x, s.top + shift.y, s.right + shift.x, s.bottom + shift.y};
            p.copyRect(d, p, s);
            EXPECT_EQ(FirstDifference(p, ExpectedCopy(before, d, before, s)), "") << shift.x << "," << shift.y;
        }
    }
}

TEST(Picture, CopyRectOfWholeRowsWithinAndBetweenPictures)
{
    // Whole rows go as one block; overlapping ones must still come out as if
    // copied through a buffer, and rows past the bottom are clipped.
    for (PixelFormat format : {PixelFormat::pf24bit, PixelFormat::pf32bit}) {
        // The source is rows 2 to 6 of 9. A shift of 1 or -1 overlaps in four rows, so the order
        // of copying matters. A shift of -3 starts at row -1 and loses one row, 3 loses one at the
        // bottom, and 6 leaves just row 8.
        for (const int shift : {0, 1, -1, 3, -3, 4, 6}) {
            Picture p = MakePicture(8, 9, Distinct);
            p.setPixelFormat(format);
            const Picture before = p;
            const Rect s{0, 2, 8, 7};
            const Rect d{0, 2 + shift, 8, 7 + shift};
            p.copyRect(d, p, s);
            EXPECT_EQ(FirstDifference(p, ExpectedCopy(before, d, before, s)), "") << shift;
        }
        Picture other = Filled(8, 9, kMarker, format == PixelFormat::pf24bit ? PixelFormat::pf32bit : format);
        const Picture source = MakePicture(8, 9, Distinct);
        // Has to be worked out before the copy below changes other. Rows 0 to 3 land on rows 5 to
        // 8, the last four.
        const Picture expected = ExpectedCopy(other, {0, 5, 8, 9}, source, {0, 0, 8, 4});
        other.copyRect({0, 5, 8, 9}, source, {0, 0, 8, 4});
        EXPECT_EQ(FirstDifference(other, expected), "");
    }
}

TEST(Picture, FillRectExcludesRightAndBottomAndClips)
{
    struct Case {
        Rect rect;
        int expectedCount;
    };
    // {1, 1, 3, 4} covers 2 x 3 = 6 pixels, and {-5, 1, 10, 2} is clipped to one full row of 5. No
    // width, reversed sides and a start at the right edge, x = 5, all give 0.
    for (const Case& c : {Case{{1, 1, 3, 4}, 6}, Case{{0, 0, 5, 4}, 20}, Case{{-2, -2, 1, 1}, 1}, Case{{4, 3, 9, 9}, 1},
                          Case{{2, 2, 2, 4}, 0}, Case{{3, 1, 1, 3}, 0}, Case{{-5, 1, 10, 2}, 5}, Case{{5, 0, 7, 4}, 0}}) {
        Picture p(PixelFormat::pf24bit);
        p.setSize(5, 4);
        p.brushColour = RgbColour(200, 0, 0);
        // A pen unlike the brush would show up if the fill drew an outline.
        p.penColour = RgbColour(0, 0, 200);
        p.fillRect(c.rect);
        int count = 0;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x) {
                const bool inside = x >= c.rect.left && x < c.rect.right && y >= c.rect.top && y < c.rect.bottom;
                EXPECT_EQ(p.pixel(x, y), inside ? RgbColour(200, 0, 0) : kWhite);
                // Counts the pixels the test expects, not those it finds, so the condition above
                // is itself held against a number worked out by hand.
                count += inside;
            }
        EXPECT_EQ(count, c.expectedCount);
    }
}

namespace {

// Pixel centres (x + 0.5, y + 0.5) inside or on the ellipse inscribed in rect.
bool CentreInside(const Rect& r, int x, int y)
{
    // a and b are the half axes, and both sides of the ellipse equation are multiplied by a * a *
    // b * b to avoid dividing. For these small sizes the values are exact in a double, so a centre
    // right on the curve counts as inside. A 4 x 4 rectangle has a corner centre 1.5 away on both
    // axes: 9 + 9 = 18 is more than 16, so the corner stays out.
    const double a = r.width() / 2.0, b = r.height() / 2.0;
    const double dx = x + 0.5 - (r.left + a), dy = y + 0.5 - (r.top + b);
    return dx * dx * b * b + dy * dy * a * a <= a * a * b * b;
}

} // namespace

TEST(Picture, EllipseCoversExactlyThePixelsWhoseCentresLieInside)
{
    constexpr Colour kBrush = RgbColour(250, 10, 10);
    constexpr Colour kPen = RgbColour(10, 10, 250);
    // Odd and even sides both occur, so the middle falls on a pixel centre in some cases and
    // between two pixels in others. On the 16 x 14 picture, the last two positions clip at the
    // left and top, or at the right and bottom.
    for (int w = 1; w <= 12; ++w)
        for (int h = 1; h <= 12; ++h)
            for (const Point at : {Point{0, 0}, Point{2, 1}, Point{-3, -2}, Point{9, 8}}) {
                const Rect r{at.x, at.y, at.x + w, at.y + h};
                Picture p(PixelFormat::pf24bit);
                p.setSize(16, 14);
                p.brushColour = kBrush;
                p.penColour = kPen;
                p.ellipse(r);
                for (int y = 0; y < p.height(); ++y)
                    for (int x = 0; x < p.width(); ++x) {
                        const bool inside = CentreInside(r, x, y);
                        // Rim pixels have at least one of four direct neighbours outside the
                        // ellipse; diagonal ones do not count. Neighbours are judged by the
                        // ellipse and not by the picture, so clipping at the picture's edge must
                        // not add a pen line there.
                        const bool rim = inside && (!CentreInside(r, x - 1, y) || !CentreInside(r, x + 1, y) ||
                                                    !CentreInside(r, x, y - 1) || !CentreInside(r, x, y + 1));
                        const Colour want = !inside ? kWhite : rim ? kPen : kBrush;
                        ASSERT_EQ(p.pixel(x, y), want) << w << "x" << h << " at " << at.x << "," << at.y << ": " << x
                                                       << "," << y;
                    }
            }
}

TEST(Picture, EllipseIsSymmetricAboutBothAxesOfItsRectangle)
{
    // Heights go 1, 4, 7 up to 19, which mixes odd and even while keeping the number of pictures
    // down.
    for (int w = 1; w <= 20; ++w)
        for (int h = 1; h <= 20; h += 3) {
            Picture p(PixelFormat::pf24bit);
            p.setSize(w, h);
            p.brushColour = 0x000000;
            p.penColour = 0x0000FF;
            p.ellipse({0, 0, w, h});
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    EXPECT_EQ(p.pixel(x, y), p.pixel(w - 1 - x, y)) << w << "x" << h;
                    EXPECT_EQ(p.pixel(x, y), p.pixel(x, h - 1 - y)) << w << "x" << h;
                }
            // The middle row reaches both sides.
            EXPECT_NE(p.pixel(0, h / 2), kWhite);
            // For an even height, h / 2 is the lower of the two middle rows. Neither brush nor pen
            // is white, so either one passes here.
            EXPECT_NE(p.pixel(w - 1, h / 2), kWhite);
        }
}

TEST(Picture, CircleOfTheRandomPictureHasItsOutlineInThePen)
{
    // A radius-5 circle as the random picture draws one: the centre in the
    // brush, the four extremes in the pen, the corners of the square untouched.
    Picture p(PixelFormat::pf24bit);
    p.setSize(20, 20);
    p.brushColour = RgbColour(0, 128, 0);
    p.penColour = RgbColour(128, 0, 0);
    p.ellipse({5, 5, 15, 15});
    EXPECT_EQ(p.pixel(10, 10), RgbColour(0, 128, 0));
    // The square spans 5 to 14 and its middle is at 10.0. Pixel (5, 9) has its centre 4.5 and 0.5
    // away: 20.25 + 0.25 is within 25, while its left neighbour is outside, so it is rim.
    for (const Point rim : {Point{5, 9}, Point{14, 10}, Point{9, 5}, Point{10, 14}})
        EXPECT_EQ(p.pixel(rim.x, rim.y), RgbColour(128, 0, 0)) << rim.x << "," << rim.y;
    // A corner centre is 4.5 away on both axes, and 40.5 is more than 25. The last two points lie
    // just outside the square.
    for (const Point corner : {Point{5, 5}, Point{14, 5}, Point{5, 14}, Point{14, 14}, Point{4, 10}, Point{15, 10}})
        EXPECT_EQ(p.pixel(corner.x, corner.y), kWhite);
}

TEST(Picture, AssignCopiesAndLeavesBothIndependent)
{
    Picture a = MakePicture(5, 3, Distinct);
    Picture b(PixelFormat::pf32bit);
    // Starts larger than a, so assign has to shrink the picture and not just overwrite a part of
    // it.
    b.setSize(8, 8);
    b.assign(a);
    EXPECT_EQ(b.width(), 5);
    EXPECT_EQ(b.height(), 3);
    EXPECT_EQ(b, a);
    // Each picture is changed in turn, at different pixels, so storage shared in either direction
    // would show.
    a.setPixel(0, 0, kMarker);
    EXPECT_EQ(b.pixel(0, 0), Distinct(0, 0));
    b.setPixel(1, 1, kMarker);
    EXPECT_EQ(a.pixel(1, 1), Distinct(1, 1));
}
