/*
 * These tests feed generated ICC profiles to the profile code as files, memory blocks and image
 * attachments, and check which status each gives: missing, unreadable, not an RGB display profile,
 * or accepted. Most comparisons go through descriptionOf(), which reopens a blob and reads its
 * description, so a profile's name such as "Wide" shows which profile sits in a slot; blobBytes()
 * is used where the exact content counts. The ProfileFiles fixture supplies a temporary folder,
 * and Catalogue extends it to scan whole folder trees. Several tests are sequences in which each
 * step relies on the state that the one before left in the same ColorProfileManager.
 */
#include "app/color/colorprofilemanager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <Magick++.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/color/iccprofile.h"
#include "colortestsupport.h"

namespace mtr::app {
namespace {

using namespace test;

// 200 characters, so the 127-character cut shows.
std::wstring longDescription(wchar_t tail) {
  // The letters repeat from a to z, and the tail sits at index 199. The last character kept by the
  // cut is index 126, a 'w' (126 % 26 = 22), so texts that differ only in their tail become equal
  // once cut.
  std::wstring text;
  for (int i = 0; i < 199; ++i) {
    text += static_cast<wchar_t>(L'a' + i % 26);
  }
  return text + tail;
}

// Each test gets a fixture object of its own and so an empty folder of its own, which
// QTemporaryDir removes with its content when the fixture is destroyed.
class ProfileFiles : public ::testing::Test {
protected:
  void SetUp() override {
    initMagick();
    // A fatal failure in SetUp() makes GoogleTest skip the test body, so no test goes on to write
    // to a folder that was not created.
    ASSERT_TRUE(dir.isValid());
  }

  // Writes a file below the temporary folder and returns its full path. The name may hold
  // subfolders, as in "a/sub/wide.icc", because missing parents are created first. The checks are
  // EXPECT and not ASSERT, since ASSERT can't be used in a function that returns a value.
  QString put(const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    EXPECT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    EXPECT_TRUE(writeFile(path, bytes));
    return path;
  }

  QTemporaryDir dir;
};

// Runs the check without loading and the load itself over the same files, so the two must agree on
// the status of each path.
TEST_F(ProfileFiles, CheckAndLoadSortProfilesByKind) {
  const QByteArray srgb = blobBytes(sRgbBlob());
  ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
  // A plain blocking open for reading waits on a pipe that has no writer. Code that opened this
  // path in that way would hang the test and not just fail it, so the kind of file has to be found
  // out first.
  ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("pipe.icc")).constData(), 0600), 0);
  struct Case {
    const char* name;
    QString path;
    int expected;
  };
  // The put() calls run while this list is built, so the files exist before the loop starts. Only
  // a path that leads to nothing counts as missing; a folder, a pipe or damaged data exists but is
  // unreadable. An ICC header takes 128 bytes, so the file of 100 bytes ends inside it.
  const std::vector<Case> cases = {
      {"missing file", dir.filePath("absent.icc"), kProfileMissing},
      {"empty path", QString(), kProfileMissing},
      {"folder", dir.filePath("folder"), kProfileUnreadable},
      {"named pipe", dir.filePath("pipe.icc"), kProfileUnreadable},
      {"empty file", put("empty.icc", QByteArray()), kProfileUnreadable},
      {"text with .icc suffix", put("notes.icc", "this is not a colour profile\n"), kProfileUnreadable},
      {"cut inside the header", put("cut.icc", srgb.left(100)), kProfileUnreadable},
      {"second half missing", put("half.icc", srgb.left(srgb.size() / 2)), kProfileUnreadable},
      {"CMYK printer", put("press.icc", blobBytes(cmykPrinterBlob())), kProfileNotDisplayRgb},
      {"RGB scanner", put("scanner.icc", blobBytes(rgbScannerBlob())), kProfileNotDisplayRgb},
      {"grey display", put("grey.icc", blobBytes(greyDisplayBlob())), kProfileNotDisplayRgb},
      {"sRGB display", put("srgb.icc", srgb), kProfileAccepted},
      {"wide display", put("wide.icc", blobBytes(rgbDisplayBlob(L"Wide"))), kProfileAccepted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ColorProfileManager::checkProfileFile(c.path), c.expected);
    // The marker profile shows whether the load wrote to its output: it has to be replaced on
    // success and left alone on each failure.
    Magick::Blob out = rgbDisplayBlob(L"Untouched");
    EXPECT_EQ(loadProfileFile(c.path, out), c.expected);
    if (c.expected == kProfileAccepted) {
      EXPECT_NE(descriptionOf(out), L"Untouched");
      // Source and destination are the same blob here, so the bytes must stay readable until the
      // new content has been made from them.
      EXPECT_EQ(loadProfileData(out.data(), out.length(), out), kProfileAccepted);
    } else {
      EXPECT_EQ(descriptionOf(out), L"Untouched");
    }
  }
}

