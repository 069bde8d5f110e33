// SPDX-License-Identifier: MIT
// The terminal's images: the frame enlarged evenly, as a sixel image and as an indexed PNG in
// kitty's protocol, each read back by a decoder of the test's own and compared with the frame
// and with colours worked out here; and between palette steps only the colours change.
#include "fixture.h"
#include "image_decode.h"
#include "images.h"
#include "picture/nearest.h"
#include "temp_dir.h"
#include "terminal/paint/image_painter.h"
#include "terminal/proof/image_proof.h"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <map>

namespace {

using host::term::KittyImage;
using host::term::SixelImage;
using test::decode_sixel;
using test::Escape;
using test::escapes;
using test::Sixel;
using test::unbase64;

// The size in pixels a picture is enlarged to; the frame it is made from stays 320 x 200.
struct Size {
    int w, h;
};
// Whole and uneven factors, a height that is no multiple of six, and a box smaller than the frame.
const Size sizes[] = {{320, 200}, {640, 480}, {866, 650}, {641, 481}, {1000, 751}, {200, 150}};

// Only the first 320 * 200 = 64000 bytes are pixels, row after row; the array is 65536 long, and
// the copy needs picture() to give no more than that.
std::array<uint8_t, 65536> frame()
{
    std::array<uint8_t, 65536> v{};
    std::vector<uint8_t> p = test::picture();
    std::copy(p.begin(), p.end(), v.begin());
    // A few lone pixels of colours the cosines never show, so that every colour's run is placed right.
    v[0] = 3;
    // Index 319 ends the top row, 199 * 320 = 63680 begins the bottom one and 100 * 320 + 160 =
    // 32160 lies in the middle, so corners and centre are both covered.
    v[319] = 250;
    v[199 * 320] = 251;
    v[100 * 320 + 160] = 252;
    return v;
}

// The frame pixel an enlarged picture shows at (x, y): the one under that pixel's centre.
uint8_t expected(const std::array<uint8_t, 65536>& v, Size s, int x, int y)
{
    // The half is what makes it the pixel's centre. At width 640, x = 3 gives 3.5 * 320 / 640 =
    // 1.75, so column 1. At width 200, x = 0 and 1 give 0.8 and 2.4, so columns 0 and 2, and
    // column 1 is passed over. The last x stays below 320 at any width, so the index can't leave
    // the frame.
    int fx = int(std::floor((x + 0.5) * 320 / s.w)), fy = int(std::floor((y + 0.5) * 200 / s.h));
    return v[size_t(fy * 320 + fx)];
}

// One byte can't hold a column up to 319, so the column is split over two frames and put together
// again from the rows read back: column 300 is 44 in the low frame and 1 in the high one, and 44 |
// 1 << 8 is 300.
TEST(NearestRows, EachPixelRepeatedEvenlyAcrossAndDown)
{
    // Three frames, whose pixels tell their column's low and high bits and their row.
    std::array<uint8_t, 65536> low{}, high{}, rows{};
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++) {
            low[size_t(y * 320 + x)] = uint8_t(x & 255);
            high[size_t(y * 320 + x)] = uint8_t(x >> 8);
            rows[size_t(y * 320 + x)] = uint8_t(y);
        }
    for (Size s : sizes) {
        SCOPED_TRACE(std::to_string(s.w) + " x " + std::to_string(s.h));
        // One scaler for each frame, since three row pointers are held at once below and nothing
        // here should rest on one object keeping more than one row.
        host::NearestRows a(s.w, s.h), b(s.w, s.h), c(s.w, s.h);
        ASSERT_EQ(a.width(), s.w);
        ASSERT_EQ(a.height(), s.h);
        std::map<int, int> across, down;
        for (int y = 0; y < s.h; y++) {
            const uint8_t* l = a.row(low.data(), y);
            const uint8_t* h = b.row(high.data(), y);
            const uint8_t* r = c.row(rows.data(), y);
            for (int x = 0; x < s.w; x++) {
                int col = l[x] | h[x] << 8, row = r[x];
                ASSERT_EQ(col, int(std::floor((x + 0.5) * 320 / s.w))) << x << ", " << y;
                ASSERT_EQ(row, int(std::floor((y + 0.5) * 200 / s.h))) << x << ", " << y;
                // Columns are counted along the first row only and rows down the first column
                // only; counting at every pixel would multiply each count by the picture's other
                // side.
                if (y == 0)
                    across[col]++;
                if (x == 0)
                    down[row]++;
            }
        }
        // Enlarged, every frame pixel shows, each a whole number of times or one more.
        const std::pair<std::map<int, int>*, std::pair<int, int>> ways[] = {{&across, {s.w, 320}}, {&down, {s.h, 200}}};
        for (auto [times, n] : ways) {
            // A picture smaller than the frame has to leave frame pixels out, so the 200 x 150 box
            // is held only to the exact positions above.
            if (n.first < n.second)
                continue;
            EXPECT_EQ(int(times->size()), n.second);
            for (auto [at, k] : *times) {
                // The division rounded down and rounded up: 866 / 320 allows 2 or 3 times, while
                // 640 / 320 gives 2 both ways and so allows nothing else.
                EXPECT_TRUE(k == n.first / n.second || k == (n.first + n.second - 1) / n.second)
                    << "frame pixel " << at << " shown " << k << " times";
            }
        }
    }
}

