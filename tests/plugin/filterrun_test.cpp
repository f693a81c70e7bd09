// The filter run against a fake editor: the hand-over PNG both ways, every
// failure's message and result, and the wait for mattora.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <future>
#include <regex>

#include "plugintestsupport.h"
#include "pluginerrors.h"
#include "pngfile.h"
#include "waitdialog.h"

namespace mattoraplug::test {
namespace {

// The chunk types of a PNG file, in order.
std::vector<std::string> chunkTypes(const std::string& path) {
  // Walks the chunk headers without checking the signature or any checksum, which is enough for
  // files whose layout the tests want to pin down.
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> types;
  // Skips the 8-byte PNG signature.
  size_t at = 8;
  while (at + 8 <= bytes.size()) {
    // The length is big-endian. Each char goes through uint8_t first, because a signed char of
    // 0x80 or more would otherwise spread its sign bit over the higher bytes.
    const uint32_t length = uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
                            uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
    types.emplace_back(bytes.begin() + ptrdiff_t(at) + 4, bytes.begin() + ptrdiff_t(at) + 8);
    // 12 covers the length, type and checksum fields of 4 bytes each. IHDR carries 13 bytes, so
    // the chunk after it starts at 8 + 12 + 13 = 33.
    at += 12 + length;
  }
  return types;
}

// Lowers the process's file size limit for the lifetime of the object, so that a write fails as it
// would on a full disk.
class FileSizeLimit {
public:
  explicit FileSizeLimit(rlim_t bytes) {
    // By default SIGXFSZ ends the process; ignored, the write returns an error instead. The
    // destructor restores the limit but leaves the signal ignored.
    std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &previous);
    rlimit limit = previous;
    // Changes the soft limit alone. The hard limit stays, which lets the destructor raise the soft
    // one again without privileges.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &previous); }

private:
  rlimit previous{};
};

// One layer layout for the round trip. The planes describe the editor's layer, 3 without and 4
// with transparency; the picture sent back has four channels in either case.
struct RoundTrip {
  const char* name;
  int planes;
  int width;
  int height;
  int padding;
  bool bigDocument;
  int interlace;  // of the picture sent back
};

class FilterRun : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(FilterRun, TheLayerGoesToMattoraAndItsPictureComesBack) {
  const RoundTrip c = GetParam();
  TemporaryFolder temporary;
  ScriptedUi ui;
  ScriptedLauncher launcher;
  Picture layer = patternPicture(c.width, c.height, c.planes);
  FakeHost host(layer, c.padding);
  if (c.bigDocument) host.useBigDocument();
  const Picture reply = patternPicture(c.width, c.height, 4, 3);

  std::optional<PngFile> sent;
  // The hand-over file has to be read during the launch, because the reply later replaces it under
  // the same name.
  launcher.onStart = [&](const std::string& path) {
    sent = readPng(path);
    // Exactly these three chunks: a single IDAT and no optional chunks such as text or gamma.
    EXPECT_EQ(chunkTypes(path), (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    // The action runs after this callback has returned, so path is captured by value; reply and c
    // live until the end of the test.
    ui.activateAfter([&, path] { sendBack(path, reply, PNG_COLOR_TYPE_RGB_ALPHA, 8, c.interlace); });
  };
  EXPECT_EQ(host.filter(), noErr);

  ASSERT_EQ(launcher.started.size(), 1u);
  const std::string path = launcher.started[0];
  EXPECT_EQ(fs::path(path).parent_path(), temporary.folder);
  // Four groups of four lowercase hex digits, each after a hyphen.
  EXPECT_TRUE(std::regex_match(fs::path(path).filename().string(),
                               std::regex("Mattora(-[0-9a-f]{4}){4}\\.mtrplugtmp")))
      << path;

  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->colorType, c.planes == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB);
  EXPECT_EQ(sent->bitDepth, 8);
  EXPECT_EQ(sent->interlace, PNG_INTERLACE_NONE);
  EXPECT_EQ(sent->picture.width, c.width);
  EXPECT_EQ(sent->picture.height, c.height);
  Picture expectedSent = layer;
  if (c.planes == 4) {
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        uint8_t* p = expectedSent.pixel(x, y);
        // Takes the white matte out: 191 at alpha 128 becomes 191 + 128 - 255 = 64, then 64 * 255
        // / 128 = 127. Alpha 0 has no colour to recover and gives 0. Pattern pixels need not be
        // valid matted colours, so the casts wrap: 10 at alpha 100 gives 111, then 283, stored as
        // 27.
        for (int k = 0; k < 3; ++k) p[k] = p[3] ? uint8_t(uint8_t(p[k] + p[3] - 255) * 255 / p[3]) : 0;
      }
    }
  }
  EXPECT_EQ(sent->picture.bytes, expectedSent.bytes);