TEST_F(ProfileFiles, WorkingProfileFallsBackToSrgbOnEveryFailure) {
  // The braces matter: with parentheses this line would declare a function. The empty list gives
  // the manager no folders to scan.
  ColorProfileManager manager{QStringList()};
  const std::wstring srgb = descriptionOf(manager.defaultProfile());
  ASSERT_EQ(srgb, descriptionOf(sRgbBlob()));
  EXPECT_EQ(descriptionOf(manager.workingProfile()), srgb);

  const QString wide = put("wide.icc", blobBytes(rgbDisplayBlob(L"Wide")));
  const QString press = put("press.icc", blobBytes(cmykPrinterBlob()));
  const QString text = put("text.icc", "not a profile");
  // Wide is set again before each failure. Without that, the slot would already hold sRGB after
  // the first failure, and the later ones could leave it untouched unnoticed.
  struct Step {
    QString path;
    int expected;
    std::wstring working;
  };
  // Each failure replaces the profile set before it.
  const std::vector<Step> steps = {
      {wide, kProfileAccepted, L"Wide"},    {press, kProfileNotDisplayRgb, srgb},
      {wide, kProfileAccepted, L"Wide"},    {text, kProfileUnreadable, srgb},
      {wide, kProfileAccepted, L"Wide"},    {QString(), kProfileMissing, srgb},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.path.toStdString());
    // The status tells why the profile was refused, while the slot itself moves to sRGB. This
    // differs from loadProfileFile(), which leaves its output as it was on failure.
    EXPECT_EQ(manager.setWorkingProfile(step.path), step.expected);
    EXPECT_EQ(descriptionOf(manager.workingProfile()), step.working);
  }
  // The other slots were never set and read as the default.
  EXPECT_EQ(blobBytes(manager.embeddedProfile()), blobBytes(manager.defaultProfile()));
  EXPECT_EQ(blobBytes(manager.monitorProfile()), blobBytes(manager.defaultProfile()));
  EXPECT_EQ(blobBytes(manager.outputProfile()), blobBytes(manager.defaultProfile()));
  const Magick::Blob output = rgbDisplayBlob(L"Output");
  manager.setOutputProfile(output);
  EXPECT_EQ(descriptionOf(manager.outputProfile()), L"Output");
}