// The decoded pixels are register numbers and are compared directly with the frame's bytes, so the
// image must use each colour's own number as its register. The colours are then checked apart from
// the pixels, through the registers the image defines.
TEST(SixelImage, ShowsTheFrameEnlargedInTheDacsColours)
{
    auto v = frame();
    host::Dac dac = test::dac_after(37);
    for (Size s : sizes) {
        SCOPED_TRACE(std::to_string(s.w) + " x " + std::to_string(s.h));
        SixelImage img;
        img.pixels(v.data(), s.w, s.h);
        std::string out;
        img.write(dac, out);
        Sixel d = decode_sixel(out);
        ASSERT_EQ(d.error, "");
        ASSERT_EQ(d.w, s.w);
        ASSERT_EQ(d.h, s.h);
        // The mismatches are summed, so that a misplaced image gives one failure with a count and
        // not one for every pixel.
        int wrong = 0;
        for (int y = 0; y < s.h; y++)
            for (int x = 0; x < s.w; x++)
                wrong += d.px[size_t(y * s.w + x)] != expected(v, s, x, y);
        EXPECT_EQ(wrong, 0);
        for (auto [n, rgb] : d.registers) {
            host::Colour6 c = dac[size_t(n)];
            // Percent is coarser than 8 bits: within half a percent of the exact colour.
            int want[3] = {c.r, c.g, c.b};
            // The DAC's components run from 0 to 63 and a sixel register's from 0 to 100: 32 is
            // 50.79 percent, so 51 passes and 50 does not.
            for (int i = 0; i < 3; i++)
                EXPECT_NEAR(rgb[size_t(i)], want[i] * 100.0 / 63, 0.5) << "register " << n;
        }
        // A negative pixel may pass here because the count above has already caught it: expected()
        // gives only 0 to 255.
        for (int p : d.px)
            EXPECT_TRUE(p < 0 || d.registers.count(p)) << "colour " << p << " never defined";
    }
}

// The margin is asked for when the pixels are set, and it widens the image itself: the decoded
// size must be picture plus margin, with the picture still at the top left.
TEST(SixelImage, MarginsToWholeCellsAreBlackInARegisterOfTheirOwn)
{
    auto v = frame();
    host::Dac dac = test::dac_after(5);
    // A margin on one side, on both sides, and on the other side alone, so that neither direction
    // can lean on the other.
    const struct {
        Size picture;
        host::term::Margin margin;
    } cases[] = {{{849, 637}, {3, 0}}, {{641, 481}, {7, 5}}, {{320, 200}, {0, 4}}};
    for (auto c : cases) {
        SCOPED_TRACE(std::to_string(c.picture.w) + " x " + std::to_string(c.picture.h));
        SixelImage img;
        img.pixels(v.data(), c.picture.w, c.picture.h, c.margin);
        std::string out;
        img.write(dac, out);
        Sixel d = decode_sixel(out);
        ASSERT_EQ(d.error, "");
        int w = c.picture.w + c.margin.right, h = c.picture.h + c.margin.bottom;
        ASSERT_EQ(d.w, w);
        ASSERT_EQ(d.h, h);
        int wrong = 0;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                bool inside = x < c.picture.w && y < c.picture.h;
                // Register 256 is the first number past the 256 palette colours. Frame pixels
                // can't name it, so the margin stays black whatever the palette does.
                wrong += d.px[size_t(y * w + x)] != (inside ? expected(v, c.picture, x, y) : 256);
            }
        EXPECT_EQ(wrong, 0);
        bool any = c.margin.right > 0 || c.margin.bottom > 0;
        // This count has to come before the colour is looked up: indexing the map adds a missing
        // register as {0, 0, 0}, which would pass for black.
        EXPECT_EQ(d.registers.count(256), size_t(any));
        if (any) {
            EXPECT_EQ(d.registers[256], (std::array<int, 3>{0, 0, 0}));
        }
    }
}

