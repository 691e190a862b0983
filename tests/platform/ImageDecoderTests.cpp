/*
 * Feeds the image decoder sound images, damaged ones and small files that declare enormous sizes,
 * and checks the format, declared size, decoded size and pixels it reports. Most tests walk a
 * table of cases and put the case's name into their messages; a width of 0 or an empty optional
 * stands for a refusal. The helpers build or patch files byte by byte where an ordinary encoder
 * would not write them. Plain decoding returns its image directly, while background decoding
 * delivers through a callback and needs the main loop to run.
 */
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "platform/ImageDecoder.h"
#include "platform/MainLoop.h"
#include "support/Limits.h"
#include "support/TestImages.h"

using namespace orvo;

namespace {

// Also the colour that test::gifImage is expected to show.
constexpr Color red{255, 0, 0};

// Asks gdk-pixbuf at run time, since its loaders are modules that may differ between machines.
bool loaderInstalled(const char* name) {
    GSList* formats = gdk_pixbuf_get_formats();
    bool found = false;
    for (GSList* f = formats; f; f = f->next) {
        // The name is a copy to be freed for each entry, while the formats belong to gdk-pixbuf;
        // that is why only the list itself is freed after the loop.
        gchar* formatName = gdk_pixbuf_format_get_name(static_cast<GdkPixbufFormat*>(f->data));
        found = found || g_strcmp0(formatName, name) == 0;
        g_free(formatName);
    }
    g_slist_free(formats);
    return found;
}

// A 1 by 1 icon of one bit a pixel, written out byte by byte: its directory,
// its bitmap header naming `colours` palette entries (0: as many as the depth
// allows), a two-colour palette and its two rows (colour, then mask).
Bytes oneBitIcon(std::uint32_t colours) {
    // Picks one byte of the count for the little-endian header field: 0x02008B00 is written as 00
    // 8B 00 02. The palette in the file keeps its two entries whatever the count says.
    const auto b = [colours](int shift) { return static_cast<std::uint8_t>((colours >> shift) & 0xFF); };
    // The directory's numbers must follow the layout: the image starts at 6 + 16 = 22, and its
    // length is 40 for the header, 8 for the palette and 4 for each of the two padded rows, 56 in
    // all. Palette entries are stored blue first, so 0, 0, 255 is red.
    return Bytes{
        0,    0,    1,     0,     1,   0,  // an icon file of one image
        1,    1,    0,     0,     1,   0,   1,   0,
        56,   0,    0,     0,     22,  0,   0,   0,  // 1x1, 1 bit, 56 bytes at 22
        40,   0,    0,     0,     1,   0,   0,   0,
        2,    0,    0,     0,     1,   0,   1,   0,  // header: 1 wide, 2 tall (with mask), 1 bit
        0,    0,    0,     0,     0,   0,   0,   0,
        0,    0,    0,     0,     0,   0,   0,   0,  // no compression, sizes, resolution
        b(0), b(8), b(16), b(24), 0,   0,   0,   0,  // palette length, important colours
        0,    0,    255,   0,     255, 255, 255, 0,  // red, white
        0,    0,    0,     0,     0,   0,   0,   0,  // the pixel (red), its mask (shown)
    };
}

// A JPEG of 1 by 1 pixels whose frame header says `width` by `height`.
Bytes jpegDeclaring(std::uint16_t width, std::uint16_t height) {
    Bytes jpeg = test::encodedImage("jpeg", 1, 1, red);
    // Starts behind the two bytes of the start marker and looks for FF C0, the baseline frame
    // header. After the marker come two length bytes and one precision byte, then height and
    // width, high byte first, hence offsets 5 to 8. The loop's bound keeps the last of them inside
    // the data.
    for (std::size_t at = 2; at + 9 < jpeg.size(); ++at) {
        if (jpeg[at] == 0xFF && jpeg[at + 1] == 0xC0) {
            jpeg[at + 5] = static_cast<std::uint8_t>(height >> 8);
            jpeg[at + 6] = static_cast<std::uint8_t>(height);
            jpeg[at + 7] = static_cast<std::uint8_t>(width >> 8);
            jpeg[at + 8] = static_cast<std::uint8_t>(width);
            return jpeg;
        }
    }
    // Reached when the encoder wrote another kind of frame; throwing keeps an unpatched 1 by 1
    // image from passing for a huge one.
    throw std::runtime_error("no frame header in the encoded JPEG");
}

// Takes its data by value, so the caller's image stays whole. size must not exceed the data's
// length, or resize would pad with zeros instead of cutting.
Bytes cut(Bytes data, std::size_t size) {
    data.resize(size);
    return data;
}

// The bombs of a hostile page: a few hundred kilobytes at most, each
// declaring 65535 by 65535 pixels.
struct Bomb {
    const char* name;
    Bytes data;
};
// 65535 is the largest side that the 16-bit fields of GIF and JPEG can state. Decoded at four
// bytes a pixel, such an image would take about 17 GB.
std::vector<Bomb> bombs() {
    const Bytes png = test::pngBomb(65535, 65535);
    return {
        {"png", png},
        {"ico holding the png", test::icoHolding(png)},
        {"gif", test::gifImage(65535, 65535)},
        {"webp", test::webpDeclaring(65535, 65535)},
        {"jpeg", jpegDeclaring(65535, 65535)},
    };
}

}  // namespace