// A job rendering on another thread reads a snapshot: what the window does
// to its own manager meanwhile (another photo's profile, the options, an
// earlier job's output profile) neither reaches the job nor frees a profile
// the job is reading.
TEST_F(ProfileFiles, ASnapshotKeepsTheSettingsAsTheyStoodAndSharesNoProfile) {
  // Each setting checked later gets a recognisable value first, so a snapshot that left one out
  // would show a different description, intent or flag.
  ColorProfileManager manager{QStringList()};
  manager.setEnabled(true);
  manager.setRenderIntent(1);
  ASSERT_EQ(manager.setWorkingProfile(put("wide.icc", blobBytes(rgbDisplayBlob(L"Wide")))), kProfileAccepted);
  manager.setOutputProfile(rgbDisplayBlob(L"Output"));
  manager.setEmbeddedProfile(rgbDisplayBlob(L"Photo"));

  const std::shared_ptr<ColorProfileManager> snapshot = manager.snapshot();
  ASSERT_TRUE(snapshot);
  // Gathers the addresses of the blobs inside a manager, not copies of them. They are good only
  // while that manager lives, and they let the loop below compare where the profile data is
  // stored.
  const auto profiles = [](const ColorProfileManager& m) {
    return std::vector<const Magick::Blob*>{&m.defaultProfile(), &m.workingProfile(), &m.embeddedProfile(),
                                            &m.outputProfile()};
  };
  // Runs twice, before and after the manager is changed, so both passes hold the snapshot to the
  // same expectations.
  const auto same = [&](const ColorProfileManager& m) {
    EXPECT_TRUE(m.isEnabled());
    EXPECT_EQ(m.renderIntent(), 1);
    EXPECT_FALSE(m.alwaysUseEmbedded());
    EXPECT_EQ(descriptionOf(m.workingProfile()), L"Wide");
    EXPECT_EQ(descriptionOf(m.outputProfile()), L"Output");
    EXPECT_EQ(descriptionOf(m.embeddedProfile()), L"Photo");
    EXPECT_EQ(blobBytes(m.defaultProfile()), blobBytes(manager.defaultProfile()));
  };
  same(*snapshot);
  EXPECT_EQ(snapshot->profilesBegin(), snapshot->profilesEnd());
  // Magick::Blob counts references, and an ordinary copy shares its data, so the snapshot needs
  // real copies of the bytes. All 16 pairs of the four slots are compared, because a slot could
  // also share its data with a different slot of the manager.
  for (const Magick::Blob* theirs : profiles(manager)) {
    for (const Magick::Blob* ours : profiles(*snapshot)) EXPECT_NE(ours->data(), theirs->data());
  }

  // Changes every setting that same() reads from the snapshot, apart from the default profile. The
  // empty path puts the manager's working profile back to sRGB.
  manager.setEnabled(false);
  manager.setRenderIntent(3);
  manager.setAlwaysUseEmbedded(true);
  manager.setWorkingProfile(QString());
  manager.setOutputProfile(rgbDisplayBlob(L"Later"));
  manager.setEmbeddedProfile(rgbDisplayBlob(L"Another photo"));
  same(*snapshot);
}

TEST(ProfileDescription, LongDescriptionsAreCutAt127Characters) {
  const Magick::Blob first = rgbDisplayBlob(longDescription(L'X'));
  // The false argument picks other primaries, so these two profiles differ in content as well as
  // in the last character of the description.
  const Magick::Blob second = rgbDisplayBlob(longDescription(L'Y'), false);
  const std::wstring description = descriptionOf(first);
  EXPECT_EQ(description, longDescription(L'X').substr(0, 127));
  // Profiles whose descriptions differ only beyond the cut count as the same.
  EXPECT_TRUE(sameProfileDescription(first, second));
}

TEST(ProfileDescription, SameDescriptionNeedsTwoProfilesThatOpen) {
  const Magick::Blob srgb = sRgbBlob();
  const Magick::Blob wide = rgbDisplayBlob(L"Wide");
  const Magick::Blob wideOtherContent = rgbDisplayBlob(L"Wide", false);
  Magick::Blob garbage;
  // The length of 13 covers the text without its terminating zero.
  garbage.update("not a profile", 13);
  struct Case {
    const char* name;
    Magick::Blob a, b;
    bool expected;
  };
  // The empty blob is tried on both sides, since a check of one argument alone would miss the
  // other. Equal descriptions are enough for a match even when the primaries differ.
  const std::vector<Case> cases = {
      {"same profile", srgb, sRgbBlob(), true},
      {"same description, other content", wide, wideOtherContent, true},
      {"other description", srgb, wide, false},
      {"second empty", srgb, Magick::Blob(), false},
      {"first empty", Magick::Blob(), srgb, false},
      {"second not a profile", srgb, garbage, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sameProfileDescription(c.a, c.b), c.expected);
  }
}

