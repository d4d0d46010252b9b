// The attribute bag: lookup by name and index, duplicates, removal, the
// results for absent attributes, and the references it holds.

#include "AttributesTestSupport.h"
#include "foundation/io/CAttributes.h"
#include "support/FakeVideoDriver.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

using namespace ulx;
using namespace ulx::io;

using test::Bag;

namespace {

// An object that tells when it dies.
class Tracked : public virtual IReferenceCounted
{
public:
    // Keeps a reference to the caller's flag, because the destructor writes through it. The flag
    // must therefore outlive the object.
    explicit Tracked(bool& gone) : gone(gone) {}
    ~Tracked() override { gone = true; }
    bool& gone;
};

// Appending does not look for an existing name, so two attributes can share one. Access by name
// reaches the one with the lowest index; the later one is reachable by index. Storing 7 by name
// changes index 0 and leaves the 2 at index 1.
TEST(AttributesTestBag, DuplicateNamesActOnTheFirst)
{
    Bag b;
    b->appendInt("Id", 1);
    b->appendInt("Id", 2);
    EXPECT_EQ(2u, b->count());
    EXPECT_EQ(1, b->fetchInt("Id"));
    EXPECT_EQ(0, b->indexOf("Id"));
    b->storeInt("Id", 7);
    EXPECT_EQ(7, b->fetchIntAt(0));
    EXPECT_EQ(2, b->fetchIntAt(1));
    EXPECT_EQ(2u, b->count());
}

// Bags of many values look names up through an index; it answers as the
// plain search does, through appends, removals and clearing.
TEST(AttributesTestBag, LargeBagsFindNamesAsSmallOnesDo)
{
    // The extra "k1" makes each bag one entry larger than n, so the first lookups see 11, 64, 65
    // and 1001 entries.
    for (const int n : {10, 63, 64, 1000}) {
        SCOPED_TRACE(n);
        Bag b;
        for (int i = 0; i < n; ++i)
            b->appendInt(("k" + std::to_string(i)).c_str(), i);
        // A duplicate of another kind, at index n. Looking up "k1" must still answer 1, the
        // earlier one.
        b->appendString("k1", "second k1");
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(i, b->indexOf(("k" + std::to_string(i)).c_str()));
        // "k" begins all the numbered names, so this would catch a match on a prefix.
        EXPECT_EQ(-1, b->indexOf("k"));
        // The highest numbered name is n - 1, so n + 1 was not appended.
        EXPECT_EQ(-1, b->indexOf(("k" + std::to_string(n + 1)).c_str()));
        EXPECT_EQ(-1, b->indexOf("K1"));

        // Appended after a lookup: found too.
        b->appendInt("late", 5);
        // The n numbers and the second "k1" fill indices 0 to n, so the new entry lands at n + 1.
        EXPECT_EQ(n + 1, b->indexOf("late"));
        // Removing the first k1 leaves the second, one place earlier.
        b->storeString("k1", nullptr);
        // Removal moves all later entries down by one, and the lookup has to follow. For n = 10
        // the second "k1" goes from index 10 to 9, and "k3" goes from 3 to 2.
        EXPECT_EQ(n - 1, b->indexOf("k1"));
        EXPECT_EQ(2, b->indexOf("k3"));
        EXPECT_EQ("second k1", std::string(b->fetchString("k1").c_str()));

        b->clear();
        // Clearing must also forget the names, or a stale entry would point into the emptied list.
        EXPECT_EQ(-1, b->indexOf("k0"));
        for (int i = 0; i < n; ++i)
            b->appendInt(("j" + std::to_string(i)).c_str(), i);
        // The bag now has n entries again, under other names. An old name must not be found
        // through a leftover position that has become valid once more.
        EXPECT_EQ(-1, b->indexOf("k0"));
        EXPECT_EQ(n - 1, b->indexOf(("j" + std::to_string(n - 1)).c_str()));
    }
}

TEST(AttributesTestBag, NamesAreExactAndCaseSensitive)
{
    Bag b;
    b->appendInt("Id", 1);
    // Another case, a trailing space and a shortened name all count as different names. A null
    // name is allowed and is simply not found.
    EXPECT_FALSE(b->contains("id"));
    EXPECT_FALSE(b->contains("Id "));
    EXPECT_FALSE(b->contains(nullptr));
    EXPECT_EQ(-1, b->indexOf(nullptr));
    EXPECT_EQ(-1, b->indexOf("I"));
    EXPECT_STREQ("Id", b->nameAt(0));
    // Index 1 equals the count and is already out of range; both ends answer null instead of
    // failing.
    EXPECT_EQ(nullptr, b->nameAt(1));
    EXPECT_EQ(nullptr, b->nameAt(-1));
}

TEST(AttributesTestBag, StoringAnotherTypeKeepsTheKind)
{
    Bag b;
    b->appendInt("Id", 1);
    // The name exists, so the value is converted to the attribute's own kind: 2.5 is cut to 2 and
    // the attribute stays an int.
    b->storeFloat("Id", 2.5f);
    EXPECT_EQ(2, b->fetchInt("Id"));
    EXPECT_EQ(EAK_INT, b->kindIdOf("Id"));
    // A type the kind ignores changes nothing.
    b->storeVector3d("Id", core::vector3df(9, 9, 9));
    EXPECT_EQ(2, b->fetchInt("Id"));
    EXPECT_EQ(1u, b->count());
}

TEST(AttributesTestBag, StoringANullTextRemovesTheFirstOfThatName)
{
    // Both text widths must follow the same rules for removing, ignoring and creating, so the
    // whole sequence runs once for each.
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "wide" : "narrow");
        Bag b;
        b->appendString("Name", "a");
        b->appendInt("Next", 5);
        b->appendString("Name", "b");
        if (wide)
            b->storeWideString("Name", nullptr);
        else
            b->storeString("Name", nullptr);
        // An assertion, because the checks below rely on the new indices. "Next" has moved from 1
        // to 0, and the name now finds the second attribute, which holds "b".
        ASSERT_EQ(2u, b->count());
        EXPECT_STREQ("Next", b->nameAt(0));
        EXPECT_EQ("b", std::string(b->fetchString("Name").c_str()));

