// The argument bags that native calls hand out are kept and refilled from
// call to call: each must read exactly like a new bag with the same appends,
// whatever the calls before it passed or did to their bags.

#include "ScriptEngineTestSupport.h"

#include "foundation/io/CAttributes.h"
#include "foundation/io/IAttributes.h"
#include "player/ScriptArgumentBag.h"
#include "tests/support/HeapMeter.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace ulx::test::script {
namespace {

// Everything a handler can read from a bag, in order, with its count.
std::string describe(const io::IAttributes* bag)
{
    std::string text = std::to_string(bag->count()) + " attributes, references " + std::to_string(bag->getReferenceCount());
    for (s32 i = 0; i < static_cast<s32>(bag->count()); ++i) {
        const core::vector3df v = bag->fetchVector3dAt(i);
        char line[512];
        std::snprintf(line, sizeof line, "\n'%s' kind %d '%s' int %d float %a bool %d vector %a %a %a pointer %p",
                      bag->nameAt(i), static_cast<int>(bag->kindIdAt(i)), bag->fetchStringAt(i).c_str(),
                      bag->fetchIntAt(i), static_cast<double>(bag->fetchFloatAt(i)), bag->fetchBoolAt(i) ? 1 : 0,
                      static_cast<double>(v.X), static_cast<double>(v.Y), static_cast<double>(v.Z),
                      bag->fetchUserPointerAt(i));
        text += line;
    }
    return text;
}

using ArgumentBagTest = ScriptEngineTest;

TEST_F(ArgumentBagTest, ReusedBagsReadLikeNewOnes)
{
    auto* node = reinterpret_cast<scene::ISceneNode*>(static_cast<uintptr_t>(0x7654320));
    Natives::Handlers[1] = [node](IScriptEngine* e) { e->returnSceneNode(node); };
    expectScript("var n = probe1();");

    // What the handler does with its bag before it lets it go.
    enum Handling { Release, Change, Keep };
    struct Call
    {
        const char* arguments;
        std::function<void(io::IAttributes&)> appends;  // onto a new bag: what the call must give
        Handling handling;
    };
    const core::vector3df v123(1, 2, 3);
    const Call calls[] = {
        {"1, 2.5, true", [](io::IAttributes& b) { b.appendInt("", 1); b.appendFloat("", 2.5f); b.appendBool("", true); }, Release},
        // every place changes kind
        {"2.5, true, 1", [](io::IAttributes& b) { b.appendFloat("", 2.5f); b.appendBool("", true); b.appendInt("", 1); }, Change},
        {"7, -0.5, false, n, {x: 1, y: 2, z: 3}",
         [&](io::IAttributes& b) {
             b.appendInt("", 7); b.appendFloat("", -0.5f); b.appendBool("", false);
             b.appendUserPointer("", node); b.appendVector3d("", v123);
         }, Change},
        // the same kinds again after the handler changed each of them
        {"7, -0.5, false, n, {x: 1, y: 2, z: 3}",
         [&](io::IAttributes& b) {
             b.appendInt("", 7); b.appendFloat("", -0.5f); b.appendBool("", false);
             b.appendUserPointer("", node); b.appendVector3d("", v123);
         }, Keep},
        {"8", [](io::IAttributes& b) { b.appendInt("", 8); }, Release},
        {"'text', undefined, null, new vector3d(4, 5, 6), -0, NaN",
         [](io::IAttributes& b) {
             b.appendString("", "text"); b.appendInt("", 0); b.appendInt("", 0);
             b.appendVector3d("", core::vector3df(4, 5, 6)); b.appendInt("", 0); b.appendFloat("", NAN);
         }, Change},
        // the places the handler appended to, named and unnamed
        {"1, 2, 3, 4, 5, 6, 7, 8, false",
         [](io::IAttributes& b) { for (s32 i = 1; i <= 8; ++i) b.appendInt("", i); b.appendBool("", false); }, Release},
        {"", [](io::IAttributes&) {}, Release},
        {"n, n, 3.25, 'x'",
         [&](io::IAttributes& b) { b.appendUserPointer("", node); b.appendUserPointer("", node); b.appendFloat("", 3.25f); b.appendString("", "x"); },
         Release},
        // more places than a kept bag keeps
        {"0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19",
         [](io::IAttributes& b) { for (s32 i = 0; i < 20; ++i) b.appendInt("", i); }, Change},
        {"-1, {x: -1, y: 0, z: 1}, true",
         [](io::IAttributes& b) { b.appendInt("", -1); b.appendVector3d("", core::vector3df(-1, 0, 1)); b.appendBool("", true); },
         Release},
    };

    std::vector<std::string> got, wanted;
    io::IAttributes* kept = nullptr;
    std::string keptText;
    const Call* current = nullptr;
    Natives::Handlers[0] = [&](IScriptEngine* e) {
        io::IAttributes* bag = e->argumentsAsAttributes();
        io::IAttributes* fresh = new io::CAttributes();
        current->appends(*fresh);
        got.push_back(describe(bag));
        wanted.push_back(describe(fresh));
        fresh->releaseReference();
        switch (current->handling) {
        case Release:
            break;
        case Change:
            // Stores into places of every kind, appends with and without a
            // name; none of it may reach the next call's bag.
            bag->storeIntAt(0, 99);
            bag->storeFloatAt(1, 7.5f);
            bag->storeBoolAt(2, true);
            bag->storeUserPointerAt(3, nullptr);
            bag->storeVector3dAt(4, core::vector3df(9, 9, 9));
            bag->storeString("", "55");
            bag->appendInt("", 42);
            bag->appendFloat("", 0.5f);
            bag->appendBool("named", true);
            break;
        case Keep:
            keptText = describe(bag);
            bag->addReference();
            kept = bag;
            break;
        }
        bag->releaseReference();
    };
    for (const Call& call : calls) {
        current = &call;
        expectScript(std::string("probe0(") + call.arguments + ");");
    }
    ASSERT_EQ(got.size(), std::size(calls));
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], wanted[i]) << "call " << i << ": probe0(" << calls[i].arguments << ")";

    // The kept bag was left alone by the calls after it.
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(describe(kept), keptText);
    kept->releaseReference();
}