  EXPECT_EQ(host.result().bytes, asLayer(reply, c.planes).bytes);
  EXPECT_TRUE(host.paddingIntact());
  EXPECT_EQ(host.requested.size(), 2u);
  // Rectangles are top, left, bottom, right with exclusive ends, hence height before width.
  EXPECT_EQ(host.requested.front(), (PluginRect{0, 0, c.height, c.width}));
  EXPECT_TRUE(host.rectanglesEmpty());
  EXPECT_TRUE(temporary.files().empty()) << "the hand-over file is removed";
  EXPECT_TRUE(ui.boxes().empty());
  // The wait cursor is the first thing the user interface sees and its removal the last, so the
  // editor does not keep a wait cursor after the run.
  EXPECT_EQ(ui.log.front(), "cursor:wait");
  EXPECT_EQ(ui.log.back(), "cursor:back");
}

// The last argument turns each name into a test suffix, so names must be unique and made of
// letters, digits or underscores. The interlaced case concerns the reply; what is sent is expected
// without interlacing throughout.
INSTANTIATE_TEST_SUITE_P(Layers, FilterRun,
                         ::testing::Values(RoundTrip{"Rgba", 4, 7, 5, 0, false, PNG_INTERLACE_NONE},
                                           RoundTrip{"OnePixelPaddedRows", 4, 1, 1, 3, false, PNG_INTERLACE_NONE},
                                           RoundTrip{"RgbOddWidthPaddedRows", 3, 13, 3, 5, false, PNG_INTERLACE_NONE},
                                           RoundTrip{"RgbInterlacedReply", 3, 6, 4, 0, false, PNG_INTERLACE_ADAM7},
                                           RoundTrip{"BigDocument", 4, 3, 9, 1, true, PNG_INTERLACE_NONE}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FilterRunMatte, TransparencyIsUnmattedOnTheWayOutAndMattedOnTheWayBack) {
  TemporaryFolder temporary;
  ScriptedUi ui;
  ScriptedLauncher launcher;
  // A half-transparent red matted on white, a transparent pixel, an opaque one.
  FakeHost host(Picture{3, 1, 4, {191, 255, 255, 128, 40, 50, 60, 0, 1, 2, 3, 255}});
  std::optional<PngFile> sent;
  launcher.onStart = [&](const std::string& path) {
    sent = readPng(path);
    ui.activateAfter([path] { sendBack(path, Picture{3, 1, 4, {255, 0, 0, 128, 9, 9, 9, 0, 10, 20, 30, 255}}); });
  };
  EXPECT_EQ(host.filter(), noErr);
  ASSERT_TRUE(sent);
  // The first byte is (191 + 128 - 255) * 255 / 128 = 127. The transparent pixel's 40, 50, 60 are
  // dropped for zeros, and the opaque pixel passes unchanged.
  EXPECT_EQ(sent->picture.bytes, (std::vector<uint8_t>{127, 255, 255, 128, 0, 0, 0, 0, 1, 2, 3, 255}));
  // On the way back a channel of 0 at alpha 128 gains 255 - 128 = 127 of white, while the
  // transparent pixel's 9s give way to pure white.
  EXPECT_EQ(host.result().bytes, (std::vector<uint8_t>{255, 127, 127, 128, 255, 255, 255, 0, 10, 20, 30, 255}));
}

TEST(FilterRunMask, OnlySelectedPixelsChange) {
  TemporaryFolder temporary;
  ScriptedUi ui;
  ScriptedLauncher launcher;
  const Picture layer = patternPicture(4, 3, 4);
  FakeHost host(layer, 2);
  // Rows of 6 mask bytes; the last two of each are padding that reads as
  // selected and must not be used.
  host.select({0, 255, 1, 0, 9, 9, /**/ 128, 0, 0, 7, 9, 9, /**/ 0, 0, 0, 255, 9, 9}, 6);
  const Picture reply = patternPicture(4, 3, 4, 8);
  launcher.onStart = [&](const std::string& path) { ui.activateAfter([&, path] { sendBack(path, reply); }); };
  EXPECT_EQ(host.filter(), noErr);

  const Picture result = host.result();
  const Picture returned = asLayer(reply, 4);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) {
      // Any nonzero mask byte selects the pixel completely: 1, 7 and 128 take over the returned
      // pixel just as 255 does, without blending. The index uses the mask's row length of 6, not
      // the image width of 4.
      const bool selected = host.selection[size_t(y) * 6 + size_t(x)] != 0;
      EXPECT_EQ(result.at(x, y), selected ? returned.at(x, y) : layer.at(x, y)) << x << "," << y;
    }
  }
}

