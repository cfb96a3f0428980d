/*
 * Runs the zarnok program as a child process for each test, gives every test its own Scratch
 * folder, and reads the PNG written by `render` back with stb_image. One test compares the sample
 * model's picture with a reference picture, within a tolerance loose enough for driver differences
 * yet too tight to accept the mirror image. Other tests check that --size, --view and --background
 * reach the picture, that their values are matched in any case, and what the program prints, with
 * and without --quiet. The rest check that wrong input or an unusable output gives one line on
 * stderr, the right exit status, and no file.
 */
#include <gtest/gtest.h>
#include <stb_image.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ProgramResult;

// A directory of the test's own, removed afterwards.
struct Scratch {
    fs::path dir;
    // The process id and the test's name make the folder distinct for each test and each run;
    // remove_all clears anything left under that name before the folder is made again.
    Scratch() {
        dir = fs::temp_directory_path() /
              ("zarnok_render_" + std::to_string(getpid()) + "_" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    // Removes the folder and everything the program wrote, even when an assertion ended the test
    // early.
    ~Scratch() { fs::remove_all(dir); }
};

// Puts the program's path in front as argv[0]; when the process cannot be run at all, the failure
// is recorded and an empty ProgramResult is returned, so the caller's own checks on it fail as
// well.
ProgramResult Zarnok(std::vector<std::string> args,
                     const testing_support::RunOptions& options = {}) {
    args.insert(args.begin(), ZARNOK_PROGRAM);
    auto run = testing_support::RunProgram(args, options);
    if (!run) {
        ADD_FAILURE() << run.GetError().message;
        return {};
    }
    EXPECT_FALSE(run->timedOut);
    return std::move(run).Value();
}

// Counts newlines, so a single message that ends in '\n' counts as 1.
int Lines(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
    // Pixels are stored row by row with 4 bytes each: for width 256, (1, 2) channel 3 reads byte
    // (2 * 256 + 1) * 4 + 3 = 2055.
    unsigned char At(int x, int y, int channel) const {
        return rgba[(static_cast<std::size_t>(y) * width + x) * 4 + channel];
    }
};

// Read with stb_image, independently of the program's own PNG code.
Picture Load(const fs::path& path) {
    Picture picture;
    int channels = 0;
    // Asking for 4 channels gives RGBA whatever the file stores, so At and Compare can always step
    // by 4.
    unsigned char* pixels = stbi_load(path.c_str(), &picture.width, &picture.height, &channels, 4);
    if (pixels == nullptr) {
        // Records the failure and returns an empty picture.
        ADD_FAILURE() << path << ": " << stbi_failure_reason();
        return {};
    }
    picture.rgba.assign(pixels, pixels + std::size_t(picture.width) * picture.height * 4);
    stbi_image_free(pixels);
    return picture;
}

struct Difference {
    double meanPerChannel = 0;  // mean absolute difference of a channel, in levels
    double farShare = 0;        // the share of pixels with some channel off by more than 32
};

// Walks as many pixels as a holds, so callers first make sure b is the same size. Alpha counts
// like the colours: a pixel off by (40, 0, 0, 0) adds 40 to the sum and counts as far.
Difference Compare(const Picture& a, const Picture& b) {
    Difference d;
    const std::size_t pixels = a.rgba.size() / 4;
    std::size_t far = 0;
    double sum = 0;
    for (std::size_t p = 0; p < pixels; ++p) {
        int worst = 0;
        for (int c = 0; c < 4; ++c) {
            const int delta = std::abs(a.rgba[p * 4 + c] - b.rgba[p * 4 + c]);
            sum += delta;
            worst = std::max(worst, delta);
        }
        far += worst > 32;
    }
    d.meanPerChannel = sum / (pixels * 4.0);
    d.farShare = static_cast<double>(far) / pixels;
    return d;
}

// Within these a picture matches the reference: llvmpipe versions and GPU drivers rasterise,
// filter and resolve samples slightly differently, which moves edge pixels and a level or two
// elsewhere.
bool Matches(const Difference& d) {
    // At 256 x 256 a far share of 0.02 allows about 1310 pixels that differ by more than 32
    // levels.
    return d.meanPerChannel < 2.0 && d.farShare < 0.02;
}

TEST(RenderProgram, SampleMatchesItsReferencePicture) {
    Scratch scratch;
    const fs::path out = scratch.dir / "camp.png";
    const ProgramResult run =
        Zarnok({"render", ZARNOK_SAMPLE_MODEL, "-o", out.string(), "--size", "256x256"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const Picture drawn = Load(out);
    const Picture reference = Load(ZARNOK_REFERENCE_PICTURE);
    // Compare indexes b by a's size, so both sizes are checked before it runs.
    ASSERT_EQ(drawn.width, 256);
    ASSERT_EQ(drawn.height, 256);
    ASSERT_EQ(reference.width, 256);
    ASSERT_EQ(reference.height, 256);
    const Difference d = Compare(drawn, reference);
    EXPECT_TRUE(Matches(d)) << "mean " << d.meanPerChannel << ", far " << d.farShare;

    // The tolerance tells the picture from its mirror image.
    Picture mirrored = drawn;
    for (int y = 0; y < drawn.height; ++y) {
        for (int x = 0; x < drawn.width; ++x) {
            for (int c = 0; c < 4; ++c) {
                // The stride can be fixed at 256 because the width was asserted above; each row is
                // flipped from left to right.
                mirrored.rgba[(std::size_t(y) * 256 + x) * 4 + c] = drawn.At(255 - x, y, c);
            }
        }
    }
    // If the mirror image also matched, the tolerance would let a flipped camera or a mirrored
    // model pass.
    EXPECT_FALSE(Matches(Compare(mirrored, reference)));
}

TEST(RenderProgram, TransparentBackgroundAndSizeReachThePicture) {
    Scratch scratch;
    const fs::path out = scratch.dir / "camp.png";
    const ProgramResult run = Zarnok({"render", ZARNOK_SAMPLE_MODEL, "-o", out.string(), "--size",
                                      "120x40", "--view", "front", "--background", "transparent"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const Picture picture = Load(out);
    ASSERT_EQ(picture.width, 120);
    ASSERT_EQ(picture.height, 40);
    // Opposite corners are uncovered, so the transparent background gives them alpha 0.
    EXPECT_EQ(picture.At(0, 0, 3), 0);
    EXPECT_EQ(picture.At(119, 39, 3), 0);
    int opaque = 0;
    for (std::size_t p = 3; p < picture.rgba.size(); p += 4)
        opaque += picture.rgba[p] == 255;
    // More than 480 of the 4800 pixels must be fully opaque.
    EXPECT_GT(opaque, 120 * 40 / 10) << "the models cover part of the picture";
}

// Values that name a choice are taken in any case; the picture is the same.
TEST(RenderProgram, ViewAndBackgroundInAnyCaseDrawTheSamePicture) {
    Scratch scratch;
    std::vector<Picture> pictures;
    for (const char* view : {"front", "FRONT", "Front"}) {
        const fs::path out = scratch.dir / (std::string(view) + ".png");
        const ProgramResult run =
            Zarnok({"render", ZARNOK_SAMPLE_MODEL, "-o", out.string(), "--size", "64x64", "--view",
                    view, "--background", view[0] == 'f' ? "transparent" : "TRANSPARENT"});
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        pictures.push_back(Load(out));
    }
    EXPECT_EQ(pictures[1].rgba, pictures[0].rgba);
    EXPECT_EQ(pictures[2].rgba, pictures[0].rgba);
    EXPECT_EQ(pictures[0].At(0, 0, 3), 0) << "transparent";
}

// The picture written is named with its size, and that is all: the plug-in's summary box is
// an import's, not a picture's. --quiet leaves the line out too.
TEST(RenderProgram, SaysWhatItWroteUnlessQuiet) {
    Scratch scratch;
    const fs::path out = scratch.dir / "small.png";
    const ProgramResult run =
        Zarnok({"render", ZARNOK_SAMPLE_MODEL, "-o", out.string(), "--size", "16x16"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    // Nothing goes to stdout; the one stderr line gives the file's size on disk.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "Wrote " + out.string() + " (" + std::to_string(fs::file_size(out)) + " bytes)\n");

    // The file is removed first, so the check that it exists proves the quiet run wrote it again.
    fs::remove(out);
    const ProgramResult quiet =
        Zarnok({"render", ZARNOK_SAMPLE_MODEL, "-o", out.string(), "--size", "16x16", "--quiet"});
    ASSERT_EQ(quiet.exitStatus, 0) << quiet.err;
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err, "");
    EXPECT_TRUE(fs::exists(out));
}

struct UsageCase {
    std::vector<std::string> args;  // after "render SAMPLE -o OUT"; OUT is replaced
    int status;
    std::string mentions;
};

void PrintTo(const UsageCase& c, std::ostream* os) {
    for (const std::string& arg : c.args)
        *os << arg << ' ';
}

class RenderErrors : public testing::TestWithParam<UsageCase> {};

TEST_P(RenderErrors, OneLineAndNoPicture) {
    Scratch scratch;
    const UsageCase& c = GetParam();
    std::string model = ZARNOK_SAMPLE_MODEL;
    std::string out = (scratch.dir / "out.png").string();
    std::vector<std::string> args = {"render"};
    // MODEL becomes the sample model, OUT becomes out.png in the scratch folder, and DIR/ becomes
    // the scratch folder itself, so a case can name files that never exist.
    for (const std::string& arg : c.args) {
        if (arg == "MODEL")
            args.push_back(model);
        else if (arg == "OUT")
            args.push_back(out);
        else if (arg.rfind("DIR/", 0) == 0)
            args.push_back((scratch.dir / arg.substr(4)).string());
        else
            args.push_back(arg);
    }
    const ProgramResult run = Zarnok(args);
    EXPECT_EQ(run.exitStatus, c.status) << run.err;
    EXPECT_EQ(Lines(run.err), 1) << run.err;
    EXPECT_NE(run.err.find(c.mentions), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "") << "the import did not run";
    // An empty scratch folder shows that neither the picture nor any partial file was left behind.
    EXPECT_TRUE(fs::is_empty(scratch.dir)) << "nothing is written";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderErrors,
    testing::Values(UsageCase{{"MODEL", "-o", "OUT", "--size", "0x10"}, 2, "--size"},
                    UsageCase{{"MODEL", "-o", "OUT", "--size", "big"}, 2, "--size"},
                    UsageCase{{"MODEL", "-o", "OUT", "--size", "9000x9000"}, 2, "--size"},
                    UsageCase{{"MODEL", "-o", "OUT", "--view", "bottom"}, 2, "--view"},
                    UsageCase{{"MODEL", "-o", "OUT", "--background", "red"}, 2, "--background"},
                    UsageCase{{"MODEL", "-o", "OUT", "--alpha", "some"}, 2, "--alpha"},
                    UsageCase{{"MODEL", "-o", "DIR/out.jpg"}, 2, ".png"},
                    // Outputs that cannot be made are refused before the import.
                    UsageCase{{"MODEL", "-o", "DIR/absent/out.png"}, 1, "there is no folder"},
                    UsageCase{{"MODEL", "-o", "/proc/zarnok-test.png"},
                              1,
                              "/proc/zarnok-test.png: cannot write in the folder /proc"},
                    UsageCase{{"DIR/absent.model", "-o", "OUT"}, 1, "absent.model"},
                    UsageCase{{"DIR/notes.txt", "-o", "OUT"}, 2, "no importer"}),
    [](const testing::TestParamInfo<UsageCase>& info) { return std::to_string(info.index); });

TEST(RenderProgram, WithoutAnEglDisplayItSaysSoInOneLine) {
    Scratch scratch;
    testing_support::RunOptions options;
    // The EGL dispatcher then finds no driver at all.
    options.environment["__EGL_VENDOR_LIBRARY_FILENAMES"] = (scratch.dir / "none.json").string();
    options.environment["__EGL_VENDOR_LIBRARY_DIRS"] = scratch.dir.string();
    const fs::path out = scratch.dir / "camp.png";
    const ProgramResult run = Zarnok({"render", ZARNOK_SAMPLE_MODEL, "-o", out.string()}, options);
    // Failing to reach EGL must give exit status 1 and one line that names EGL, and must leave no
    // picture.
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(Lines(run.err), 1) << run.err;
    EXPECT_NE(run.err.find("EGL"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(out));
}

}  // namespace