// An empty blob stands for "no profile": nothing is attached, but the image still has its 4 by 3
// pixels. That makes it a different case from a default-constructed Magick::Image, which has none.
Magick::Image imageWithProfile(const Magick::Blob& profile) {
  Magick::Image image(Magick::Geometry(4, 3), Magick::Color("red"));
  if (profile.length() > 0) {
    image.profile("ICM", profile);
  }
  return image;
}

TEST(ImageProfile, OnlyEmbeddedRgbDisplayProfilesAreRead) {
  initMagick();
  struct Case {
    const char* name;
    Magick::Image image;
    int expected;
  };
  // The statuses differ from those for files: only the image without pixels is missing, while a
  // valid image that carries no profile is unreadable.
  const std::vector<Case> cases = {
      {"empty image", Magick::Image(), kProfileMissing},
      {"no profile", imageWithProfile(Magick::Blob()), kProfileUnreadable},
      {"CMYK profile", imageWithProfile(cmykPrinterBlob()), kProfileNotDisplayRgb},
      {"display profile", imageWithProfile(rgbDisplayBlob(L"Wide")), kProfileAccepted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Magick::Blob out = rgbDisplayBlob(L"Untouched");
    EXPECT_EQ(readImageProfile(c.image, out), c.expected);
    EXPECT_EQ(descriptionOf(out), c.expected == kProfileAccepted ? L"Wide" : L"Untouched");
  }

  // The source profile is the embedded bytes as they are, else sRGB.
  const Magick::Blob press = cmykPrinterBlob();
  // readImageProfile() has just refused this CMYK profile, yet imageSourceProfile() hands it back
  // unfiltered. Its callers can't take the result to be an RGB display profile.
  EXPECT_EQ(blobBytes(imageSourceProfile(imageWithProfile(press))), blobBytes(press));
  EXPECT_EQ(blobBytes(imageSourceProfile(imageWithProfile(Magick::Blob()))), blobBytes(sRgbBlob()));
}

TEST(ImageProfile, EmbeddedProfileReportsWhetherTheDescriptionStayed) {
  initMagick();
  ColorProfileManager manager{QStringList()};
  const std::wstring srgb = descriptionOf(manager.defaultProfile());
  struct Step {
    const char* name;
    Magick::Image image;
    bool same;
    std::wstring embedded;
  };
  // The order counts, because each answer compares the new photo with the profile left by the step
  // before. The photo without a profile moves the slot from Wide to sRGB and gives false; the CMYK
  // photo then falls back to sRGB as well, so nothing changes and the answer is true.
  const std::vector<Step> steps = {
      {"first photo after start-up", imageWithProfile(rgbDisplayBlob(L"Wide")), false, L"Wide"},
      {"same description, other content", imageWithProfile(rgbDisplayBlob(L"Wide", false)), true, L"Wide"},
      {"photo without a profile", imageWithProfile(Magick::Blob()), false, srgb},
      {"CMYK profile counts as sRGB", imageWithProfile(cmykPrinterBlob()), true, srgb},
      {"other profile", imageWithProfile(rgbDisplayBlob(L"Other")), false, L"Other"},
      {"empty image", Magick::Image(), false, srgb},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    EXPECT_EQ(manager.setEmbeddedProfile(step.image), step.same);
    EXPECT_EQ(descriptionOf(manager.embeddedProfile()), step.embedded);
  }
}

// Adds folder scans and symbolic links to the temporary folder of ProfileFiles.
class Catalogue : public ProfileFiles {
protected:
  // Copies the entries out because the manager is local and ends with this call. Sorting by path
  // lets the tests use fixed indexes without relying on the order in which folders are read.
  std::vector<ProfileInfo> scan(const QStringList& folders) {
    ColorProfileManager manager(folders);
    std::vector<ProfileInfo> entries(manager.profilesBegin(), manager.profilesEnd());
    std::sort(entries.begin(), entries.end(),
              [](const ProfileInfo& a, const ProfileInfo& b) { return a.filePath < b.filePath; });
    return entries;
  }

  // The link name is taken relative to the temporary folder, but the target is used as given, so
  // callers pass a full path.
  void link(const QString& target, const QString& linkName) {
    ASSERT_TRUE(QFile::link(target, dir.filePath(linkName))) << linkName.toStdString();
  }
};

TEST_F(Catalogue, ListsEachRgbDisplayProfileOnceAndSurvivesLinkCycles) {
  const QString srgb = put("a/srgb.icc", blobBytes(sRgbBlob()));
  const QString wide = put("a/sub/wide.icc", blobBytes(rgbDisplayBlob(L"Wide")));
  put("a/press.icc", blobBytes(cmykPrinterBlob()));
  put("a/.hidden/grey.icc", blobBytes(greyDisplayBlob()));
  put("a/readme.txt", "profiles for the studio monitors");
  ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("a/pipe")).constData(), 0600), 0);
  link(dir.filePath("a"), "a/loop");           // a folder that holds a link to itself
  link(dir.filePath("a"), "a/sub/up");          // a longer cycle
  link(dir.filePath("a/sub"), "b");             // a folder scanned already, reached again
  link(dir.filePath("a/srgb.icc"), "a/same.icc");  // links to files lead nowhere
  link(dir.filePath("gone"), "a/dangling");

  // The roots overlap: b is a link to a/sub, which also lies inside a and is listed once more by
  // itself. The last root doesn't exist and must add nothing.
  const std::vector<ProfileInfo> entries =
      scan({dir.filePath("a"), dir.filePath("b"), dir.filePath("a/sub"), dir.filePath("missing")});
  // Fatal, because the lines below index both entries. "a/srgb.icc" sorts before "a/sub/wide.icc",
  // as 'r' comes before 'u', and both are reported under their real paths, not through a link.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].fileName, "srgb.icc");
  EXPECT_EQ(entries[0].filePath, srgb);
  EXPECT_EQ(entries[0].description, descriptionOf(sRgbBlob()));
  EXPECT_EQ(entries[1].fileName, "wide.icc");
  EXPECT_EQ(entries[1].filePath, wide);
  EXPECT_EQ(entries[1].description, L"Wide");
  for (const ProfileInfo& entry : entries) {
    EXPECT_EQ(entry.deviceClass, kIccDisplayClass);
    EXPECT_EQ(entry.colorSpace, kIccRgbData);
    EXPECT_EQ(entry.connectionSpace, 0x58595A20u);  // 'XYZ '
  }
}