TEST(FilterRunMask, AFilterAreaSmallerThanTheImageStaysInItsPlace) {
  TemporaryFolder temporary;
  ScriptedUi ui;
  ScriptedLauncher launcher;
  const Picture layer = patternPicture(6, 5, 3);
  FakeHost host(layer);
  host.record.filterRect = {1, 2, 4, 5};  // rows 1-3, columns 2-4
  std::optional<PngFile> sent;
  const Picture reply = patternPicture(6, 5, 4, 4);
  launcher.onStart = [&](const std::string& path) {
    sent = readPng(path);
    ui.activateAfter([&, path] { sendBack(path, reply); });
  };
  EXPECT_EQ(host.filter(), noErr);
  ASSERT_TRUE(sent);
  ASSERT_EQ(sent->picture.width, 6);
  const Picture returned = asLayer(reply, 3);
  const Picture result = host.result();
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 6; ++x) {
      const bool inside = y >= 1 && y < 4 && x >= 2 && x < 5;
      // The picture sent keeps the full 6 x 5 size, with zeros outside the filter area, so
      // coordinates match between the layer and the file.
      EXPECT_EQ(sent->picture.at(x, y), inside ? layer.at(x, y) : std::vector<uint8_t>(3, 0)) << x << "," << y;
      EXPECT_EQ(result.at(x, y), inside ? returned.at(x, y) : layer.at(x, y)) << x << "," << y;
    }
  }
}

// A failure of the run: its message in the error box, the editor told
// "cancelled", the layer as it was, the hand-over file gone.
struct Failure {
  const char* name;
  // Runs after the fakes are built and before the filter starts, and may change any of the three.
  std::function<void(FakeHost&, ScriptedUi&, ScriptedLauncher&)> arrange;
  // The full text of the error box, compared exactly.
  std::string message;
};

class FilterRunFailure : public ::testing::TestWithParam<Failure> {};

// Builds an arrange function that lets the started program answer with whatever write leaves at
// the path. The write is copied into the callbacks because they run long after this function has
// returned.
std::function<void(FakeHost&, ScriptedUi&, ScriptedLauncher&)> replyWith(std::function<void(const std::string&)> write) {
  return [write](FakeHost&, ScriptedUi& ui, ScriptedLauncher& launcher) {
    launcher.onStart = [&ui, write](const std::string& path) {
      ui.activateAfter([path, write] {
        write(path);
        // Moves the file time one second past the recorded one; a change within the same second
        // would not end the wait.
        stampAfterRecorded(path, 1);
      });
    };
  };
}

// Replaces any earlier content. The temporary stream closes at the end of the statement, so the
// bytes are in the file on return.
void writeText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The number in a message names the cause and these endings the stage: 401 occurs both while
// sending and while receiving.
const std::string kSend = ": Cannot send image to Mattora";
const std::string kReceive = ": Cannot receive image from Mattora";
const std::string kRetrieve = ": Cannot retrieve image from Mattora";

TEST_P(FilterRunFailure, IsShownAndTheLayerStays) {
  const Failure& c = GetParam();
  TemporaryFolder temporary;
  ScriptedUi ui;
  ScriptedLauncher launcher;
  const Picture layer = patternPicture(64, 64, 4);
  FakeHost host(layer);
  std::optional<FileSizeLimit> limit;
  c.arrange(host, ui, launcher);
  {
    // The limit is set here rather than in arrange because it must last through the run and no
    // longer. Of the 100 bytes, 33 go to the signature and header chunk, so the write fails after
    // the file has been started.
    if (std::string(c.name) == "DiskFull") limit.emplace(100);
    host.filter();
    // Lifted before the checks, so that output written by the test program itself is not cut off.
    limit.reset();
  }
  EXPECT_EQ(host.resultWord, userCanceledErr);
  // One box and no more: a failure must not be reported again on its way out of the run.
  EXPECT_EQ(ui.boxes(), std::vector<std::string>{c.message});
  // The box has to belong to the editor's window, for which the fake host uses its own address.
  EXPECT_EQ(ui.lastOwner, &host);
  EXPECT_EQ(host.result().bytes, layer.bytes);
  EXPECT_TRUE(temporary.files().empty());
}

// Has the size of the 64 x 64 layers it answers, so it does not set off the size check behind
// error 209.
const Picture kSmallReply = patternPicture(64, 64, 4);