        // Absent: nothing happens, nothing is created.
        if (wide)
            b->storeWideString("Other", nullptr);
        else
            b->storeString("Other", nullptr);
        // A null text removes or does nothing, but does not create an attribute.
        EXPECT_EQ(2u, b->count());

        // Absent with a text: a new string attribute with that storage.
        if (wide)
            b->storeWideString("Other", u"x");
        else
            b->storeString("Other", "x");
        EXPECT_EQ(EAK_STRING, b->kindIdAt(2));
    }
}

// Each store by name on an empty bag creates the kind of the matching append.
TEST(AttributesTestBag, StoreByNameCreatesTheAppendKind)
{
    bool gone = false;
    // The test keeps its own reference to the object, so releases by the bags cannot destroy it
    // before the final check.
    Tracked* object = new Tracked(gone);
    const char* literals[] = {"a", "b", nullptr};
    const u8 bytes[] = {1, 2};
    // Pairs a kind with a store call that must create it. The table has rows with a null user
    // pointer and a null texture: these still create an attribute, unlike a null text. The
    // callbacks are std::function because some of them capture local variables.
    const struct
    {
        EAttributeKind kind;
        std::function<void(IAttributes*)> store;
    } cases[] = {
        {EAK_USER_POINTER, [](IAttributes* a) { a->storeUserPointer("x", nullptr); }},
        {EAK_TEXTURE, [](IAttributes* a) { a->storeTexture("x", nullptr); }},
        {EAK_LINE3D, [](IAttributes* a) { a->storeLine3d("x", core::line3d()); }},
        {EAK_LINE2D, [](IAttributes* a) { a->storeLine2d("x", core::line2d()); }},
        {EAK_TRIANGLE3D, [](IAttributes* a) { a->storeTriangle("x", core::triangle3df()); }},
        {EAK_PLANE, [](IAttributes* a) { a->storePlane("x", core::plane3df()); }},
        {EAK_BOX3D, [](IAttributes* a) { a->storeBox3d("x", core::aabbox3df()); }},
        {EAK_QUATERNION, [](IAttributes* a) { a->storeQuaternion("x", core::quaternion()); }},
        {EAK_MATRIX, [](IAttributes* a) { a->storeMatrix("x", core::matrix4()); }},
        {EAK_RECT, [](IAttributes* a) { a->storeRect("x", core::recti()); }},
        {EAK_POSITION2D, [](IAttributes* a) { a->storePosition2d("x", core::position2di()); }},
        {EAK_VECTOR3D, [](IAttributes* a) { a->storeVector3d("x", core::vector3df()); }},
        {EAK_COLORF, [](IAttributes* a) { a->storeColorf("x", video::SColorf()); }},
        {EAK_COLOR, [](IAttributes* a) { a->storeColor("x", video::SColor()); }},
        {EAK_ENUM, [&](IAttributes* a) { a->storeEnum("x", "b", literals); }},
        {EAK_BOOL, [](IAttributes* a) { a->storeBool("x", true); }},
        {EAK_STRINGWARRAY, [](IAttributes* a) { a->storeStringArray("x", StringArray()); }},
        {EAK_BINARY, [&](IAttributes* a) { a->storeBinary("x", bytes, 2); }},
        {EAK_STRING, [](IAttributes* a) { a->storeWideString("x", u"w"); }},
        {EAK_STRING, [](IAttributes* a) { a->storeString("x", "n"); }},
        {EAK_FLOAT, [](IAttributes* a) { a->storeFloat("x", 1.5f); }},
        {EAK_INT, [](IAttributes* a) { a->storeInt("x", 3); }},
        {EAK_REFCOUNTED_POINTER, [&](IAttributes* a) { a->storeRefCountedPointer("x", object); }},
    };
    for (const auto& c : cases) {
        Bag b;
        c.store(b.bag);
        // An assertion, so that the kind is read from the attribute this store created.
        ASSERT_EQ(1u, b->count());
        EXPECT_EQ(c.kind, b->kindIdOf("x"));
        // A second store by name assigns instead of appending.
        c.store(b.bag);
        // Storing appends when the name is missing and assigns when it is there, so repeating the
        // call must leave the count at one.
        EXPECT_EQ(1u, b->count());
    }
    // The bags are gone by now and have given back their references. The object must still live on
    // the test's own one, and die when that is released.
    EXPECT_FALSE(gone);
    object->releaseReference();
    EXPECT_TRUE(gone);
}