// The pixels are set once and written twice with different palettes, which is how the image is
// used while colours cycle. What follows the colour definitions must come out byte for byte the
// same.
TEST(SixelImage, APaletteStepChangesOnlyTheColourDefinitions)
{
    auto v = frame();
    SixelImage img;
    img.pixels(v.data(), 866, 650);
    std::string a, b;
    img.write(test::dac_after(0), a);
    img.write(test::dac_after(1), b);
    // If the two palettes gave the same output, the equal endings below would prove nothing.
    EXPECT_NE(a, b);
    std::string body(img.body());
    // Any string ends with an empty one, so an empty body would make the next two checks hold for
    // nothing.
    ASSERT_FALSE(body.empty());
    ASSERT_TRUE(a.ends_with(body + "\x1b\\"));
    EXPECT_TRUE(b.ends_with(body + "\x1b\\"));
    // The definitions are a small part of the image.
    EXPECT_LT(b.size() - body.size(), 5000u);
}

// The escapes are taken apart, their payloads joined into one PNG file and that file read by the
// PNG reader, so chunking, base64 and the image format are tested together.
TEST(KittyImage, SendsTheFrameEnlargedAsAnIndexedPngOfTheDacsColours)
{
    auto v = frame();
    host::Dac dac = test::dac_after(123);
    test::TempDir dir;
    for (Size s : sizes) {
        SCOPED_TRACE(std::to_string(s.w) + " x " + std::to_string(s.h));
        KittyImage img;
        img.pixels(v.data(), s.w, s.h);
        std::string out, error;
        img.write(dac, 7, out);
        std::vector<Escape> e = escapes(out, error);
        ASSERT_EQ(error, "");
        // The first escape is expected to say that more follow, so there must be a second.
        ASSERT_GE(e.size(), 2u);
        // Transmit and show at once (a=T), as PNG (f=100), with no answers from the terminal (q=2)
        // and the cursor left in place (C=1). The 7 given to write() comes back as i=7, and m=1
        // says that more chunks follow.
        EXPECT_EQ(e[0].keys, "a=T,f=100,q=2,C=1,i=7,p=1,m=1");
        std::string payload;
        for (size_t i = 0; i < e.size(); i++) {
            bool last = i + 1 == e.size();
            // Later chunks carry only the m key; the first one's full set is checked above.
            if (i > 0) {
                EXPECT_EQ(e[i].keys, last ? "m=0" : "m=1");
            }
            // The protocol's limit for one chunk, counted in base64 characters: 4096 of them carry
            // 3072 bytes.
            EXPECT_LE(e[i].payload.size(), 4096u);
            if (!last) {
                // Four characters stand for three whole bytes, so a chunk cut elsewhere would
                // split a byte between escapes. It is also what lets each chunk be decoded by
                // itself below; only the last may end short.
                EXPECT_EQ(e[i].payload.size() % 4, 0u) << "escape " << i;
            }
            payload += unbase64(e[i].payload);
        }
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before it is read back.
        std::ofstream(dir / "frame.png", std::ios::binary) << payload;
        test::Png png = test::read_png(dir / "frame.png");
        ASSERT_TRUE(png.ok);
        ASSERT_EQ(png.width, uint32_t(s.w));
        ASSERT_EQ(png.height, uint32_t(s.h));
        // With a palette image the pixels read are palette indexes, which is why they can be
        // compared with the frame's bytes.
        EXPECT_EQ(png.type, PNG_COLOR_TYPE_PALETTE);
        int wrong = 0;
        for (int y = 0; y < s.h; y++)
            for (int x = 0; x < s.w; x++)
                wrong += png.pixels[size_t(y * s.w + x)] != expected(v, s, x, y);
        EXPECT_EQ(wrong, 0);
        ASSERT_EQ(png.palette.size(), 256u);
        for (int n = 0; n < 256; n++) {
            host::Colour6 c = dac[size_t(n)];
            // A PNG palette holds 8-bit components, so the DAC's 6-bit ones are widened before
            // they are compared.
            std::array<uint8_t, 3> want{test::eight(c.r), test::eight(c.g), test::eight(c.b)};
            EXPECT_EQ(png.palette[size_t(n)], want) << "entry " << n;
        }
    }
}

