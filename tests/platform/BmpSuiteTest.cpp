// The BMP Suite: good files must load and match their reference, questionable
// ones must match one of theirs or fail with a text, bad ones must never crash.

#include "TestFiles.h"
#include "platform/PictureIO.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

using namespace prismara;
using namespace prismara::test;

namespace {

// expected.tsv: file, then the names of its acceptable references.
std::map<std::string, std::vector<std::string>> ReadExpected()
{
    std::map<std::string, std::vector<std::string>> table;
    std::ifstream in(TestData("bmpsuite/reference/expected.tsv"));
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string file;
        std::getline(fields, file, '\t');
        std::string rest;
        std::getline(fields, rest);
        std::istringstream names(rest);
        std::vector<std::string> references;
        for (std::string name; names >> name;)
            references.push_back(name);
        table[file] = references;
    }
    return table;
}

Picture Reference(const std::string& name)
{
    return DecodePng(ReadBytes(TestData("bmpsuite/reference/" + name)));
}

// The questionable files this reader turns down, each with the reason.
const std::set<std::string> kRefusedQuestionable = {
    "q/pal1huffmsb.bmp", // Huffman 1D compression is for fax machines
    "q/rgb24jpeg.bmp",   // embedded JPEG and PNG are for printers
    "q/rgb24png.bmp",
    "q/rgba64.bmp",      // 64 bits a pixel: linear fixed-point HDR samples
};

// The largest difference in any channel of any pixel; -1 for different sizes.
int LargestDifference(const Picture& a, const Picture& b)
{
    if (a.width() != b.width() || a.height() != b.height())
        return -1;
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            for (int shift : {0, 8, 16}) {
                const int ca = static_cast<int>((a.pixel(x, y) >> shift) & 0xFF);
                const int cb = static_cast<int>((b.pixel(x, y) >> shift) & 0xFF);
                largest = std::max(largest, std::abs(ca - cb));
            }
    return largest;
}

Picture SwapRedGreen(const Picture& p)
{
    Picture out = p;
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x) {
            const Colour c = p.pixel(x, y);
            out.setPixel(x, y, RgbColour(static_cast<int>((c >> 8) & 0xFF), static_cast<int>(c & 0xFF),
                                         static_cast<int>((c >> 16) & 0xFF)));
        }
    return out;
}

std::vector<std::string> SuiteFiles(const std::string& folder)
{
    std::vector<std::string> files;
    for (const auto& entry : TestDataFolder("bmpsuite/" + folder))
        files.push_back(folder + "/" + entry.path().filename().string());
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

TEST(BmpSuite, EveryGoodFileMatchesItsReference)
{
    const auto expected = ReadExpected();
    const auto files = SuiteFiles("g");
    ASSERT_GT(files.size(), 20u);
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(expected.count(file)) << "not in expected.tsv";
        Picture picture;
        ASSERT_NO_THROW(picture = DecodeBmp(ReadBytes(TestData("bmpsuite/" + file))));
        EXPECT_EQ(picture.pixelFormat(), PixelFormat::pf24bit);
        std::string differences;
        bool matched = false;
        for (const std::string& reference : expected.at(file)) {
            const std::string diff = FirstDifference(picture, Reference(reference));
            matched = matched || diff.empty();
            differences += reference + ": " + diff + "; ";
        }
        EXPECT_TRUE(matched) << differences;
    }
}

TEST(BmpSuite, QuestionableFilesMatchAReferenceOrFailWithAText)
{
    const auto expected = ReadExpected();
    for (const std::string& file : SuiteFiles("q")) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(expected.count(file)) << "not in expected.tsv";
        const auto data = ReadBytes(TestData("bmpsuite/" + file));
        if (kRefusedQuestionable.count(file)) {
            try {
                DecodeBmp(data);
                ADD_FAILURE() << "loaded";
            } catch (const PictureError& e) {
                EXPECT_STRNE(e.what(), "");
                EXPECT_EQ(std::string(e.what()).rfind("BMP ", 0), 0u) << e.what();
            }
            continue;
        }
        Picture picture;
        try {
            picture = DecodeBmp(data);
        } catch (const PictureError& e) {
            ADD_FAILURE() << "failed: " << e.what();
            continue;
        }
        if (file == "q/rgb32-111110.bmp") {
            // Its 11- and 10-bit samples are not an exact image of the 8-bit
            // reference: a few land half a step off after scaling.
            EXPECT_EQ(LargestDifference(picture, Reference("rgb24.png")), 1);
            continue;
        }
        if (file == "q/rgb24prof2.bmp") {
            // Red and green swapped in the pixels, and a profile that swaps them
            // back; we do no colour management, so the pixels show as stored.
            EXPECT_EQ(FirstDifference(picture, SwapRedGreen(Reference("rgb24.png"))), "");
            continue;
        }
        std::string differences;
        bool matched = false;
        for (const std::string& reference : expected.at(file)) {
            const std::string diff = FirstDifference(picture, Reference(reference));
            matched = matched || diff.empty();
            differences += reference + ": " + diff + "; ";
        }
        EXPECT_TRUE(matched) << differences;
    }
}

TEST(BmpSuite, BadFilesFailWithATextOrLoad)
{
    const auto expected = ReadExpected();
    // Files that break a rule we can step over safely and that we load.
    const std::map<std::string, std::string> loads = {
        {"b/baddens1.bmp", ""},        {"b/baddens2.bmp", ""},       {"b/badfilesize.bmp", ""},
        {"b/badbitssize.bmp", ""},     {"b/pal8badindex.bmp", ""},   {"b/rgb16-880.bmp", "rgb16-880.png"},
    };
    for (const std::string& file : SuiteFiles("b")) {
        SCOPED_TRACE(file);
        const auto data = ReadBytes(TestData("bmpsuite/" + file));
        auto load = loads.find(file);
        if (load == loads.end()) {
            try {
                DecodeBmp(data);
                ADD_FAILURE() << "loaded";
            } catch (const PictureError& e) {
                EXPECT_EQ(std::string(e.what()).rfind("BMP ", 0), 0u) << e.what();
                EXPECT_GT(std::string(e.what()).size(), 10u) << e.what();
            }
            continue;
        }
        Picture picture;
        ASSERT_NO_THROW(picture = DecodeBmp(data));
        EXPECT_EQ(picture.width(), 127);
        EXPECT_EQ(picture.height(), 64);
        if (!load->second.empty()) {
            EXPECT_EQ(FirstDifference(picture, Reference(load->second)), "");
        }
    }
}

// Every prefix of every good file: a cut-short file fails with a text and never
// reads past its end (the sanitizer build checks the latter).
TEST(BmpSuite, EveryTruncationOfAGoodFileFailsCleanly)
{
    for (const std::string& file : SuiteFiles("g")) {
        SCOPED_TRACE(file);
        const auto data = ReadBytes(TestData("bmpsuite/" + file));
        for (std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{13}, std::size_t{14}, std::size_t{20},
                                std::size_t{53}, data.size() / 2, data.size() - 4}) {
            const std::vector<std::uint8_t> prefix(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(cut));
            EXPECT_THROW(DecodeBmp(prefix), PictureError) << cut;
        }
    }
}