INSTANTIATE_TEST_SUITE_P(
    Codes, FilterRunFailure,
    ::testing::Values(
        Failure{"NoTemporaryFolder",
                [](FakeHost&, ScriptedUi&, ScriptedLauncher&) { setenv("TMPDIR", "/nonexistent/mattoraplug", 1); },
                "Error 100" + kSend},
        Failure{"EmptyImage",
                [](FakeHost& host, ScriptedUi&, ScriptedLauncher&) {
                  host.record.imageSize = {0, 0};
                  host.record.filterRect = {};
                },
                "Error 200" + kSend},
        Failure{"DiskFull", [](FakeHost&, ScriptedUi&, ScriptedLauncher&) {}, "Error 207" + kSend},
        Failure{"FivePlanes", [](FakeHost& host, ScriptedUi&, ScriptedLauncher&) { host.record.planes = 5; },
                "Error 400: Image in Photoshop not supported by Orvent Mattora Plugin"},
        Failure{"SixteenBitPlanes", [](FakeHost& host, ScriptedUi&, ScriptedLauncher&) { host.record.depth = 16; },
                "Error 400: Image in Photoshop not supported by Orvent Mattora Plugin"},
        Failure{"EditorRefusesTheLayer",
                [](FakeHost& host, ScriptedUi&, ScriptedLauncher&) { host.advanceResults = {-1}; },
                "Error 401" + kSend},
        Failure{"EditorRefusesTheOutput",
                [](FakeHost& host, ScriptedUi& ui, ScriptedLauncher& launcher) {
                  // Results are used up call by call: fetching the layer succeeds and asking for
                  // the output fails. A valid reply is needed to get as far as the second call.
                  host.advanceResults = {0, -2};
                  replyWith([](const std::string& path) { writePng(path, kSmallReply); })(host, ui, launcher);
                },
                "Error 401" + kReceive},
        Failure{"GoneBeforeTheReadBack",
                [](FakeHost&, ScriptedUi& ui, ScriptedLauncher& launcher) {
                  launcher.onStart = [&ui](const std::string& path) {
                    // The reply ends the wait normally, and the hook then removes the file between
                    // the dialog and the read. Removing it during the wait would count as a cancel
                    // and show no box.
                    ui.activateAfter([path] { sendBack(path, kSmallReply); });
                    // The read-back starts under the wait cursor.
                    ui.onWaitCursor = [path] { fs::remove(path); };
                  };
                },
                "Error 101" + kRetrieve},
        Failure{"NotAPng", replyWith([](const std::string& path) { writeText(path, "GIF89a and more bytes"); }),
                "Error 204" + kRetrieve},
        Failure{"EmptyFile", replyWith([](const std::string& path) { writeText(path, ""); }), "Error 204" + kRetrieve},
        Failure{"RgbWithoutAlpha",
                replyWith([](const std::string& path) {
                  // A valid PNG of the right size; the missing alpha channel is what gets it
                  // refused, even though RGB layers are themselves sent without one.
                  writePng(path, patternPicture(64, 64, 3), PNG_COLOR_TYPE_RGB);
                }),
                "Error 205" + kReceive},
        Failure{"Grey",
                replyWith([](const std::string& path) {
                  writePng(path, patternPicture(64, 64, 1), PNG_COLOR_TYPE_GRAY);
                }),
                "Error 205" + kReceive},
        Failure{"Palette",
                replyWith([](const std::string& path) {
                  // One byte per pixel, each the palette index 1.
                  writePng(path, Picture{64, 64, 1, std::vector<uint8_t>(64 * 64, 1)}, PNG_COLOR_TYPE_PALETTE);
                }),
                "Error 205" + kReceive},
        Failure{"SixteenBitRgba",
                replyWith([](const std::string& path) {
                  // Two bytes a channel.
                  writePng(path, Picture{64, 64, 4, std::vector<uint8_t>(64 * 64 * 8, 7)}, PNG_COLOR_TYPE_RGB_ALPHA,
                           16);
                }),
                "Error 206" + kReceive},
        Failure{"Truncated",
                replyWith([](const std::string& path) {
                  writePng(path, kSmallReply);
                  // Half the file still holds the signature and header, so the type and size
                  // checks pass and the failure appears while reading pixels, as 208 rather than
                  // 204.
                  fs::resize_file(path, fs::file_size(path) / 2);
                }),
                "Error 208" + kReceive},
        Failure{"HugeTextChunk",
                replyWith([](const std::string& path) { writeText(path, pngWithHugeTextChunk(64, 64)); }),
                "Error 208" + kReceive},
        Failure{"OtherSize",
                replyWith([](const std::string& path) { writePng(path, patternPicture(64, 63, 4)); }),
                "Error 209" + kReceive},
        Failure{"MattoraCannotStart",
                [](FakeHost&, ScriptedUi&, ScriptedLauncher& launcher) {
                  // The code replaces %1% in the text. The message arrives in the box as it is,
                  // without one of the stage endings.
                  launcher.onStart = [](const std::string&) { throw pluginError("Error %1%: Cannot open Mattora", 304); };
                },
                "Error 304: Cannot open Mattora"},
        Failure{"FileSystemFailsWhileWaiting",
                [](FakeHost&, ScriptedUi& ui, ScriptedLauncher& launcher) {
                  launcher.onStart = [&ui](const std::string& path) {
                    ui.activateAfter([path] {
                      // The file goes first because a link cannot be created over an existing
                      // name. A name that is merely missing would be taken as a cancel; the loop
                      // makes the query itself fail.
                      fs::remove(path);
                      fs::create_symlink(path, path);  // a loop: the file system cannot answer
                    });
                  };
                },
                "Error 500" + kReceive},
        Failure{"UnexpectedInTheDialog",
                [](FakeHost&, ScriptedUi& ui, ScriptedLauncher&) {
                  // Thrown while the dialog is being placed, which yields code 2; the same kind of
                  // exception from the launch yields 3. The return type is spelled out because a
                  // body that just throws would be deduced as void.
                  ui.placementAnswer = []() -> DialogPlacement { throw std::logic_error("no screen"); };
                },
                "Error 2: Unexpected error, please contact the support system and copy the line below: \n\nno screen"},
        Failure{"UnexpectedInTheRun",
                [](FakeHost&, ScriptedUi&, ScriptedLauncher& launcher) {
                  launcher.onStart = [](const std::string&) { throw std::logic_error("lost"); };
                },
                "Error 3: Unexpected error, please contact the support system and copy the line below: \n\nlost"},
        Failure{"UnexpectedNonStandard",
                [](FakeHost&, ScriptedUi&, ScriptedLauncher& launcher) {
                  // An int carries no text, so the message ends without the request to copy a
                  // line.
                  launcher.onStart = [](const std::string&) { throw 42; };
                },
                "Error 3: Unexpected error, please contact the support system."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FilterRunFailures, OutOfMemoryNamesItsCode) {
  EXPECT_STREQ(OutOfMemoryException(202).what(), "Error 202: out of memory");
  EXPECT_EQ(OutOfMemoryException(203).code(), 203);
}

TEST(FilterRunFailures, WithoutWindowDataTheResultIsSetButNoBoxShown) {
  TemporaryFolder temporary;
  ScriptedUi ui;
  ScriptedLauncher launcher;
  FakeHost host(patternPicture(5, 5, 4));
  // Without the window data there is no owner for a box, but the result must still reach the
  // editor.
  host.record.platformData = nullptr;
  host.advanceResults = {-1};
  EXPECT_EQ(host.filter(), userCanceledErr);
  EXPECT_TRUE(ui.boxes().empty());
}

TEST(FilterRunFailures, OtherModesAreRefusedBeforeAnythingHappens) {
  for (int16_t mode : {int16_t(1), int16_t(4), int16_t(9)}) {  // grey, CMYK, 16-bit RGB
    TemporaryFolder temporary;
    ScriptedUi ui;
    ScriptedLauncher launcher;
    FakeHost host(patternPicture(5, 5, 4));
    host.record.imageMode = mode;
    // A recognisable rectangle: a run that got past the mode check would have emptied it.
    host.record.inRect = {1, 2, 3, 4};
    EXPECT_EQ(host.filter(), filterBadMode);
    EXPECT_EQ(ui.boxes(), std::vector<std::string>{"Orvent Mattora Plugin only supports 8-bit RGB images"});
    EXPECT_EQ(host.advanceCalls, 0);
    EXPECT_TRUE(launcher.started.empty());
    EXPECT_TRUE(temporary.files().empty());
    EXPECT_EQ(host.record.inRect.right, 4) << "no rectangle is touched";
  }
}

TEST(FilterRunFailures, AFileInTheWayIsNeitherOverwrittenNorRemoved) {
  TemporaryFolder temporary;
  ScriptedUi ui;
  ScriptedLauncher launcher;
  const fs::path taken = temporary.folder / "Mattora-0000-0000-0000-0000.mtrplugtmp";
  writeText(taken.string(), "someone's");
  // Each draw returns the same taken name, so drawing again cannot help and the run has to give up
  // with error 100.
  setHandOverNameDrawer([&](const std::string&) { return taken.string(); });
  FakeHost host(patternPicture(2, 2, 4));
  EXPECT_EQ(host.filter(), userCanceledErr);
  // The drawer outlives this test and refers to a local variable, so it must be removed before
  // returning. The checks around it use EXPECT so that this line is reached after a failure too.
  setHandOverNameDrawer({});
  EXPECT_EQ(ui.boxes(), std::vector<std::string>{"Error 100" + kSend});
  std::ifstream in(taken.string());
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "someone's");
  EXPECT_TRUE(launcher.started.empty());
}

// What stands at the hand-over name when the picture is read back is not
// always the file mattora wrote: a pipe would hold the read (and the editor)
// for ever, a link would hand over a file the user never chose. Either is
// refused at once and left alone.
TEST(FilterRunFailures, APipeOrALinkAtTheHandOverNameIsRefusedWithoutWaiting) {
  struct Case {
    const char* name;
    std::function<void(const std::string& path, const fs::path& elsewhere)> replace;
    // Tells whether replace creates a second file, which must still exist after the run.
    bool pointsElsewhere;
  };
  const Case cases[] = {
      {"pipe", [](const std::string& path, const fs::path&) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
       false},
      {"link to a good reply",
       [](const std::string& path, const fs::path& elsewhere) {
         // The target is a picture the plug-in would accept, so a refusal can be put down to the
         // link.
         writePng(elsewhere.string(), kSmallReply);
         fs::create_symlink(elsewhere, path);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryFolder temporary;
    ScriptedUi ui;
    ScriptedLauncher launcher;
    const Picture layer = patternPicture(64, 64, 4);
    FakeHost host(layer);
    const fs::path elsewhere = temporary.folder / "elsewhere.png";
    std::string path;
    launcher.onStart = [&](const std::string& started) {
      path = started;
      ui.activateAfter([&] {
        // Both mkfifo and create_symlink fail if the name exists, so the file of the run has to go
        // first.
        fs::remove(path);
        c.replace(path, elsewhere);
        // A later second than the plug-in's own write.
        stampAfterRecorded(path, 1);
      });
    };
    // Runs on a second thread so that a blocked read shows up as a timeout after 5 seconds instead
    // of hanging the test program.
    auto run = std::async(std::launch::async, [&host] { return host.filter(); });
    const bool prompt = run.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    EXPECT_TRUE(prompt) << "the read-back waits on the pipe";
    // The run must be released even after a failed check, because get and the future's destructor
    // both wait for the thread. Opening the pipe for writing wakes the reader, and closing it
    // gives the end of file.
    if (!prompt) {
      // A writer that comes and goes lets the blocked open return.
      const int writer = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
      if (writer >= 0) ::close(writer);
    }
    EXPECT_EQ(run.get(), userCanceledErr);
    EXPECT_EQ(ui.boxes(), std::vector<std::string>{"Error 101" + kRetrieve});
    EXPECT_EQ(host.result().bytes, layer.bytes);
    // The name is cleared; what a link pointed at stays.
    EXPECT_EQ(temporary.files(), c.pointsElsewhere ? std::vector<fs::path>{elsewhere} : std::vector<fs::path>{});
  }
}

// ---------------------------------------------------------------------------
// The wait.

struct WaitFixture {
  // The shared set-up of the wait tests. The host is built from layer, so layer has to be declared
  // before it.
  TemporaryFolder temporary;
  ScriptedUi ui;
  ScriptedLauncher launcher;
  Picture layer = patternPicture(6, 5, 4);
  FakeHost host{layer};
  std::string path;

  WaitFixture() {
    // Records the path and sends no answer; each test scripts what happens to the file through the
    // dialog steps.
    launcher.onStart = [this](const std::string& started) { path = started; };
  }
};

TEST(WaitDialog, ARewriteWithinTheSameSecondIsNotSeenALaterOneIs) {
  WaitFixture f;
  const Picture reply = patternPicture(6, 5, 4, 1);
  f.ui.activateAfter({});  // the file as the plug-in wrote it
  f.ui.activateAfter([&] {
    writePng(f.path, reply);
    // An offset of 0 keeps the recorded second, so the reply already lies in the file but the wait
    // does not notice it yet.
    stampAfterRecorded(f.path, 0);
  });
  f.ui.steps.push_back({{}, kDialogActivate, 0});     // deactivated
  f.ui.steps.push_back({{}, kDialogCommand, 1});      // a command other than Cancel
  f.ui.steps.push_back({{}, 0x7777, 0});              // anything else
  // The content stays as it is and the time alone moves on, which is what finally ends the wait.
  f.ui.activateAfter([&] { stampAfterRecorded(f.path, 1); });
  EXPECT_EQ(f.host.filter(), noErr);
  // All steps were used, so none of the earlier messages closed the dialog.
  EXPECT_TRUE(f.ui.steps.empty());
  EXPECT_NE(f.host.result().bytes, f.layer.bytes);
  EXPECT_EQ(f.ui.log[1], "cursor:back") << "the wait cursor goes before the dialog";
  EXPECT_EQ(f.ui.log[2], "dialog:Edit in Mattora");
}

// mattora ends as it sends back. A picture sent back within the second the
// plug-in wrote the file is still the picture back once mattora is gone; a
// file it left as it was is a cancel.
TEST(WaitDialog, AProgramThatEndsAfterSendingBackInTheSameSecondSentThePicture) {
  for (const bool sentBack : {true, false}) {
    SCOPED_TRACE(sentBack);
    WaitFixture f;
    const Picture reply = patternPicture(6, 5, 4, 1);
    f.ui.activateAfter([&] {
      // In the second round the file is left untouched, so the program's end is the same in both
      // and the file's content makes the difference.
      if (sentBack) {
        writePng(f.path, reply);
        stampAfterRecorded(f.path, 0);
      }
      // The program's end, as its watch shows it: hung up.
      int ends[2];
      ASSERT_EQ(::pipe(ends), 0);
      ::close(ends[1]);
      // The closed write end makes the read end report a hang-up, as when the program exits. The
      // descriptor is handed to the plug-in state and not closed here.
      pluginState().startedProgramWatch = ends[0];
    });
    EXPECT_EQ(f.host.filter(), sentBack ? noErr : userCanceledErr);
    // Ending without a reply is an ordinary cancel, so neither round shows an error.
    EXPECT_TRUE(f.ui.boxes().empty());
    EXPECT_EQ(f.host.result().bytes != f.layer.bytes, sentBack);
    EXPECT_TRUE(f.temporary.files().empty());
  }
}

TEST(WaitDialog, AVanishedFileOrCancelIsACancel) {
  for (bool byButton : {false, true}) {
    WaitFixture f;
    if (byButton) {
      f.ui.steps.push_back({{}, kDialogCommand, uintptr_t(kCancelButtonId)});
    } else {
      f.ui.activateAfter([&] { fs::remove(f.path); });
    }
    // The result word is the same as for a failure; the absence of a box tells the two apart.
    EXPECT_EQ(f.host.filter(), userCanceledErr);
    EXPECT_TRUE(f.ui.boxes().empty());
    EXPECT_EQ(f.host.result().bytes, f.layer.bytes);
    EXPECT_TRUE(f.host.rectanglesEmpty());
    EXPECT_TRUE(f.temporary.files().empty());
    // The single call fetched the layer: after a cancel no output area is requested.
    EXPECT_EQ(f.host.advanceCalls, 1);
  }
}

TEST(WaitDialog, SitsOverTheEditorWindowAndOnTheScreen) {
  DialogPlacement p;
  p.owner = {100, 100, 900, 700};
  p.dialogWidth = 500;
  p.dialogHeight = 300;
  p.screenWidth = 1920;
  p.screenHeight = 1080;
  p.captionButtonWidth = 30;
  // The free width is 800 - 500 = 300, half of it 150, and the dialog then moves 20 to the left,
  // or the full caption button width of 30 with a system menu.
  EXPECT_EQ(centeredDialogPosition(p).x, 100 + 150 - 20);
  // Vertically the dialog sits a third of the way into the free height: (600 - 300) / 3 = 100.
  EXPECT_EQ(centeredDialogPosition(p).y, 100 + 100);
  p.hasSystemMenu = true;
  EXPECT_EQ(centeredDialogPosition(p).x, 100 + 150 - 30);
  p.owner = {1700, 900, 1800, 1000};  // smaller than the dialog, near the corner
  // Centring would give 1700 - 200 - 30 = 1470, past the last position that fits, so the dialog is
  // pushed back to the screen edge.
  EXPECT_EQ(centeredDialogPosition(p).x, 1920 - 500);
  EXPECT_EQ(centeredDialogPosition(p).y, 1080 - 300);
  p.screenWidth = 400;
  // The dialog is wider than this screen and the right limit would be -100; the left edge wins,
  // which keeps the start of the dialog visible.
  EXPECT_EQ(centeredDialogPosition(p).x, 0);

  WaitFixture f;
  p = DialogPlacement{};
  p.owner = {0, 0, 1000, 600};
  p.dialogWidth = 400;
  p.dialogHeight = 300;
  p.screenWidth = 1000;
  p.screenHeight = 600;
  f.ui.placementAnswer = [p] { return p; };
  f.ui.steps.push_back({{}, kDialogCommand, uintptr_t(kCancelButtonId)});
  f.host.filter();
  // (1000 - 400) / 2 = 300 and (600 - 300) / 3 = 100; the caption button width is left at its
  // default here.
  EXPECT_NE(std::find(f.ui.log.begin(), f.ui.log.end(), "move:300,100"), f.ui.log.end());
  EXPECT_EQ(waitDialogTemplate().button.text, std::string("Cancel"));
}

// ---------------------------------------------------------------------------
// The entry point.

TEST(PluginEntry, OnlyStartAndContinueDoAnything) {
  FakeHost host(patternPicture(2, 2, 4));
  for (int16_t selector : std::vector<int16_t>{filterSelectorAbout, filterSelectorParameters, filterSelectorPrepare,
                                              filterSelectorFinish, 77}) {
    host.record.bufferSpace = 1234;
    host.record.inputRate = 5;
    host.record.inRect = {1, 1, 2, 2};
    EXPECT_EQ(host.run(selector), 7) << selector;
    // The buffer request and the input rate are set on these calls as well, whereas the rectangle
    // keeps its value.
    EXPECT_EQ(host.record.bufferSpace, 0);
    EXPECT_EQ(host.record.inputRate, kFixedOne);
    EXPECT_EQ(host.record.inRect.bottom, 2);
  }
  host.record.outRect = {1, 1, 2, 2};
  host.record.maskRect = {1, 1, 2, 2};
  // All three rectangles are non-empty at this point, inRect still from the loop. Continue clears
  // them and asks the editor for nothing.
  EXPECT_EQ(host.run(filterSelectorContinue), 7);
  EXPECT_TRUE(host.rectanglesEmpty());
  EXPECT_EQ(host.advanceCalls, 0);
}

TEST(PluginEntry, BigDocumentsUseOnlyThe32BitFields) {
  FakeHost host(patternPicture(2, 2, 4));
  host.useBigDocument();
  // 70000 does not fit into a 16-bit coordinate, so these values can exist in the 32-bit fields
  // alone.
  host.big.inRect32 = {1, 1, 70000, 70000};
  host.record.inRect = {5, 5, 6, 6};
  host.run(filterSelectorContinue);
  EXPECT_TRUE(host.rectanglesEmpty());
  EXPECT_EQ(host.record.inRect.top, 5) << "the 16-bit fields are left alone";
}

TEST(PluginEntry, DescribesItselfAsAnRgbFilter) {
  const PluginDescription& d = pluginDescription();
  EXPECT_STREQ(d.name, "Edit in Mattora 6 Pro...");
  EXPECT_STREQ(d.category, "Mattora");
  EXPECT_STREQ(d.entryPoint, "PluginMain");
  EXPECT_TRUE(d.rgbModeOnly);
  for (int c = 0; c < kFilterCaseCount; ++c) {
    const bool selection = c == kFlatImageWithSelection || c == kFloatingSelection ||
                           c == kEditableTransparencyWithSelection || c == kProtectedTransparencyWithSelection;
    // The cases with a selection differ from the others by the single bit 0x08.
    EXPECT_EQ(d.filterCases[c].flags, selection ? 0x0E : 0x06) << c;
    // White matte in both directions matches the arithmetic of the run, which removes white before
    // sending and adds it again on return.
    EXPECT_EQ(d.filterCases[c].inputHandling, MatteHandling::WhiteMatte);
    EXPECT_EQ(d.filterCases[c].outputHandling, MatteHandling::WhiteMatte);
  }
}

// ---------------------------------------------------------------------------
// Hand-over names.

TEST(HandOverName, TakenNamesAreDrawnAgainFiveTimesAtMost) {
  TemporaryFolder temporary;
  std::vector<std::string> models;
  int draws = 0;
  const auto drawTaken = [&](const std::string& model) {
    models.push_back(model);
    const std::string name = (temporary.folder / ("taken" + std::to_string(++draws))).string();
    // Creates a file under each name it hands out, so no draw ever finds a free one.
    writeText(name, "x");
    return name;
  };
  // After the fifth draw the name is returned although it is taken, so a caller must still be
  // ready to find a file there.
  EXPECT_EQ(exchangeFilePath("Mattora", "mtrplugtmp", drawTaken), (temporary.folder / "taken5").string());
  EXPECT_EQ(draws, 5);
  // The drawer receives the whole path with % as placeholders, not just the file name.
  EXPECT_EQ(models.front(), (temporary.folder / "Mattora-%%%%-%%%%-%%%%-%%%%.mtrplugtmp").string());

  draws = 0;
  const auto secondFree = [&](const std::string&) {
    ++draws;
    // taken1 still exists from the first half, so the first draw is rejected; nothing exists under
    // the second name, which ends the drawing at two.
    return draws == 1 ? (temporary.folder / "taken1").string() : (temporary.folder / "free").string();
  };
  EXPECT_EQ(exchangeFilePath("Mattora", "mtrplugtmp", secondFree), (temporary.folder / "free").string());
  EXPECT_EQ(draws, 2);
}

}  // namespace
}  // namespace mattoraplug::test