TEST(AttributesTestBag, StoreByIndexOutOfRangeDoesNothing)
{
    Bag b;
    b->appendInt("a", 1);
    // Index 1 is just past the single entry. Unlike a store by name, a store by index does not
    // append.
    b->storeIntAt(1, 5);
    b->storeIntAt(-1, 5);
    b->storeStringAt(1, "x");
    EXPECT_EQ(1u, b->count());
    EXPECT_EQ(1, b->fetchIntAt(0));
    b->storeIntAt(0, 5);
    EXPECT_EQ(5, b->fetchIntAt(0));
}

// Every fetch of an absent attribute, by a missing name, a null name and
// indices before and past the list.
TEST(AttributesTestBag, AbsentAttributesGiveTheFixedDefaults)
{
    Bag b;
    b->appendInt("present", 1);
    struct Lookup
    {
        const char* what;
        const char* name;
        s32 index;
    };
    // A row gives a name for the lookups by name and an index for those by index. The bag holds
    // one entry at index 0, so -1 lies before it and 1 equals the count.
    const Lookup lookups[] = {{"missing name", "missing", -1}, {"null name", nullptr, 1}, {"index count", "", 1}};
    for (const Lookup& l : lookups) {
        SCOPED_TRACE(l.what);
        for (const bool byIndex : {false, true}) {
            SCOPED_TRACE(byIndex ? "by index" : "by name");
            // Takes both forms of a fetch and calls the one being tested, so a single expectation
            // covers the name and the index. Both callbacks have to return the same type.
            auto pick = [&](auto byName, auto atIndex) { return byIndex ? atIndex(l.index) : byName(l.name); };
            IAttributes* a = b.bag;
            EXPECT_EQ(0, pick([&](const char* n) { return a->fetchInt(n); }, [&](s32 i) { return a->fetchIntAt(i); }));
            EXPECT_EQ(0.0f, pick([&](const char* n) { return a->fetchFloat(n); },
                                 [&](s32 i) { return a->fetchFloatAt(i); }));
            EXPECT_FALSE(pick([&](const char* n) { return a->fetchBool(n); },
                              [&](s32 i) { return a->fetchBoolAt(i); }));
            EXPECT_TRUE(pick([&](const char* n) { return a->fetchString(n); },
                             [&](s32 i) { return a->fetchStringAt(i); })
                            .empty());
            EXPECT_TRUE(pick([&](const char* n) { return a->fetchWideString(n); },
                             [&](s32 i) { return a->fetchWideStringAt(i); })
                            .empty());
            EXPECT_EQ(0u, pick([&](const char* n) { return a->fetchStringArray(n); },
                               [&](s32 i) { return a->fetchStringArrayAt(i); })
                              .size());
            // An absent enumeration is null, which keeps it apart from a present one whose index
            // has no literal; that gives an empty text.
            EXPECT_EQ(nullptr, pick([&](const char* n) { return a->fetchEnum(n); },
                                    [&](s32 i) { return a->fetchEnumAt(i); }));
            // The list contains an empty literal on purpose. If an absent attribute were treated
            // as an empty text it would match at 0 instead of giving -1.
            const char* literals[] = {"", nullptr};
            EXPECT_EQ(-1, pick([&](const char* n) { return a->fetchEnumIndex(n, literals); },
                               [&](s32 i) { return a->fetchEnumIndexAt(i, literals); }));
            // The packed colour of an absent attribute is 0, while a present attribute of a kind
            // without numbers answers 0xffffffff.
            EXPECT_EQ(0u, pick([&](const char* n) { return a->fetchColor(n); },
                               [&](s32 i) { return a->fetchColorAt(i); })
                              .color);
            const video::SColorf cf = pick([&](const char* n) { return a->fetchColorf(n); },
                                           [&](s32 i) { return a->fetchColorfAt(i); });
            // The float colour defaults to opaque black, so alpha differs from the packed default,
            // where all four channels are 0.
            EXPECT_EQ((std::array<f32, 4>{0, 0, 0, 1}), (std::array<f32, 4>{cf.r, cf.g, cf.b, cf.a}));
            EXPECT_EQ(core::vector3df(0, 0, 0), pick([&](const char* n) { return a->fetchVector3d(n); },
                                                     [&](s32 i) { return a->fetchVector3dAt(i); }));
            EXPECT_EQ(core::position2di(0, 0), pick([&](const char* n) { return a->fetchPosition2d(n); },
                                                    [&](s32 i) { return a->fetchPosition2dAt(i); }));
            EXPECT_EQ(core::recti(0, 0, 0, 0), pick([&](const char* n) { return a->fetchRect(n); },
                                                    [&](s32 i) { return a->fetchRectAt(i); }));
            const core::matrix4 m = pick([&](const char* n) { return a->fetchMatrix(n); },
                                         [&](s32 i) { return a->fetchMatrixAt(i); });
            EXPECT_EQ(core::matrix4(), m);
            // The flag is checked on its own: the default matrix must be an identity and must also
            // say so.
            EXPECT_TRUE(m.knownIdentity);
            const core::quaternion q = pick([&](const char* n) { return a->fetchQuaternion(n); },
                                            [&](s32 i) { return a->fetchQuaternionAt(i); });
            // Not the identity, which would be 0, 0, 0, 1. An absent quaternion has Y = 1 and W =
            // 0, which is a half turn about Y. Callers can tell it from the default of a present
            // attribute without numbers.
            EXPECT_EQ((std::array<f32, 4>{0, 1, 0, 0}), (std::array<f32, 4>{q.X, q.Y, q.Z, q.W}));
            const core::aabbox3df box = pick([&](const char* n) { return a->fetchBox3d(n); },
                                             [&](s32 i) { return a->fetchBox3dAt(i); });
            // Both corners lie at the origin, unlike the box from -1 to 1 that a present attribute
            // without numbers gives.
            EXPECT_EQ(core::vector3df(0, 0, 0), box.Minimum);
            EXPECT_EQ(core::vector3df(0, 0, 0), box.Maximum);
            const core::plane3df plane = pick([&](const char* n) { return a->fetchPlane(n); },
                                              [&](s32 i) { return a->fetchPlaneAt(i); });
            EXPECT_EQ(core::vector3df(0, 1, 0), plane.Normal);
            EXPECT_EQ(0.0f, plane.D);
            // D is minus zero. The comparison above cannot show that, because 0.0 and -0.0 compare
            // equal, so the sign bit is tested too.
            EXPECT_TRUE(std::signbit(plane.D));
            EXPECT_EQ(core::triangle3df(), pick([&](const char* n) { return a->fetchTriangle(n); },
                                                [&](s32 i) { return a->fetchTriangleAt(i); }));
            EXPECT_EQ(core::line2d(0, 0, 0, 0), pick([&](const char* n) { return a->fetchLine2d(n); },
                                                     [&](s32 i) { return a->fetchLine2dAt(i); }));
            EXPECT_EQ(core::line3d(0, 0, 0, 0, 0, 0), pick([&](const char* n) { return a->fetchLine3d(n); },
                                                           [&](s32 i) { return a->fetchLine3dAt(i); }));
            EXPECT_EQ(nullptr, pick([&](const char* n) { return a->fetchTexture(n); },
                                    [&](s32 i) { return a->fetchTextureAt(i); }));
            EXPECT_EQ(nullptr, pick([&](const char* n) { return a->fetchUserPointer(n); },
                                    [&](s32 i) { return a->fetchUserPointerAt(i); }));
            EXPECT_EQ(nullptr, pick([&](const char* n) { return a->fetchRefCountedPointer(n); },
                                    [&](s32 i) { return a->fetchRefCountedPointerAt(i); }));
            EXPECT_EQ(EAK_UNKNOWN, pick([&](const char* n) { return a->kindIdOf(n); },
                                        [&](s32 i) { return a->kindIdAt(i); }));
            // An absent attribute still has a kind name, the word "unknown", and not an empty
            // text.
            EXPECT_EQ(std::u16string(u"unknown"), pick([&](const char* n) { return a->kindNameOf(n); },
                                                       [&](s32 i) { return a->kindNameAt(i); }));

            // The buffer is filled beforehand: fetching absent binary data must leave it as it was
            // and not clear it.
            u8 buffer[3] = {7, 7, 7};
            if (byIndex)
                a->fetchBinaryAt(l.index, buffer, 3);
            else
                a->fetchBinary(l.name, buffer, 3);
            EXPECT_EQ(7, buffer[0]);
            // The caller's array must keep its entry, so an absent enumeration neither clears the
            // array nor adds to it.
            core::array<core::stringc> kept;
            kept.append("kept");
            if (byIndex)
                a->fetchEnumLiteralsAt(l.index, kept);
            else
                a->fetchEnumLiterals(l.name, kept);
            EXPECT_EQ(1u, kept.size());
        }
        // Unlike the binary fetch, the text fetch does write for an absent attribute: a terminator
        // at position 0 and nothing after it. The caller gets a valid empty string.
        char text[4] = {'x', 'x', 'x', 'x'};
        b->fetchStringInto(l.name, text);
        EXPECT_EQ(0, text[0]);
        EXPECT_EQ('x', text[1]);
        wchar wide[2] = {u'x', u'x'};
        b->fetchWideStringInto(l.name, wide);
        EXPECT_EQ(0, wide[0]);
        EXPECT_EQ(u'x', wide[1]);
    }
}