// A bag held past its call, past other calls and past the engine itself
// still reads what it was given and goes cleanly.
TEST_F(ArgumentBagTest, HeldBagsOutliveCallsAndTheEngine)
{
    std::vector<io::IAttributes*> held;
    Natives::Handlers[0] = [&](IScriptEngine* e) { held.push_back(e->argumentsAsAttributes()); };
    Natives::Handlers[1] = [](IScriptEngine* e) { e->argumentsAsAttributes()->releaseReference(); };
    expectScript("for (var i = 0; i < 12; ++i) { probe0(i, i + 0.5); probe1(-i, true); }");
    ASSERT_EQ(held.size(), 12u);
    // Half go back while the engine lives, half after it is gone.
    for (size_t i = 0; i < 6; ++i) {
        ASSERT_EQ(held[i]->count(), 2u);
        EXPECT_EQ(held[i]->fetchIntAt(0), static_cast<s32>(i));
        EXPECT_EQ(held[i]->fetchFloatAt(1), static_cast<f32>(i) + 0.5f);
        held[i]->releaseReference();
    }
    Engine->releaseReference();
    Engine = new CSpidermonkeyScriptEngine(Device, nullptr, 1, true, false);
    Natives::registerOn(*Engine);
    for (size_t i = 6; i < 12; ++i) {
        EXPECT_EQ(held[i]->getReferenceCount(), 1);
        EXPECT_EQ(held[i]->fetchIntAt(0), static_cast<s32>(i));
        held[i]->releaseReference();
    }
    // The new engine's calls read their own arguments.
    s32 seen = 0;
    Natives::Handlers[0] = [&](IScriptEngine* e) {
        io::IAttributes* bag = e->argumentsAsAttributes();
        seen = bag->fetchIntAt(0) + static_cast<s32>(bag->count());
        bag->releaseReference();
    };
    expectScript("probe0(40);");
    EXPECT_EQ(seen, 41);
}

