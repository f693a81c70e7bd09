/*
 * Checks how masks and mask lists are written as XML, read back, copied, compared and reordered.
 * The round-trip tests save an object through savedMask, parse the text with parseRoot, load it
 * into a fresh object and save that again; equal text then proves equal content, since ids are
 * renewed on load and do not appear in the text. A load or save returns 0 for success, and the
 * failure tests also pin what remains in the object after another code. A list keeps its selection
 * as a mask id in memory but as a 1-based position in the file, so several tests follow that
 * translation in both directions. The tests build their own objects and depend on no order among
 * themselves.
 */
#include "app/items/dualcontrolmaskhandle.h"
#include "app/items/mask.h"
#include "app/items/maskhandle.h"
#include "app/items/masklist.h"
#include "app/items/monocontrolmaskhandle.h"

#include <QBuffer>
#include <QDomDocument>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

#include "xmltestsupport.h"

namespace mtr::app {
namespace {

using test::parseRoot;
using test::writtenBy;

// Returns the text even when the result code is not the expected one, because EXPECT_EQ records
// the failure and goes on. The item is taken by non-const reference since save is called on it, so
// a caller with a const object has to copy it first.
QString savedMask(AbstractProjectItem& item, int expected = 0) {
  int result = -1;
  const QString xml = writtenBy([&](QXmlStreamWriter& w) { result = item.save(w); });
  EXPECT_EQ(result, expected);
  return xml;
}

// Also requires the save to return 0, through the default of savedMask.
std::string text(AbstractProjectItem& item) { return savedMask(item).toStdString();
}

// A closed mask with one handle of each kind.
MaskPtr threeKindMask(const QString& name) {
  // The four flags are remove, inverted, closed and enabled, followed by the feather. Each value
  // is the opposite of, or differs from, what a default Mask saves (1, 0, 0, 1 and feather 0), so
  // a value lost in a load or copy shows up instead of matching the default by chance.
  auto mask = std::make_shared<Mask>(name, false, true, true, false, 7);
  mask->addHandle(std::make_shared<MaskHandle>(QPointF(1.5, -2)));
  // 0.1 has no exact binary form; it is saved with 17 significant digits as 0.10000000000000001,
  // enough to read back the identical double.
  mask->addHandle(std::make_shared<MonoControlMaskHandle>(QPointF(0.1, 3), QPointF(4, 5)));
  mask->addHandle(std::make_shared<DualControlMaskHandle>(QPointF(6, 7), QPointF(-8, 9.25), QPointF(1e-300, 11)));
  return mask;
}

// The ids come in list order, so two results can be compared index by index or as whole vectors.
std::vector<QUuid> handleIds(const Mask& mask) {
  std::vector<QUuid> ids;
  for (const auto& handle : mask) ids.push_back(handle->id());
  return ids;
}

// The same savedMask values: everything but the ids, which a load renews, and
// scale and zoom, which are not savedMask.
void expectSameSavedValues(const Mask& a, const Mask& b) {
  // Saving needs a non-const object, hence the copies. They carry over the ids of their originals,
  // which does no harm because the saved text holds none.
  Mask copyA = a;
  Mask copyB = b;
  EXPECT_EQ(savedMask(copyA), savedMask(copyB));
}

// Compares whole strings, so the order of attributes and elements is fixed here along with their
// values. An empty name still gets its CDATA section, and an empty mask still gets a handleList
// element.
TEST(MaskTest, SavesAttributesFirstThenNameFeatherAndHandlesByKind) {
  Mask empty;
  EXPECT_EQ(savedMask(empty),
            "<mask isRemove=\"1\" isInverted=\"0\" isClosed=\"0\" isEnabled=\"1\"><maskName><![CDATA[]]></maskName>"
            "<feather>0</feather><handleList/></mask>");
  // These two do not appear in the text above, so only the getters can show their defaults.
  EXPECT_EQ(empty.scale(), 1.0f);
  EXPECT_EQ(empty.zoom(), 1.0f);

  const MaskPtr mask = threeKindMask(QStringLiteral("Mask #1"));
  EXPECT_EQ(text(*mask),
            "<mask isRemove=\"0\" isInverted=\"1\" isClosed=\"1\" isEnabled=\"0\">"
            "<maskName><![CDATA[Mask #1]]></maskName><feather>7</feather><handleList>"
            "<handle><type>0</type><positionX>1.5</positionX><positionY>-2</positionY></handle>"
            "<handle><type>1</type><positionX>0.10000000000000001</positionX><positionY>3</positionY>"
            "<controlPositionX>4</controlPositionX><controlPositionY>5</controlPositionY></handle>"
            "<handle><type>2</type><positionX>6</positionX><positionY>7</positionY>"
            "<leftControlPositionX>-8</leftControlPositionX><leftControlPositionY>9.25</leftControlPositionY>"
            "<rightControlPositionX>1e-300</rightControlPositionX>"
            "<rightControlPositionY>11</rightControlPositionY></handle>"
            "</handleList></mask>");
}

TEST(MaskTest, ReadBackGivesTheSameOutlineWithNewIds) {
  // The name holds markup characters, the sequence that closes a CDATA section, and two non-ASCII
  // letters. A writer that put it into one CDATA section unsplit would end the section early and
  // break the document.
  const MaskPtr mask = threeKindMask(QStringLiteral("<a&b> ]]> \u00e9\u4e2d"));
  // Values other than 1, so that finding 1 after the load proves they were not carried by the
  // file.
  mask->setScale(2.0f);
  mask->setZoom(0.5f);
  const QString xml = savedMask(*mask);

  QDomDocument document;
  Mask back;
  ASSERT_EQ(back.load(parseRoot(xml, document)), 0);
  EXPECT_EQ(back.maskName(), mask->maskName());
  EXPECT_NE(back.id(), mask->id());
  // Must stop the test on a mismatch, because the next loop indexes the loaded ids up to 2.
  ASSERT_EQ(back.handleCount(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_NE(handleIds(back)[i], handleIds(*mask)[i]);
  EXPECT_EQ(back.scale(), 1.0f);  // neither is savedMask
  EXPECT_EQ(back.zoom(), 1.0f);
  // The ids of the two masks differ, yet the text is the same, so a project that is opened and
  // saved again does not change here.
  EXPECT_EQ(savedMask(back), xml);

  // With the ids and zoom made the same, the outline compares equal: every
  // kind and every control point survived.
  Mask aligned = *mask;
  // Zoom is compared exactly and the loaded mask has 1, so 0.5 would make the masks differ for a
  // second reason besides the ids.
  aligned.setZoom(1.0f);
  Mask loadedCopy = back;
  EXPECT_NE(loadedCopy, aligned);  // ids differ
  loadedCopy = aligned;
  EXPECT_EQ(loadedCopy, aligned);
  // Looks at the loaded mask itself, not at the copy that was overwritten by the assignment. The
  // cast gives null if the third handle came back as another kind.
  const auto dual = std::dynamic_pointer_cast<DualControlMaskHandle>(*(back.begin() + 2));
  ASSERT_TRUE(dual);
  EXPECT_EQ(dual->leftControlPosition(), QPointF(-8, 9.25));
  // Compared as a plain double: the == of QPointF is approximate and would accept 0 in place of
  // 1e-300.
  EXPECT_EQ(dual->rightControlPosition().x(), 1e-300);
}

TEST(MaskTest, ReadFailures) {
  struct Case {
    const char* xml;
    int result;
    // Handles in the mask after the load, counted after a failure too.
    std::size_t handles;
  };
  // A failed load is not rolled back. In the case with kinds 0 and 3 the first handle is kept and
  // the second fails, giving code 5 with one handle; a handle that fails halfway, such as kind 1
  // without its second control coordinate, is not added. Numbers must have the right form as well:
  // a feather of 0.5 and a flag of "true" are both refused.
  const Case cases[] = {
      // No handle list: a mask without handles.
      {"<mask isRemove='1' isInverted='0' isClosed='0' isEnabled='1'><maskName/><feather>0</feather></mask>", 0, 0},
      // Every attribute and element is required.
      {"<mask isRemove='1' isInverted='0' isEnabled='1'><maskName/><feather>0</feather></mask>", 5, 0},
      {"<mask isRemove='1' isInverted='0' isClosed='0' isEnabled='1'><feather>0</feather></mask>", 5, 0},
      {"<mask isRemove='1' isInverted='0' isClosed='0' isEnabled='1'><maskName/><feather>0.5</feather></mask>", 5, 0},
      {"<mask isRemove='true' isInverted='0' isClosed='0' isEnabled='1'><maskName/><feather>0</feather></mask>", 5,
       0},
      // Handles: an unknown kind, a missing kind, a missing coordinate.
      {"<mask isRemove='1' isInverted='0' isClosed='0' isEnabled='1'><maskName/><feather>0</feather><handleList>"
       "<handle><type>0</type><positionX>1</positionX><positionY>2</positionY></handle>"
       "<handle><type>3</type><positionX>1</positionX><positionY>2</positionY></handle></handleList></mask>",
       5, 1},
      {"<mask isRemove='1' isInverted='0' isClosed='0' isEnabled='1'><maskName/><feather>0</feather><handleList>"
       "<handle><positionX>1</positionX><positionY>2</positionY></handle></handleList></mask>",
       5, 0},
      {"<mask isRemove='1' isInverted='0' isClosed='0' isEnabled='1'><maskName/><feather>0</feather><handleList>"
       "<handle><type>1</type><positionX>1</positionX><positionY>2</positionY><controlPositionX>3</controlPositionX>"
       "</handle></handleList></mask>",
       5, 0},
      {"<mask isRemove='1' isInverted='0' isClosed='0' isEnabled='1'><maskName/><feather>0</feather><handleList>"
       "<handle><type>2</type><positionX>1</positionX><positionY>2</positionY>"
       "<leftControlPositionX>3</leftControlPositionX><leftControlPositionY>3</leftControlPositionY>"
       "<rightControlPositionX>x</rightControlPositionX><rightControlPositionY>3</rightControlPositionY>"
       "</handle></handleList></mask>",
       5, 0},
      // Handles start at the first "handle"; everything after it is a handle,
      // whatever its tag, and what comes before it is not.
      {"<mask isRemove='1' isInverted='0' isClosed='0' isEnabled='1'><maskName/><feather>0</feather><handleList>"
       "<note/><handle><type>0</type><positionX>1</positionX><positionY>2</positionY></handle>"
       "<point><type>0</type><positionX>3</positionX><positionY>4</positionY></point></handleList></mask>",
       0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    QDomDocument document;
    const QDomElement root = parseRoot(QString::fromUtf8(c.xml), document);
    // Separates a mistake in the test's own XML from a refusal by load; without it a null element
    // could pass for an expected failure.
    ASSERT_FALSE(root.isNull());
    // A new mask for each case, so handles kept from a failed load cannot be counted in the next
    // one.
    Mask mask;
    EXPECT_EQ(mask.load(root), c.result);
    EXPECT_EQ(mask.handleCount(), c.handles);
  }
}

// Copy construction and assignment treat scale differently: a constructed copy starts at 1, while
// an assigned mask keeps the scale it had. Zoom and ids are taken from the source in both.
TEST(MaskTest, CopiesKeepIdsAndAreDeepAndComparisonHasATolerance) {
  const MaskPtr source = threeKindMask(QStringLiteral("m"));
  source->setScale(3.0f);
  source->setZoom(0.25f);

  const Mask copy(*source);
  EXPECT_EQ(copy, *source);
  EXPECT_EQ(copy.id(), source->id());
  EXPECT_EQ(handleIds(copy), handleIds(*source));
  EXPECT_EQ(copy.zoom(), 0.25f);
  EXPECT_EQ(copy.scale(), 1.0f);  // scale belongs to the layer, not the outline
  // Equal ids do not mean shared objects: the copy owns its own handle with the same id.
  EXPECT_NE((*copy.begin()).get(), (*source->begin()).get());

  // Assignment keeps the target's own scale and replaces its handles.
  Mask target;
  target.setScale(5.0f);
  // Gives the target something to lose. If assignment appended instead of replacing, it would end
  // up with four handles and differ from the source.
  target.addHandle(std::make_shared<MaskHandle>(QPointF(9, 9)));
  target = *source;
  EXPECT_EQ(target.scale(), 5.0f);
  EXPECT_EQ(target, *source);
  const Mask& itself = target;
  target = itself;  // self-assignment keeps the outline
  // An assignment that cleared its handles before reading the source would leave 0 here.
  EXPECT_EQ(target.handleCount(), 3u);

  // Handle coordinates: a difference up to 1e-12 is no change; position and
  // each control point count.
  struct Shift {
    // Zero-based index into the handles of threeKindMask.
    std::size_t handle;
    QPointF delta;
    bool equal;
  };
  // The tolerance is 1e-12 per coordinate. Moving x from 1.5 by 1e-13 stays within it, while 1e-11
  // is ten times too much; both steps are far above the rounding error of a double at this size,
  // so the sums really differ. The last row repeats the check on the handle with two control
  // points.
  const Shift shifts[] = {
      {0, QPointF(1e-13, 0), true},
      {0, QPointF(0, -1e-13), true},
      {0, QPointF(1e-11, 0), false},
      {2, QPointF(0, 1e-11), false},
  };
  for (const Shift& s : shifts) {
    Mask moved = *source;
    // The iterator yields a shared pointer, so moving the handle through this local pointer
    // changes the one inside the moved mask.
    auto handle = *(moved.begin() + std::ptrdiff_t(s.handle));
    handle->setPosition(handle->position() + s.delta);
    EXPECT_EQ(moved == *source, s.equal) << s.handle << " " << s.delta.x() << " " << s.delta.y();
    // The source's handle objects are not shared with the copy.
    EXPECT_EQ((*(source->begin() + std::ptrdiff_t(s.handle)))->position(),
              (*(copy.begin() + std::ptrdiff_t(s.handle)))->position());
  }

  // Control points, kind, count.
  Mask otherControl = *source;
  otherControl.clearHandles();
  // Refills the list with the source's handles. The lines below then put a new pointer into the
  // third slot rather than altering the handle it pointed to, so the source keeps its outline.
  for (auto it = source->begin(); it != source->end(); ++it) otherControl.addHandle(*it);
  *(otherControl.begin() + 2) =
      std::make_shared<DualControlMaskHandle>(QPointF(6, 7), QPointF(-8, 9.25), QPointF(1e-300, 11.00000001));
  // The right control point has y 11.00000001 against 11, a difference of 1e-8 and thus well over
  // the tolerance.
  EXPECT_NE(otherControl, *source);
  *(otherControl.begin() + 2) = std::make_shared<MaskHandle>(QPointF(6, 7));
  // The position is still (6, 7); the kind is what has changed.
  EXPECT_NE(otherControl, *source);
  otherControl.clearHandles();
  EXPECT_NE(otherControl, *source);

  // Values: scale is ignored, zoom compares exactly, a NaN zoom never equals.
  struct Change {
    const char* what;
    // Applied to a fresh copy of the source, so each row is tested with its one change alone.
    std::function<void(Mask&)> change;
    bool equal;
  };
  // The zoom step is chosen to survive rounding: floats just above 0.25 lie about 3e-8 apart, so
  // adding 1e-7 lands about three steps higher and not back on 0.25.
  const Change changes[] = {
      {"scale", [](Mask& m) { m.setScale(7.0f); }, true},
      {"zoom", [](Mask& m) { m.setZoom(0.25f + 1e-7f); }, false},
      {"nan zoom", [](Mask& m) { m.setZoom(std::numeric_limits<float>::quiet_NaN()); }, false},
      {"name", [](Mask& m) { m.setMaskName(QStringLiteral("M")); }, false},
      {"feather", [](Mask& m) { m.setFeather(8); }, false},
      {"remove", [](Mask& m) { m.setRemove(true); }, false},
      {"inverted", [](Mask& m) { m.setInverted(false); }, false},
      {"closed", [](Mask& m) { m.setClosed(false); }, false},
      {"enabled", [](Mask& m) { m.setEnabled(true); }, false},
  };
  for (const Change& c : changes) {
    Mask changed = *source;
    c.change(changed);
    EXPECT_EQ(changed == *source, c.equal) << c.what;
    // The two operators are tested separately, so that they cannot drift apart.
    EXPECT_EQ(changed != *source, !c.equal) << c.what;
  }
  Mask nanZoom = *source;
  nanZoom.setZoom(std::numeric_limits<float>::quiet_NaN());
  // A NaN is not equal to itself, so even an exact copy compares as different. Code that uses !=
  // to detect changes will see one every time for such a mask.
  EXPECT_NE(nanZoom, Mask(nanZoom));

}

// A handle whose element cannot be finished, as when its writer fails.
class UnfinishedHandle : public AbstractMaskHandle {
public:
  int load(const QDomElement&) override { return 0; }
  // Leaves its element open and reports the failure only through the return value, so the mask has
  // to pass that code on.
  int save(QXmlStreamWriter& writer) override {
    writer.writeStartElement(QStringLiteral("handle"));
    return kMtWriteFailed;
  }
  int type() const override { return kCorner; }
};

TEST(MaskTest, AnUnfinishedHandleOrARefusingDeviceFailsTheSave) {
  const auto mask = std::make_shared<Mask>();
  mask->addHandle(std::make_shared<MaskHandle>(QPointF(1, 1)));
  // Comes after a handle that saves well, so an earlier success must not hide the later failure.
  mask->addHandle(std::make_shared<UnfinishedHandle>());
  savedMask(*mask, kMtWriteFailed);

  MaskList list;
  ASSERT_EQ(list.add(mask), 0);
  // The same code has to travel one level further, from handle to mask to list.
  savedMask(list, kMtWriteFailed);

  const MaskPtr good = threeKindMask(QStringLiteral("m"));
  QByteArray bytes;
  QBuffer readOnly(&bytes);
  // A buffer opened for reading only refuses writes. The mask itself is sound, so the failure
  // below can only come from the device.
  readOnly.open(QIODevice::ReadOnly);
  QXmlStreamWriter writer(&readOnly);
  EXPECT_EQ(good->save(writer), kMtWriteFailed);
  MaskList goodList;
  goodList.add(good);
  // The writer is reused on purpose or not, its error state is never reset, so the list's save
  // meets a writer that has already failed.
  EXPECT_EQ(goodList.save(writer), kMtWriteFailed);
}

TEST(MaskListTest, SavedListReadsBackWithTheSelectionAtTheSamePosition) {
  MaskList list;
  const MaskPtr first = threeKindMask(QStringLiteral("Mask #1"));
  const auto second = std::make_shared<Mask>(QStringLiteral("Mask #2"), true, false, false, true, 0);
  ASSERT_EQ(list.add(first), 0);
  ASSERT_EQ(list.add(second), 0);
  // Set by id, but written as the position of the mask, counted from 1: the second mask gives 2.
  list.setCurrentSelectedMaskIndex(second->id());
  // Suffix 3 and mode 1 differ from a new list's 1 and 0, so the checks after the load cannot pass
  // on defaults.
  list.setNameSuffix(3);
  list.setCurrentMaskMode(1);

  const QString xml = savedMask(list);
  // Only the beginning is compared, which fixes that the three list values come before the first
  // mask. The content of a mask is covered by the MaskTest cases.
  EXPECT_TRUE(xml.startsWith(QStringLiteral("<maskList><currentSelectedMaskIndex>2</currentSelectedMaskIndex>"
                                            "<nameSuffix>3</nameSuffix><currentMaskMode>1</currentMaskMode>"
                                            "<mask ")))
      << xml.toStdString();

  QDomDocument document;
  MaskList back;
  // A list is loaded from the element that contains maskList, whereas a mask is loaded from its
  // own element. The saved text therefore needs a parent, whose tag name does not matter.
  ASSERT_EQ(back.load(parseRoot("<settings>" + xml + "</settings>", document)), 0);
  ASSERT_EQ(back.count(), 2);
  EXPECT_EQ(back.nameSuffix(), 3);
  EXPECT_EQ(back.currentMaskMode(), 1);
  QUuid secondId;
  // The masks get new ids on load, so the stored position 2 must have been turned into the new id
  // of the second mask, not the old one.
  ASSERT_EQ(back.idAt(2, secondId), 0);
  EXPECT_EQ(back.currentSelectedMaskIndex(), secondId);
  EXPECT_NE(secondId, second->id());
  expectSameSavedValues(**back.begin(), *first);
  EXPECT_EQ(savedMask(back), xml);
}

TEST(MaskListTest, AListWithoutASelectionReopensAfterItsOwnSave) {
  // The selection may be null (or name a mask that was removed) while masks
  // remain; the save stores 0, which must read back as "no selection", not
  // as a file the program cannot open again.
  MaskList list;
  const auto a = std::make_shared<Mask>();
  const auto b = std::make_shared<Mask>();
  list.add(a);
  list.add(b);
  // A null id and an id that no mask has: neither has a position in the list, so both are written
  // as 0.
  for (const QUuid& selection : {QUuid(), QUuid::createUuid()}) {
    list.setCurrentSelectedMaskIndex(selection);
    const QString xml = savedMask(list);
    EXPECT_TRUE(xml.contains(QStringLiteral("<currentSelectedMaskIndex>0</currentSelectedMaskIndex>")));
    QDomDocument document;
    MaskList back;
    EXPECT_EQ(back.load(parseRoot("<s>" + xml + "</s>", document)), 0);
    EXPECT_EQ(back.count(), 2);
    EXPECT_TRUE(back.currentSelectedMaskIndex().isNull());
    // The file settles after one save: loading and saving it again gives the same text, whichever
    // of the two selections it came from.
    EXPECT_EQ(savedMask(back), xml);
  }
}

TEST(MaskListTest, ReadOutcomes) {
  const QString mask = QStringLiteral(
      "<mask isRemove='1' isInverted='0' isClosed='0' isEnabled='1'><maskName>n</maskName><feather>0</feather>"
      "</mask>");
  struct Case {
    QString xml;
    int result;
    // Masks in the list after the load, including those kept when it fails.
    int count;
    int selected;  // 1-based position of the selection, 0 for none
    int nameSuffix;
    int mode;
  };
  // The failing rows show how far the load gets. Without a selection the suffix stays at its
  // default 1 even though the file says 2. When a later mask fails, the suffix 2 and the first
  // mask are kept, but the stored selection 1 is not applied. In the last row the suffix is found
  // behind the mask, yet the same element is then read as a mask and fails the list.
  const Case cases[] = {
      // Projects without masks carry no list: the defaults of a new list.
      {QStringLiteral("<s/>"), 0, 0, 0, 1, 0},
      {QStringLiteral("<s><maskList><currentSelectedMaskIndex>5</currentSelectedMaskIndex>"
                      "<nameSuffix>4</nameSuffix><currentMaskMode>1</currentMaskMode></maskList></s>"),
       0, 0, 0, 4, 1},
      {"<s><maskList><currentSelectedMaskIndex>2</currentSelectedMaskIndex><nameSuffix>4</nameSuffix>" + mask +
           mask + "</maskList></s>",
       0, 2, 2, 4, 0},
      // A mode that is missing or unreadable falls back to 0.
      {"<s><maskList><currentSelectedMaskIndex>1</currentSelectedMaskIndex><nameSuffix>4</nameSuffix>"
       "<currentMaskMode>one</currentMaskMode>" +
           mask + "</maskList></s>",
       0, 1, 1, 4, 0},
      // A stored position of 0, beyond the list or negative selects nothing.
      {"<s><maskList><currentSelectedMaskIndex>0</currentSelectedMaskIndex><nameSuffix>2</nameSuffix>" + mask +
           "</maskList></s>",
       0, 1, 0, 2, 0},
      {"<s><maskList><currentSelectedMaskIndex>3</currentSelectedMaskIndex><nameSuffix>2</nameSuffix>" + mask +
           mask + "</maskList></s>",
       0, 2, 0, 2, 0},
      {"<s><maskList><currentSelectedMaskIndex>-1</currentSelectedMaskIndex><nameSuffix>2</nameSuffix>" + mask +
           "</maskList></s>",
       0, 1, 0, 2, 0},
      // Selection and counter are required.
      {"<s><maskList><nameSuffix>2</nameSuffix>" + mask + "</maskList></s>", 5, 0, 0, 1, 0},
      {"<s><maskList><currentSelectedMaskIndex>1</currentSelectedMaskIndex>" + mask + "</maskList></s>", 5, 0, 0,
       1, 0},
      {"<s><maskList><currentSelectedMaskIndex>1.0</currentSelectedMaskIndex><nameSuffix>2</nameSuffix>" + mask +
           "</maskList></s>",
       5, 0, 0, 1, 0},
      // A mask that fails (an unknown handle kind) fails the list; the masks
      // read before it stay.
      {"<s><maskList><currentSelectedMaskIndex>1</currentSelectedMaskIndex><nameSuffix>2</nameSuffix>" + mask +
           "<mask isRemove='1' isInverted='0' isClosed='0' isEnabled='1'><maskName/><feather>0</feather>"
           "<handleList><handle><type>3</type></handle></handleList></mask></maskList></s>",
       5, 1, 0, 2, 0},
      // Everything after the first mask is a mask.
      {"<s><maskList><currentSelectedMaskIndex>1</currentSelectedMaskIndex>" + mask +
           "<nameSuffix>2</nameSuffix></maskList></s>",
       5, 1, 0, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml.toStdString());
    QDomDocument document;
    const QDomElement root = parseRoot(c.xml, document);
    ASSERT_FALSE(root.isNull());
    MaskList list;
    EXPECT_EQ(list.load(root), c.result);
    EXPECT_EQ(list.count(), c.count);
    // A failed lookup leaves its output untouched, so 0 remains when nothing is selected.
    int selected = 0;
    list.indexOf(list.currentSelectedMaskIndex(), selected);
    EXPECT_EQ(selected, c.selected);
    // Position 0 alone would also result from an id that names no mask; this makes sure the
    // selection is really null.
    EXPECT_EQ(list.currentSelectedMaskIndex().isNull(), c.selected == 0);
    EXPECT_EQ(list.nameSuffix(), c.nameSuffix);
    EXPECT_EQ(list.currentMaskMode(), c.mode);
  }
}

// Starts from the order 0, 1, 2 and carries the list through the whole test, so each step relies
// on the moves before it.
TEST(MaskListTest, LookupsMovesAndTheirCodes) {
  MaskList list;
  std::vector<MaskPtr> masks;
  for (int i = 0; i < 3; ++i) {
    masks.push_back(std::make_shared<Mask>());
    ASSERT_EQ(list.addMask(masks.back()), 0);
  }
  // Reads the list at the time of the call. Comparing pointers shows that moves rearrange the same
  // objects and do not replace them.
  const auto order = [&list] {
    std::vector<Mask*> pointers;
    for (const auto& m : list) pointers.push_back(m.get());
    return pointers;
  };
  EXPECT_EQ(list.add(std::make_shared<Mask>(*masks[1])), kMtDuplicateMask);  // a copy has the same id
  EXPECT_EQ(list.count(), 3);

  MaskPtr found;
  EXPECT_EQ(list.mask(masks[2]->id(), found), 0);
  EXPECT_EQ(found, masks[2]);
  EXPECT_EQ(list.mask(QUuid::createUuid(), found), kMtNoMask);
  // A failed lookup keeps the earlier result, so callers must check the code and not the pointer.
  EXPECT_EQ(found, masks[2]);

  // Moving the first mask up or the last one down is a success that changes nothing, not an error.
  EXPECT_EQ(list.moveUp(masks[0]->id()), 0);
  EXPECT_EQ(list.moveDown(masks[2]->id()), 0);
  EXPECT_EQ(order(), (std::vector<Mask*>{masks[0].get(), masks[1].get(), masks[2].get()}));
  // Moving mask 0 down gives 1, 0, 2; moving mask 2 up then gives 1, 2, 0.
  EXPECT_EQ(list.moveDown(masks[0]->id()), 0);
  EXPECT_EQ(order(), (std::vector<Mask*>{masks[1].get(), masks[0].get(), masks[2].get()}));
  EXPECT_EQ(list.moveUp(masks[2]->id()), 0);
  EXPECT_EQ(order(), (std::vector<Mask*>{masks[1].get(), masks[2].get(), masks[0].get()}));
  EXPECT_EQ(list.moveUp(QUuid()), kMtNoMask);
  EXPECT_EQ(list.moveDown(QUuid::createUuid()), kMtNoMask);

  // A value that no lookup returns, so the 3 below must have been written by indexOf.
  int position = -7;
  EXPECT_EQ(list.indexOf(masks[0]->id(), position), 0);
  EXPECT_EQ(position, 3);
  EXPECT_EQ(list.indexOf(QUuid::createUuid(), position), kMtNoListPosition);
  EXPECT_EQ(position, 3);
  QUuid id;
  // With three masks the valid positions are 1 to 3. The smallest int is included because
  // subtracting 1 to get an index before checking the range would overflow.
  for (int bad : {0, 4, -1, std::numeric_limits<int>::min()}) EXPECT_EQ(list.idAt(bad, id), kMtNoListPosition);
  EXPECT_TRUE(id.isNull());
  EXPECT_EQ(list.idAt(1, id), 0);
  EXPECT_EQ(id, masks[1]->id());

  list.setCurrentSelectedMaskIndex(masks[2]->id());
  EXPECT_EQ(list.remove(masks[2]->id()), 0);
  EXPECT_EQ(list.currentSelectedMaskIndex(), masks[2]->id());  // left to the panel
  // After this the selection still names a mask that is gone; such a list is saved with selection
  // 0.
  EXPECT_EQ(list.remove(masks[2]->id()), kMtNoMask);
  EXPECT_EQ(list.count(), 2);

  list.setNameSuffix(std::numeric_limits<int>::max() - 1);
  list.incrementNameSuffix();
  list.incrementNameSuffix();  // a counter from a file stops instead of overflowing
  EXPECT_EQ(list.nameSuffix(), std::numeric_limits<int>::max());
}

TEST(MaskListTest, AssignmentCopiesMasksSelectionAndCounterButNotTheMode) {
  MaskList source;
  const MaskPtr mask = threeKindMask(QStringLiteral("m"));
  // A scale other than 1, so that a copy which took it over would be noticed.
  mask->setScale(4.0f);
  source.add(mask);
  source.add(std::make_shared<Mask>());
  source.setCurrentSelectedMaskIndex(mask->id());
  source.setNameSuffix(9);
  source.setCurrentMaskMode(1);

  MaskList target;
  // The target begins with a mask of its own, so a count of 2 after the assignment means it was
  // replaced, not extended.
  target.add(std::make_shared<Mask>());
  target.setCurrentMaskMode(0);
  target = source;
  ASSERT_EQ(target.count(), 2);
  EXPECT_EQ(target.currentSelectedMaskIndex(), mask->id());
  EXPECT_EQ(target.nameSuffix(), 9);
  // The source has mode 1, so the 0 is the target's own mode, kept through the assignment.
  EXPECT_EQ(target.currentMaskMode(), 0);
  const MaskPtr copied = *target.begin();
  EXPECT_NE(copied.get(), mask.get());
  // The comparison covers ids, which is why the copied selection id still finds its mask in the
  // target.
  EXPECT_EQ(*copied, *mask);
  EXPECT_EQ(copied->scale(), 1.0f);  // a fresh mask assigned from the source
  (*copied->begin())->setPosition(QPointF(100, 100));
  // Moving a handle in the target leaves the source at its old position, so the copy reaches down
  // to the handles.
  EXPECT_EQ((*mask->begin())->position(), QPointF(1.5, -2));

  const MaskList& itself = target;
  target = itself;
  EXPECT_EQ(target.count(), 2);
  const MaskList constructed(source);
  EXPECT_EQ(constructed.count(), 2);
  // The copy constructor does not take the mode either; the new list starts at 0 although the
  // source has 1.
  EXPECT_EQ(constructed.currentMaskMode(), 0);
}

}  // namespace
}  // namespace mtr::app