TEST_F(Catalogue, ReadsTheInfoTextsWithTheCut) {
  // The handle stays open so that more tags can be written to it. serialise() closes it below, so
  // nothing may use it after that.
  cmsHPROFILE profile = rgbDisplayHandle(longDescription(L'Z'));
  // Little CMS stores its own copy of the text in the profile, which is why the text can be freed
  // right after the write.
  const auto writeText = [profile](cmsTagSignature tag, const wchar_t* value) {
    cmsMLU* text = cmsMLUalloc(nullptr, 1);
    cmsMLUsetWide(text, "en", "US", value);
    cmsWriteTag(profile, tag, text);
    cmsMLUfree(text);
  };
  writeText(cmsSigDeviceMfgDescTag, L"Studio Displays");
  writeText(cmsSigDeviceModelDescTag, L"Model 27");
  writeText(cmsSigCopyrightTag, L"No copyright");
  put("long.icc", blobBytes(serialise(profile)));

  const std::vector<ProfileInfo> entries = scan({dir.path()});
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].manufacturer, L"Studio Displays");
  // At 200 characters, this is the only text here long enough to be shortened.
  EXPECT_EQ(entries[0].description, longDescription(L'Z').substr(0, 127));
  EXPECT_EQ(entries[0].model, L"Model 27");
  EXPECT_EQ(entries[0].copyright, L"No copyright");
}

}  // namespace
}  // namespace mtr::app
