// Element geometry: how edges follow a resized parent by their alignment,
// the size limits, clipping against the parent or the root, and rectangles
// and fractions at the ends of their ranges.

#include "GUITestSupport.h"

#include <climits>
#include <vector>

namespace ulx::gui::test {
namespace {

using GUIElementGeometryTest = GUITest;

TEST_F(GUIElementGeometryTest, CenterEdgesMoveByTruncatedHalvesWhoseRemaindersAccumulate)
{
    resizeRoot(core::recti(0, 0, 100, 100));
    TestElement* child = addTestElement(root(), 1, core::recti(10, 10, 50, 50));
    child->setAlignment(EGUIA_UPPERLEFT, EGUIA_CENTER, EGUIA_UPPERLEFT, EGUIA_CENTER);

    struct Step
    {
        s32 parentSize;
        s32 expectedEdge;
    };
    // Each step of 11 moves the edges by 5 (or -5): the lost pixel is never
    // made up, so three grows move them 15, not 16.
    const std::vector<Step> steps = {{111, 55}, {100, 50}, {111, 55}, {122, 60}, {133, 65}, {122, 60}};
    for (const Step& step : steps) {
        resizeRoot(core::recti(0, 0, step.parentSize, step.parentSize));
        EXPECT_EQ(child->relativeRect(), core::recti(10, 10, step.expectedEdge, step.expectedEdge))
            << "parent size " << step.parentSize;
    }
}

TEST_F(GUIElementGeometryTest, LowerRightAndScaleEdgesFollowTheParent)
{
    struct Case
    {
        EGUIAlignment left, right, top, bottom;
        core::recti expected; // after the parent went from 100 x 100 to 200 x 150
    };
    const Case cases[] = {
        {EGUIA_UPPERLEFT, EGUIA_UPPERLEFT, EGUIA_UPPERLEFT, EGUIA_UPPERLEFT, {10, 20, 50, 60}},
        {EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT, {110, 70, 150, 110}},
        {EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT, {10, 20, 150, 110}},
        {EGUIA_SCALE, EGUIA_SCALE, EGUIA_SCALE, EGUIA_SCALE, {20, 30, 100, 90}},
        {EGUIA_CENTER, EGUIA_SCALE, EGUIA_LOWERRIGHT, EGUIA_SCALE, {60, 70, 100, 90}},
    };
    for (const Case& c : cases) {
        TestElement* parent = addTestElement(root(), 1, core::recti(5, 5, 105, 105));
        TestElement* child = addTestElement(parent, 2, core::recti(10, 20, 50, 60));
        child->setAlignment(c.left, c.right, c.top, c.bottom);
        parent->setDesiredRect(core::recti(5, 5, 205, 155));
        EXPECT_EQ(child->relativeRect(), c.expected) << c.left << c.right << c.top << c.bottom;
        EXPECT_EQ(child->absoluteRect(), c.expected + core::position2di(5, 5));
        parent->remove();
    }
}

TEST_F(GUIElementGeometryTest, SizeLimitsAreTestedAgainstTheDesiredSize)
{
    struct Case
    {
        core::size2di minSize, maxSize;
        core::recti desired, expected;
    };
    const Case cases[] = {
        // The default minimum turns an empty rectangle into one pixel.
        {{1, 1}, {0, 0}, {5, 5, 5, 5}, {5, 5, 6, 6}},
        // A maximum of 0 never limits.
        {{1, 1}, {0, 0}, {0, 0, 5000, 4000}, {0, 0, 5000, 4000}},
        {{20, 30}, {0, 0}, {0, 0, 5, 5}, {0, 0, 20, 30}},
        {{1, 1}, {10, 15}, {0, 0, 50, 50}, {0, 0, 10, 15}},
        // Between a maximum and a larger minimum both apply, the maximum last.
        {{20, 20}, {10, 10}, {0, 0, 15, 15}, {0, 0, 10, 10}},
        {{20, 20}, {10, 10}, {0, 0, 5, 5}, {0, 0, 20, 20}},
        {{20, 20}, {10, 10}, {0, 0, 50, 50}, {0, 0, 10, 10}},
    };
    for (const Case& c : cases) {
        TestElement* child = addTestElement(root(), 1, core::recti(0, 0, 1, 1));
        child->setMinSize(c.minSize);
        child->setMaxSize(c.maxSize);
        child->setDesiredRect(c.desired);
        EXPECT_EQ(child->relativeRect(), c.expected) << c.desired.width() << " x " << c.desired.height();
        EXPECT_EQ(child->desiredRect(), c.desired);
        child->remove();
    }
}

TEST_F(GUIElementGeometryTest, SwappedCornersAreOrderedInTheRelativeRectOnly)
{
    TestElement* child = addTestElement(root(), 1, core::recti(0, 0, 1, 1));
    // Limits low enough to let the negative size through to the ordering.
    child->setMinSize(core::size2di(-1000, -1000));
    child->setDesiredRect(core::recti(50, 60, 10, 20));
    EXPECT_EQ(child->relativeRect(), core::recti(10, 20, 50, 60));
    EXPECT_EQ(child->absoluteRect(), core::recti(10, 20, 50, 60));
    EXPECT_EQ(child->desiredRect(), core::recti(50, 60, 10, 20));

    // Under the default minimum a negative size is below it: one pixel at
    // the desired upper-left corner.
    child->setMinSize(core::size2di(1, 1));
    EXPECT_EQ(child->relativeRect(), core::recti(50, 60, 51, 61));
    EXPECT_EQ(child->desiredRect(), core::recti(50, 60, 10, 20));
}

TEST_F(GUIElementGeometryTest, AChildOutsideItsParentIsClippedToAnEdgeOfTheParent)
{
    struct Case
    {
        const char* side;
        core::recti child;                // relative to the parent at (100, 100, 200, 200)
        core::recti clip; // absolute
        // Absolute: on the parent's edge, just past it, and on the child's
        // own edge that faces the parent.
        core::position2di onEdge, beyond, ownEdge;
    };
    const Case cases[] = {
        {"right", {150, 10, 200, 50}, {200, 110, 200, 150}, {200, 130}, {201, 130}, {250, 130}},
        {"left", {-100, 10, -50, 50}, {100, 110, 100, 150}, {100, 130}, {99, 130}, {50, 130}},
        {"below", {10, 150, 50, 200}, {110, 200, 150, 200}, {130, 200}, {130, 201}, {130, 250}},
        {"above", {10, -100, 50, -50}, {110, 100, 150, 100}, {130, 100}, {130, 99}, {130, 50}},
    };
    TestElement* parent = addTestElement(root(), 1, core::recti(100, 100, 200, 200));
    for (const Case& c : cases) {
        // Built and updated: both compute the clip rectangle.
        TestElement* child = addTestElement(parent, 2, c.child);
        EXPECT_EQ(child->absoluteClipRect(), c.clip) << c.side << " at construction";
        child->updateAbsoluteRect();
        EXPECT_EQ(child->absoluteClipRect(), c.clip) << c.side;
        EXPECT_TRUE(child->isPointInside(c.onEdge)) << c.side;
        EXPECT_FALSE(child->isPointInside(c.beyond)) << c.side;
        EXPECT_FALSE(child->isPointInside(c.ownEdge)) << c.side;
        // Nothing of the child shows outside the parent, so nothing there
        // hits it: those points belong to the root.
        EXPECT_EQ(root()->elementAt(c.beyond), root()) << c.side;
        EXPECT_EQ(root()->elementAt(c.ownEdge), root()) << c.side;
        child->remove();
    }
}

TEST_F(GUIElementGeometryTest, ANoClipChildIsClippedOnlyByTheRoot)
{
    TestElement* parent = addTestElement(root(), 1, core::recti(100, 100, 150, 150));
    TestElement* child = addTestElement(parent, 2, core::recti(-50, -50, 300, 300));
    EXPECT_EQ(child->absoluteClipRect(), core::recti(100, 100, 150, 150));

    child->setNoClip(true);
    child->updateAbsoluteRect();
    EXPECT_EQ(child->absoluteRect(), core::recti(50, 50, 400, 400));
    EXPECT_EQ(child->absoluteClipRect(), core::recti(50, 50, 400, 400));

    child->setDesiredRect(core::recti(-200, -200, 1000, 1000));
    EXPECT_EQ(child->absoluteClipRect(), core::recti(0, 0, 800, 600));
}

TEST_F(GUIElementGeometryTest, ScaleEdgesUnderAParentWithoutWidthOrHeightStayAtZero)
{
    // A parent of no width and no height: no fraction can be taken of it.
    TestElement* parent = addTestElement(root(), 1, core::recti(10, 10, 10, 10));
    TestElement* child = addTestElement(parent, 2, core::recti(0, 5, 20, 30));
    child->setAlignment(EGUIA_SCALE, EGUIA_SCALE, EGUIA_SCALE, EGUIA_SCALE);
    child->setMinSize(core::size2di(0, 0));
    child->updateAbsoluteRect();
    EXPECT_EQ(child->desiredRect(), core::recti(0, 0, 0, 0));

    // When the parent gets a size, the edges are still defined values.
    parent->setDesiredRect(core::recti(10, 10, 110, 60));
    EXPECT_EQ(child->desiredRect(), core::recti(0, 0, 0, 0));
    EXPECT_EQ(child->absoluteRect(), core::recti(10, 10, 10, 10));

    // Fractions stored under a real size work as usual afterwards.
    child->setDesiredRect(core::recti(10, 10, 50, 30));
    parent->setDesiredRect(core::recti(10, 10, 210, 110));
    EXPECT_EQ(child->desiredRect(), core::recti(20, 20, 100, 60));
}

TEST_F(GUIElementGeometryTest, EdgesBeyondTheIntRangeStopAtItsEnds)
{
    // A scale fraction taken under a one-pixel parent, then a parent large
    // enough to put the edge past the int range.
    TestElement* parent = addTestElement(root(), 1, core::recti(0, 0, 1, 1));
    TestElement* scaled = addTestElement(parent, 2, core::recti(-2000000, 0, 2000000, 1));
    scaled->setAlignment(EGUIA_SCALE, EGUIA_SCALE, EGUIA_UPPERLEFT, EGUIA_UPPERLEFT);
    parent->setDesiredRect(core::recti(0, 0, 100000, 1));
    EXPECT_EQ(scaled->desiredRect().UpperLeftCorner.X, INT_MIN);
    EXPECT_EQ(scaled->desiredRect().LowerRightCorner.X, INT_MAX);

    // The widest rectangle there is, moved by its parent's corner and sized
    // against the limits (as a GUI file may give it).
    TestElement* moved = addTestElement(root(), 3, core::recti(20, 20, 30, 30));
    TestElement* wide = addTestElement(moved, 4, core::recti(0, 0, 1, 1));
    wide->setDesiredRect(core::recti(INT_MIN, INT_MIN, INT_MAX, INT_MAX));
    EXPECT_EQ(wide->absoluteRect(), core::recti(INT_MIN + 20, INT_MIN + 20, INT_MAX, INT_MAX));
    EXPECT_EQ(wide->absoluteClipRect(), core::recti(20, 20, 30, 30));
    wide->setMinSize(core::size2di(INT_MAX, INT_MAX));
    wide->setDesiredRect(core::recti(100, 100, 100, 100));
    EXPECT_EQ(wide->relativeRect(), core::recti(100, 100, INT_MAX, INT_MAX));
    moved->setDesiredRect(core::recti(-20, -20, 30, 30));
    EXPECT_EQ(wide->absoluteRect(), core::recti(80, 80, INT_MAX - 20, INT_MAX - 20));
}

} // namespace
} // namespace ulx::gui::test