TEST(AttributesTestBag, EnumerationsByIndexAndByText)
{
    const char* literals[] = {"Off", "On", nullptr};
    Bag b;
    // The literals have indices 0 and 1. Index 1 gives "On", and index 2 is past the list and
    // gives an empty text.
    b->appendEnumIndex("a", 1, literals);
    b->appendEnumIndex("b", 2, literals);
    // A text that is not among the literals is kept as it stands, not refused or replaced.
    b->appendEnum("c", "None", literals);
    EXPECT_STREQ("On", b->fetchEnum("a"));
    EXPECT_STREQ("", b->fetchEnum("b"));
    EXPECT_STREQ("None", b->fetchEnumAt(2));

    // fetchEnumIndex compares byte for byte, unlike the kind's own toInt.
    const char* lower[] = {"none", nullptr};
    const char* exact[] = {"x", "None", nullptr};
    EXPECT_EQ(-1, b->fetchEnumIndex("c", lower));
    EXPECT_EQ(1, b->fetchEnumIndex("c", exact));
    // Without a list there is nothing to compare with, so the answer is -1.
    EXPECT_EQ(-1, b->fetchEnumIndex("c", nullptr));
    // An int attribute gives no enumeration text.
    b->appendInt("i", 0);
    // The number 0 would read as the text "0" and match here. The expected -1 shows that a number
    // is not treated as an enumeration.
    const char* zero[] = {"0", nullptr};
    EXPECT_EQ(-1, b->fetchEnumIndex("i", zero));

    core::array<core::stringc> copied;
    b->fetchEnumLiterals("a", copied);
    // The null that ends the literal list is not copied, so two entries arrive.
    ASSERT_EQ(2u, copied.size());
    EXPECT_EQ(core::stringc("On"), copied[1]);
    core::array<core::stringc> untouched;
    untouched.append("u");
    b->fetchEnumLiterals("i", untouched);
    ASSERT_EQ(1u, untouched.size());
    EXPECT_EQ(core::stringc("u"), untouched[0]);
}