// Once warm, a native call with plain arguments takes no memory for its
// bag: it is the one the last call gave back.
TEST_F(ArgumentBagTest, WarmCallsWithPlainArgumentsAllocateNothing)
{
    if (!HeapMeter::available())
        GTEST_SKIP() << "needs the address sanitizer's allocation hooks";
    auto* node = reinterpret_cast<scene::ISceneNode*>(static_cast<uintptr_t>(0x7654320));
    Natives::Handlers[1] = [node](IScriptEngine* e) { e->returnSceneNode(node); };
    s64 sum = 0;
    Natives::Handlers[0] = [&sum](IScriptEngine* e) {
        io::IAttributes* bag = e->argumentsAsAttributes();
        sum += bag->fetchIntAt(0) + static_cast<s64>(bag->fetchFloatAt(1)) + (bag->fetchBoolAt(2) ? 1 : 0)
               + (bag->fetchUserPointerAt(3) ? 1 : 0) + static_cast<s64>(bag->fetchVector3dAt(4).Z);
        bag->releaseReference();
    };
    expectScript("var n = probe1(); var v = {x: 1, y: 2, z: 3};"
                 "function calls(k) { for (var i = 0; i < k; ++i) probe0(i, 0.5, true, n, v); }");
    // Warm: the script library compiles the loop on the way.
    for (int round = 0; round < 4; ++round)
        ASSERT_TRUE(Engine->callFunction("calls", 3000));
    constexpr s32 callCount = 3000;
    size_t allocated = 0;
    {
        const HeapMeter meter;
        ASSERT_TRUE(Engine->callFunction("calls", callCount));
        allocated = meter.allocated();
    }
    // A new bag with its five attributes and their names took several
    // hundred bytes per call; what is left is the library's own.
    EXPECT_LT(allocated, static_cast<size_t>(callCount) * 8) << allocated << " bytes";
    EXPECT_EQ(sum, 5 * (2999LL * 3000 / 2) + 5LL * 3000 * 5);
}

// Emptying a bag for the next call releases what the handler put in it,
// which may give back other bags meanwhile: the kept ones must still fit,
// and every bag taken afterwards is a whole, empty one.
TEST(ArgumentBagPool, BagsGivenBackWhileOneIsEmptiedStillFit)
{
    using ulx::script::CArgumentBag;
    CArgumentBag::releaseKeptBags();
    std::vector<CArgumentBag*> bags;
    for (int i = 0; i < 9; ++i)
        bags.push_back(CArgumentBag::take());
    for (int i = 0; i < 7; ++i)
        bags[i]->releaseReference();  // kept: one place is left

    // Lets the eighth bag go when the ninth releases its attributes.
    struct SGivesBack : IReferenceCounted
    {
        explicit SGivesBack(IReferenceCounted* bag) : Bag(bag) {}
        ~SGivesBack() override { Bag->releaseReference(); }
        IReferenceCounted* Bag;
    };
    auto* givesBack = new SGivesBack(bags[7]);
    bags[8]->appendRefCountedPointer("", givesBack);
    givesBack->releaseReference();
    bags[8]->releaseReference();

    std::vector<CArgumentBag*> again;
    for (int i = 0; i < 10; ++i) {
        again.push_back(CArgumentBag::take());
        EXPECT_EQ(again.back()->count(), 0u);
        EXPECT_EQ(again.back()->getReferenceCount(), 1);
        for (int j = 0; j < i; ++j)
            EXPECT_NE(again[j], again.back());
    }
    for (CArgumentBag* bag : again)
        bag->releaseReference();
    CArgumentBag::releaseKeptBags();
}

} // namespace
} // namespace ulx::test::script