TEST(KittyImage, APaletteStepChangesOnlyThePalette)
{
    auto v = frame();
    KittyImage img;
    img.pixels(v.data(), 866, 650);
    std::string a = img.png(test::dac_after(0)), b = img.png(test::dac_after(1));
    // The loops below use one index, or one distance from the end, for both strings, which holds
    // only when the lengths are equal.
    ASSERT_EQ(a.size(), b.size());
    // Signature, header and palette: 8 + 25 + 780 bytes; after them every byte is the same.
    size_t first = 0;
    // Walking in from both ends leaves first at the first differing byte and last one past the
    // final one.
    while (first < a.size() && a[first] == b[first])
        first++;
    size_t last = a.size();
    while (last > 0 && a[last - 1] == b[last - 1])
        last--;
    // The header ends at 8 + 25 = 33 and the palette chunk at 33 + 780 = 813. Its 780 bytes are
    // 256 * 3 of colours and 12 of length, type and checksum, and the checksum changes with the
    // colours.
    EXPECT_GE(first, 33u);
    EXPECT_LE(last, 813u);
    std::string sa, sb;
    img.write(test::dac_after(0), 1, sa);
    img.write(test::dac_after(1), 1, sb);
    // Everything after the first escape's terminator. The 813 bytes that may change take 1084
    // base64 characters, so they fit in the first chunk and the later ones can stay as they were.
    size_t head = sa.find("\x1b\\") + 2;
    EXPECT_EQ(sa.substr(head), sb.substr(head)) << "the pixels' escapes differ between steps";
}

TEST(ImageLayout, TheLargest43BoxCentredToTheNearestCell)
{
    using host::term::Protocol;
    // Worked by hand: the box is min(width, height * 4 / 3) across and 3/4 of that down; the
    // spare cells split as evenly as whole cells allow, the odd one before the picture.
    const struct {
        const char* terminal;
        Protocol p;
        // The terminal's size in cells, then one cell's size in pixels.
        int cols, rows, cw, ch;
        // Mixed units: left and top count cells, width and height count pixels.
        int left, top, width, height;
    } cases[] = {
        {"xterm as a VT340 at 100 x 30, last row free", Protocol::sixel, 100, 30, 6, 13, 8, 0, 502, 376},
        {"konsole at 100 x 30", Protocol::kitty, 100, 30, 8, 17, 8, 0, 680, 510},
        {"mlterm at 160 x 50, last row free", Protocol::sixel, 160, 50, 10, 19, 18, 0, 1241, 930},
        {"tall: spare rows above and below", Protocol::kitty, 40, 40, 10, 20, 0, 13, 400, 300},
        {"wide by less than a cell", Protocol::kitty, 54, 20, 10, 20, 0, 0, 533, 399},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.terminal);
        // The first case, traced: 29 free rows of 13 are 377 pixels, 377 * 4 / 3 gives 502 across
        // and 3/4 of that 376 down. The 502 pixels touch 84 columns of 6, and half of the 16 left
        // over is 8. For konsole 15 columns are spare, 8 before the picture and 7 after.
        host::term::ImageLayout l = host::term::lay_out_image(c.p, c.cols, c.rows, c.cw, c.ch);
        EXPECT_TRUE(l.fits());
        EXPECT_EQ(l.left, c.left);
        EXPECT_EQ(l.top, c.top);
        EXPECT_EQ(l.width, c.width);
        EXPECT_EQ(l.height, c.height);
        // Inside the terminal, with a sixel image's last row left free.
        EXPECT_LE(l.left * c.cw + l.width, c.cols * c.cw);
        // The comparison counts as 1 for sixel and 0 otherwise, which takes the last row away for
        // sixel only.
        EXPECT_LE(l.top * c.ch + l.height, (c.rows - (c.p == Protocol::sixel)) * c.ch);
    }
    // 48 x 32 pixels is still some room, so fits() refuses more than an empty box.
    EXPECT_FALSE(host::term::lay_out_image(Protocol::kitty, 6, 2, 8, 16).fits());
    // The only row is the one a sixel image must leave free, so no height remains.
    EXPECT_FALSE(host::term::lay_out_image(Protocol::sixel, 80, 1, 8, 16).fits());
    // A cell size of zero must give a plain refusal, not a division by zero.
    EXPECT_FALSE(host::term::lay_out_image(Protocol::kitty, 80, 24, 0, 0).fits());
}

TEST(Base64, EncodesAsTheStandardSays)
{
    // RFC 4648's own examples.
    const std::pair<const char*, const char*> cases[] = {{"", ""},
                                                         {"f", "Zg=="},
                                                         {"fo", "Zm8="},
                                                         {"foo", "Zm9v"},
                                                         {"foob", "Zm9vYg=="},
                                                         {"fooba", "Zm9vYmE="},
                                                         {"foobar", "Zm9vYmFy"}};
    for (auto [in, out] : cases)
        EXPECT_EQ(host::term::base64(in), out) << in;
    // The length is given because the text holds a NUL. Bytes from 80h up must not be taken as
    // negative, and the result uses the alphabet's last two characters, + and /.
    EXPECT_EQ(host::term::base64(std::string("\xff\x00\xfe", 3)), "/wD+");
}

}