TEST(ImageDecoder, ReadsTheDeclaredSizeFromTheHeader) {
    struct Case {
        const char* name;
        Bytes data;
        std::optional<ImageDecoder::Size> size;
    };
    // A frame placed past the right edge of its screen.
    Bytes gifFrameOutside = test::gifImage(10, 10);
    // Bytes 20 and 21 are the frame's left edge, low byte first: 0xFFF0 is 65520. With a frame 10
    // wide the expected width is 65530, so the size has to cover the frame and not just the 10 by
    // 10 screen.
    gifFrameOutside[20] = 0xF0;
    gifFrameOutside[21] = 0xFF;
    const Bytes png = test::encodedImage("png", 3, 2, red);
    // The icons holding a PNG expect the larger of two statements: the directory's 256 wins over a
    // 3 by 2 PNG, and the PNG's 65535 wins over the directory. SVG and BMP are sound images here,
    // yet no size is read for them.
    const Case cases[] = {
        {"png", png, ImageDecoder::Size{3, 2}},
        {"jpeg", test::encodedImage("jpeg", 5, 4, red), ImageDecoder::Size{5, 4}},
        {"ico of a bitmap", test::encodedImage("ico", 16, 16, red), ImageDecoder::Size{16, 16}},
        {"ico of one bit a pixel", oneBitIcon(0), ImageDecoder::Size{1, 1}},
        {"ico holding a png, listed as 256", test::icoHolding(png), ImageDecoder::Size{256, 256}},
        {"gif", test::gifImage(300, 20), ImageDecoder::Size{300, 20}},
        {"gif with a frame outside its screen", gifFrameOutside, ImageDecoder::Size{0xFFF0 + 10, 10}},
        {"webp", test::webpImage(), ImageDecoder::Size{1, 1}},
        {"png bomb", test::pngBomb(65535, 65535), ImageDecoder::Size{65535, 65535}},
        {"png bomb in an ico", test::icoHolding(test::pngBomb(65535, 65535)), ImageDecoder::Size{65535, 65535}},
        {"gif bomb", test::gifImage(65535, 65535), ImageDecoder::Size{65535, 65535}},
        {"webp bomb", test::webpDeclaring(65535, 65535), ImageDecoder::Size{65535, 65535}},
        {"jpeg bomb", jpegDeclaring(65535, 65535), ImageDecoder::Size{65535, 65535}},
        {"png cut inside its header", cut(png, 20), std::nullopt},
        {"jpeg cut before its frame header", cut(test::encodedImage("jpeg", 5, 4, red), 4), std::nullopt},
        {"ico cut inside its directory", cut(oneBitIcon(0), 12), std::nullopt},
        {"webp without a bitstream", cut(test::webpImage(), 12), std::nullopt},
        {"svg", test::svgImage(), std::nullopt},
        {"bmp", test::encodedImage("bmp", 2, 2, red), std::nullopt},
        {"empty", Bytes{}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto size = ImageDecoder::declaredSize(c.data);
        EXPECT_EQ(size.has_value(), c.size.has_value()) << c.name;
        // The expectation above does not stop the test, so both sides are checked before either is
        // dereferenced.
        if (size && c.size) {
            EXPECT_EQ(size->width, c.size->width) << c.name;
            EXPECT_EQ(size->height, c.size->height) << c.name;
        }
    }
}

TEST(ImageDecoder, RefusesBombsByTheirHeaders) {
    // The bomb's builder makes a real image: at a small size it decodes.
    const auto small = ImageDecoder::decode(test::pngBomb(64, 48));
    ASSERT_TRUE(small) << "the PNG bomb's builder makes no valid PNG";
    EXPECT_EQ(small->get_width(), 64);
    for (const auto& bomb : bombs()) {
        // Keeps the files small, so that the declared pixels are what is being tested and not the
        // length of the data.
        EXPECT_LT(bomb.data.size(), 999'999u) << bomb.name;
        EXPECT_FALSE(ImageDecoder::decode(bomb.data)) << bomb.name;
    }
}

TEST(ImageDecoder, DecodesInTheBackgroundAndReducesToTheFit) {
    struct Case {
        const char* name;
        Bytes data;
        int fit;
        int width;  // 0: no image
        int height;
    };
    // The fit is the side of a square box, and proportions are kept: 600 by 300 in 256 gives 256
    // by 128, and 30 by 90 in 45 is halved to 15 by 45. An image that already fits is not
    // enlarged.
    const Case cases[] = {
        {"larger than the fit", test::encodedImage("png", 600, 300, red), 256, 256, 128},
        {"taller than the fit", test::encodedImage("png", 30, 90, red), 45, 15, 45},
        {"within the fit", test::encodedImage("png", 20, 10, red), 256, 20, 10},
        {"a bomb", test::pngBomb(65535, 65535), 256, 0, 0},
        {"no image", test::svgImage(), 256, 0, 0},
    };
    for (const auto& c : cases) {
        // Two levels: the optional tells whether the callback has run, the pointer inside it
        // whether there was an image. It is declared before job and so outlives it.
        std::optional<Glib::RefPtr<Gdk::Texture>> result;
        auto job = ImageDecoder::decodeInBackground(c.data, c.fit, [&](auto image) { result = image; });
        // The callback must wait for the main loop, so that a caller holds the job before any
        // result arrives.
        EXPECT_FALSE(result) << c.name << ": delivered before the call returned";
        ASSERT_TRUE(runMainLoopUntil([&] { return result.has_value(); }, test::patience)) << c.name;
        if (c.width == 0) {
            EXPECT_FALSE(*result) << c.name;
            // The checks below dereference the image, which is null in this case.
            continue;
        }
        ASSERT_TRUE(*result) << c.name;
        EXPECT_EQ((*result)->get_width(), c.width) << c.name;
        EXPECT_EQ((*result)->get_height(), c.height) << c.name;
        // The source is one flat colour, so scaling must leave it exactly red.
        EXPECT_EQ(test::pixelAt(*result, 0, 0), red) << c.name;
    }
}

TEST(ImageDecoder, TellsTheFormatByMagicBytes) {
    struct Case {
        const char* name;
        Bytes data;
        ImageDecoder::Format format;
    };
    // The last cases sit close to accepted formats. RIFF is shared with WebP, and only bytes 8 to
    // 11 tell them apart; a cursor differs from an icon in its type field, 2 instead of 1.
    const Case cases[] = {
        {"png", test::encodedImage("png", 2, 2, red), ImageDecoder::Format::png},
        {"jpeg", test::encodedImage("jpeg", 2, 2, red), ImageDecoder::Format::jpeg},
        {"ico", test::encodedImage("ico", 16, 16, red), ImageDecoder::Format::ico},
        {"gif", test::gifImage(), ImageDecoder::Format::gif},
        {"webp", test::webpImage(), ImageDecoder::Format::webp},
        {"bmp", test::encodedImage("bmp", 2, 2, red), ImageDecoder::Format::unknown},
        {"tiff", test::encodedImage("tiff", 2, 2, red), ImageDecoder::Format::unknown},
        {"svg", test::svgImage(), ImageDecoder::Format::unknown},
        {"RIFF without WEBP", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '},
         ImageDecoder::Format::unknown},
        {"cursor", Bytes{0, 0, 2, 0, 1, 0}, ImageDecoder::Format::unknown},
        {"empty", Bytes{}, ImageDecoder::Format::unknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ImageDecoder::formatOf(c.data), c.format) << c.name;
}

TEST(ImageDecoder, DecodesOnlyTheIconFormats) {
    struct Case {
        const char* name;
        Bytes data;
        int width;  // 0: no image
    };
    Bytes truncated = test::encodedImage("png", 8, 8, red);
    truncated.resize(truncated.size() / 2);
    Bytes svgAfterPngSignature = test::encodedImage("png", 1, 1, red);
    // Keeps just the eight signature bytes; the SVG text is appended further down. The result is a
    // PNG by its first bytes and an SVG by its content, and must not reach an SVG loader.
    svgAfterPngSignature.resize(8);
    const Bytes svg = test::svgImage();
    // The first directory entry's image offset (bytes 18 to 21) pointing 2 GB on,
    // its directory claiming more entries than the file holds, and its image cut short.
    const Bytes ico = test::encodedImage("ico", 16, 16, red);
    Bytes icoOffsetPastEnd = ico;
    // Low byte first this reads 0x78160000, or 2014707712, which still fits a signed 32-bit
    // number.
    icoOffsetPastEnd[18] = 0x00;
    icoOffsetPastEnd[19] = 0x00;
    icoOffsetPastEnd[20] = 0x16;
    icoOffsetPastEnd[21] = 0x78;
    Bytes icoDirectoryPastEnd = ico;
    // Bytes 4 and 5 count the entries. 65535 entries of 16 bytes would need 1048560 bytes of
    // directory.
    icoDirectoryPastEnd[4] = 0xFF;
    icoDirectoryPastEnd[5] = 0xFF;
    Bytes icoCut = ico;
    icoCut.pop_back();
    svgAfterPngSignature.insert(svgAfterPngSignature.end(), svg.begin(), svg.end());
    // maxSide itself is accepted and one more is refused, in width and in height. One bit a pixel
    // allows two colours, so palette counts of 0 and 2 decode, while 3 and 0x02008B00 (33590016)
    // are refused.
    const Case cases[] = {
        {"png", test::encodedImage("png", 3, 2, red), 3},
        {"jpeg", test::encodedImage("jpeg", 5, 4, red), 5},
        {"ico", test::encodedImage("ico", 16, 16, red), 16},
        {"gif", test::gifImage(), 1},
        {"png of the largest side", test::encodedImage("png", ImageDecoder::maxSide, 1, red),
         ImageDecoder::maxSide},
        {"png wider than the largest side", test::encodedImage("png", ImageDecoder::maxSide + 1, 1, red), 0},
        {"gif wider than the largest side", test::gifImage(ImageDecoder::maxSide + 1, 1), 0},
        {"jpeg taller than the largest side", test::encodedImage("jpeg", 1, ImageDecoder::maxSide + 1, red),
         0},
        // The loaders for these are installed, but outside bytes never reach them.
        {"svg", svg, 0},
        {"bmp", test::encodedImage("bmp", 2, 2, red), 0},
        {"tiff", test::encodedImage("tiff", 2, 2, red), 0},
        {"svg behind a png signature", svgAfterPngSignature, 0},
        {"truncated png", truncated, 0},
        {"ico whose image lies past its end", icoOffsetPastEnd, 0},
        {"ico whose directory runs past its end", icoDirectoryPastEnd, 0},
        {"ico cut short", icoCut, 0},
        {"ico of one bit a pixel", oneBitIcon(0), 1},
        {"ico naming its whole palette", oneBitIcon(2), 1},
        {"ico naming a palette longer than its depth allows", oneBitIcon(3), 0},
        {"ico naming a palette of millions of colours", oneBitIcon(0x02008B00), 0},
        {"text", Bytes{'h', 'e', 'l', 'l', 'o'}, 0},
        {"empty", Bytes{}, 0},
    };
    for (const auto& c : cases) {
        const auto image = ImageDecoder::decode(c.data);
        if (c.width == 0) {
            EXPECT_FALSE(image) << c.name;
        } else {
            ASSERT_TRUE(image) << c.name;
            EXPECT_EQ(image->get_width(), c.width) << c.name;
        }
    }
}

TEST(ImageDecoder, DecodedPixelsKeepTheirColour) {
    // Three different channel values, so swapped channels would show; PNG is lossless, which
    // permits an exact comparison.
    const auto image = ImageDecoder::decode(test::encodedImage("png", 4, 4, {12, 200, 99}));
    ASSERT_TRUE(image);
    EXPECT_EQ(test::pixelAt(image, 2, 2), (Color{12, 200, 99}));
    const auto gif = ImageDecoder::decode(test::gifImage());
    ASSERT_TRUE(gif);
    EXPECT_EQ(test::pixelAt(gif, 0, 0), red);
}

TEST(ImageDecoder, DecodesWebp) {
    // The loader is a separate package, so its absence skips this test instead of failing it.
    if (!loaderInstalled("webp"))
        GTEST_SKIP() << "the WebP loader for gdk-pixbuf (webp-pixbuf-loader) is not installed";
    const auto image = ImageDecoder::decode(test::webpImage());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->get_width(), 1);
}
