// The load warnings receiver.

#include "player/CKestoWarningAndErrorReceiver.h"

#include <gtest/gtest.h>

#include <string>

// Fills a warning receiver with records and reads them back by index, checking arrival order, null
// outside the range and that the texts are the receiver's own. The receiver is reference counted,
// so a test ends by releasing it.
TEST(KestoWarnings, RecordsComeBackInArrivalOrderAndNullOutsideTheRange)
{
    auto* receiver = new CKestoWarningAndErrorReceiver();
    EXPECT_EQ(0, receiver->count());
    EXPECT_EQ(nullptr, receiver->record(0));

    // Enough records to make the list grow several times.
    for (int i = 0; i < 40; ++i) {
        const std::string name = "script" + std::to_string(i);
        const std::string text = "run(" + std::to_string(i) + ");";
        receiver->add(0, CKestoWarningData::TYPE_EMBEDDED_SCRIPT, name.c_str(), text.c_str());
    }
    // Null name and text are accepted and read back below as empty strings, at index 40.
    receiver->add(0, CKestoWarningData::TYPE_PHYSICS_BODY_WRITTEN, nullptr, nullptr);

    ASSERT_EQ(41, receiver->count());
    for (int i = 0; i < 40; ++i) {
        const CKestoWarningData* r = receiver->record(i);
        ASSERT_NE(nullptr, r);
        EXPECT_EQ(0, r->firstValue);
        EXPECT_EQ(2, r->type);
        EXPECT_EQ("script" + std::to_string(i), r->name.c_str());
        EXPECT_EQ("run(" + std::to_string(i) + ");", r->text.c_str());
    }
    const CKestoWarningData* last = receiver->record(40);
    ASSERT_NE(nullptr, last);
    EXPECT_EQ(4, last->type);
    EXPECT_STREQ("", last->name.c_str());
    EXPECT_STREQ("", last->text.c_str());

    EXPECT_EQ(nullptr, receiver->record(-1));
    EXPECT_EQ(nullptr, receiver->record(41));
    // Written as a subtraction because 2147483648 does not fit an int, so it cannot simply be
    // negated.
    EXPECT_EQ(nullptr, receiver->record(-2147483647 - 1));
    receiver->releaseReference();
}

TEST(KestoWarnings, TextsAreCopiedNotReferenced)
{
    auto* receiver = new CKestoWarningAndErrorReceiver();
    char name[] = "first";
    char text[] = "alert(1);";
    receiver->add(7, 2, name, text);
    // The caller's buffers change after the call; a record that kept the pointers would now read
    // "Xirst".
    name[0] = 'X';
    text[0] = 'X';
    EXPECT_STREQ("first", receiver->record(0)->name.c_str());
    EXPECT_STREQ("alert(1);", receiver->record(0)->text.c_str());
    EXPECT_EQ(7, receiver->record(0)->firstValue);
    receiver->releaseReference();
}