TEST(AttributesTestBag, TextBuffersGetTheTextAndTerminator)
{
    Bag b;
    b->appendWideString("w", u"h\u00e9");
    char narrow[8];
    // Filled with a visible character, so the terminator that ends the comparison must have been
    // written by the call. The text needs four bytes: one for h, two for the accented letter and
    // one for the terminator.
    std::memset(narrow, 'x', sizeof narrow);
    b->fetchStringInto("w", narrow);
    EXPECT_STREQ("h\xc3\xa9", narrow);  // the UTF-8 form of the wide text
    wchar wide[8];
    b->fetchWideStringInto("w", wide);
    EXPECT_EQ(std::u16string(u"h\u00e9"), std::u16string(wide));
}

TEST(AttributesTestBag, HoldsReferencesAndReleasesThemOnClear)
{
    bool objectGone = false;
    Tracked* object = new Tracked(objectGone);
    video::FakeVideoDriver* driver = new video::FakeVideoDriver;
    video::ITexture* texture = driver->addFakeTexture("t.png");
    {
        Bag b(driver);
        // The bag takes its own reference to the driver, beside the one the test got on creation.
        EXPECT_EQ(2, driver->getReferenceCount());
        b->appendRefCountedPointer("o", object);
        b->appendTexture("t", texture);
        EXPECT_EQ(2, object->getReferenceCount());
        EXPECT_EQ(2, texture->getReferenceCount());
        // The texture attribute holds the driver too.
        EXPECT_EQ(3, driver->getReferenceCount());

        b->storeRefCountedPointer("o", object);  // the same object again
        // Assigning the object that is already held must not change the count, so the reference
        // taken and the one given up balance.
        EXPECT_EQ(2, object->getReferenceCount());
        b->storeTexture("t", nullptr);
        // Storing null in a texture attribute releases the texture, which is back to a single
        // reference.
        EXPECT_EQ(1, texture->getReferenceCount());

        // Clearing releases what the attributes hold but not the bag's own driver reference. The
        // driver therefore goes to 2 and not to 1.
        b->clear();
        EXPECT_EQ(0u, b->count());
        EXPECT_EQ(1, object->getReferenceCount());
        EXPECT_EQ(2, driver->getReferenceCount());
        // Appended again so that the bag's destructor, and not clear, has to release something at
        // the end of the block.
        b->appendRefCountedPointer("o", object);
    }
    EXPECT_EQ(1, object->getReferenceCount());
    EXPECT_EQ(1, driver->getReferenceCount());
    object->releaseReference();
    EXPECT_TRUE(objectGone);
    driver->releaseReference();
}