namespace proof {

using host::keys::Reply;
using host::term::Colours;

// Terminals as they answered here (Debian 12 under Xvfb): the first question's answers, and
// those to the sixel test (colour registers, then where the cursor is after the test image at
// row 3, column 5).
struct Case {
    const char* terminal;
    std::vector<Reply> first;
    std::string attributes;         // the device attributes' parameters
    std::vector<Reply> sixel_test;  // empty: never asked
    // Empty when neither way of drawing is proven, so that images are not used.
    std::optional<Colours> chosen;
    // The count the terminal states, 0 if it states none; compared only in cases where the sixel
    // test is asked.
    int registers;
};

const Reply kitty_ok{Reply::apc, "Gi=31;OK"};

TEST(ProvenImages, OnlyWhatTheTerminalShowsItDraws)
{
    // The cursor is the proof. From row 3, column 5, an answer in row 7 means an image was drawn;
    // 3;37 means the bytes were printed as text, and 3;5 that nothing happened. A stated 16
    // registers is refused although the image was drawn, while silence about registers is
    // accepted.
    const Case cases[] = {
        {"konsole 22.12", {kitty_ok, {Reply::secondary_attributes, "1;115;0"}}, "62;1;4", {}, Colours::kitty, 0},
        {"kitty 0.26: right, but a whole core",
         {kitty_ok, {Reply::secondary_attributes, "1;4000;26"}},
         "62;",
         {},
         std::nullopt,
         0},
        {"xterm -ti vt340",
         {{Reply::secondary_attributes, "19;379;0"}},
         "63;1;2;4;6;9;15;16;22;28",
         {{Reply::graphics_attributes, "1;0;1024"}, {Reply::cursor_report, "7;5"}},
         Colours::sixel,
         1024},
        {"mlterm 3.9",
         {{Reply::secondary_attributes, "24;279;0"}},
         "63;1;2;3;4;6;7;15;18;22;29",
         {{Reply::graphics_attributes, "1;0;1024"}, {Reply::cursor_report, "7;5"}},
         Colours::sixel,
         1024},
        {"konsole's sixel alone, saying nothing of registers",
         {},
         "62;1;4",
         {{Reply::cursor_report, "7;1"}},
         Colours::sixel,
         0},
        {"sixel named but printed as text", {}, "62;4", {{Reply::cursor_report, "3;37"}}, std::nullopt, 0},
        {"sixel named but ignored", {}, "62;4", {{Reply::cursor_report, "3;5"}}, std::nullopt, 0},
        {"sixel with the VT340's 16 registers",
         {},
         "63;4",
         {{Reply::graphics_attributes, "1;0;16"}, {Reply::cursor_report, "7;5"}},
         std::nullopt,
         16},
        {"no answer to the cursor question", {}, "62;4", {{Reply::graphics_attributes, "1;0;256"}}, std::nullopt, 256},
        {"xterm (default)",
         {{Reply::secondary_attributes, "41;379;0"}},
         "64;1;2;6;9;15;16;17;18;21;22;28",
         {},
         std::nullopt,
         0},
        {"qterminal, urxvt", {}, "1;2", {}, std::nullopt, 0},
        {"an answer not OK", {{Reply::apc, "Gi=31;ENOTSUPPORTED:no"}}, "62;", {}, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.terminal);
        host::term::Answer first{c.first, true, c.attributes, {}};
        int asked = 0;
        host::term::Ask ask = [&](const std::string& q) {
            asked++;
            // The test image is a sixel at row 3, column 5, then the cursor question.
            EXPECT_NE(q.find("\x1b[3;5H\x1bP"), std::string::npos);
            // The cursor question has to come last, so that its answer tells where the image left
            // the cursor.
            EXPECT_TRUE(q.ends_with("\x1b[6n"));
            return host::term::Answer{c.sixel_test, true, c.attributes, {}};
        };
        // No case expects -1, so a count left unset shows up below.
        int registers = -1;
        EXPECT_EQ(host::term::proven_images(ask, first, registers), c.chosen);
        // Asked once at most, and only if the attributes name sixel (4) and kitty's protocol has
        // not answered: konsole names 4 too, but its OK settles the matter first.
        EXPECT_EQ(asked, c.sixel_test.empty() ? 0 : 1);
        if (!c.sixel_test.empty()) {
            // Checked for refused terminals as well: the count is reported even when it is the
            // reason for refusing.
            EXPECT_EQ(registers, c.registers);
        }
    }
}

}