TEST(AttributesTestBag, TextureAttributesFindTexturesThroughTheBagDriver)
{
    video::FakeVideoDriver* driver = new video::FakeVideoDriver;
    video::ITexture* wall = driver->addFakeTexture("wall.png");
    {
        Bag withDriver(driver);
        // Takes index 0, so the texture attribute sits at index 1 and the stores by index below
        // must reach that one.
        withDriver->storeString("unused", "x");
        withDriver->appendTexture("t", nullptr);
        // A text stored in a texture attribute is looked up as a texture name through the driver.
        // It differs from "wall.png" in case and still finds that texture.
        withDriver->storeStringAt(1, "Wall.PNG");
        EXPECT_EQ(wall, withDriver->fetchTexture("t"));
        EXPECT_TRUE(withDriver->fetchBool("t"));
        // An empty name is a valid value when there is a driver: it removes the texture.
        withDriver->storeStringAt(1, "");
        EXPECT_EQ(nullptr, withDriver->fetchTexture("t"));
        withDriver->storeStringAt(1, "missing.png");
        EXPECT_EQ(nullptr, withDriver->fetchTexture("t"));

        // Without a driver a name cannot be resolved and is ignored.
        Bag without;
        without->appendTexture("t", wall);
        without->storeStringAt(0, "");
        // The same empty text that removed the texture in the bag with a driver changes nothing
        // here.
        EXPECT_EQ(wall, without->fetchTexture("t"));
    }
    // Released after the block, when both bags have given up their references.
    driver->releaseReference();
}

// After clearing, the name starts afresh. The ten old entries began with 0, and an absent name
// gives 0 as well, so reading 4 proves that the new entry was found.
TEST(AttributesTestBag, ClearLeavesAnEmptySortedList)
{
    Bag b;
    for (int i = 0; i < 10; ++i)
        b->appendInt("n", i);
    b->clear();
    EXPECT_EQ(0u, b->count());
    b->appendInt("n", 4);
    EXPECT_EQ(4, b->fetchInt("n"));
}

} // namespace
