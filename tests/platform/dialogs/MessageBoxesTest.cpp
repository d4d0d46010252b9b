/*
 * Checks the message boxes used where no user can answer: each box is printed to a stdio stream
 * and answered at once. A helper shows one box on a temporary file and reads the print back, so
 * the tests can compare the exact text together with the answer. The remaining tests show that a
 * retry loop ends and that a replacement object can take over the process-wide boxes and be
 * removed again.
 */
#include "platform/dialogs/CHeadlessMessageBoxes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace ulx;

namespace {

std::string shown(const char* title, const char* text, os::EMessageBoxButtons buttons, os::EMessageBoxIcon icon,
                  os::EMessageBoxAnswer* answer)
{
    std::FILE* out = std::tmpfile();
    os::CHeadlessMessageBoxes boxes(out);
    *answer = boxes.showMessageBox(title, text, buttons, icon);
    // Going back to the start is also what C requires between writing a stream and reading it.
    std::rewind(out);
    std::string printed;
    // The character stays an int until after the comparison, or a byte of 0xFF could be taken for
    // the end of the file.
    for (int c; (c = std::fgetc(out)) != EOF;)
        printed += static_cast<char>(c);
    std::fclose(out);
    return printed;
}

TEST(HeadlessMessageBoxes, AnswerGoesOnAndTextIsPrintedVerbatim)
{
    const struct {
        const char* title;
        const char* text;
        os::EMessageBoxButtons buttons;
        os::EMessageBoxIcon icon;
        os::EMessageBoxAnswer answer;
        const char* printed;
    } cases[] = {
        {"", "Could not create device.\nUpdating your 3D drivers or using different settings might help.",
         os::EMBB_OK, os::EMBI_NONE, os::EMBA_OK,
         "[message box] Could not create device.\nUpdating your 3D drivers or using different settings might "
         "help.\n[answered: OK]\n"},
        {"Oculus Rift Detection", "Oculus Rift not detected.", os::EMBB_CANCEL_TRY_CONTINUE, os::EMBI_WARNING,
         os::EMBA_CONTINUE,
         "[message box, warning] Oculus Rift Detection: Oculus Rift not detected.\n[answered: Continue]\n"},
        // Format directives in a text are text.
        {"%s%n", "100% %d", os::EMBB_OK, os::EMBI_NONE, os::EMBA_OK, "[message box] %s%n: 100% %d\n[answered: OK]\n"},
        {nullptr, nullptr, os::EMBB_OK, os::EMBI_NONE, os::EMBA_OK, "[message box] \n[answered: OK]\n"},
    };
    for (const auto& c : cases) {
        // No row expects Cancel, so the starting value cannot pass for an answer.
        os::EMessageBoxAnswer answer = os::EMBA_CANCEL;
        EXPECT_EQ(shown(c.title, c.text, c.buttons, c.icon, &answer), c.printed);
        EXPECT_EQ(answer, c.answer);
    }
}

TEST(HeadlessMessageBoxes, RetryLoopEndsAtOnce)
{
    // The head-set detection asks again for as long as the answer is Try Again.
    std::FILE* out = std::tmpfile();
    os::CHeadlessMessageBoxes boxes(out);
    int asked = 0;
    os::EMessageBoxAnswer answer = os::EMBA_TRY_AGAIN;
    // The bound keeps a box that keeps answering Try Again from hanging the test.
    while (answer == os::EMBA_TRY_AGAIN && asked < 100) {
        answer = boxes.showMessageBox("Oculus Rift Detection", "Press 'Try Again' to run retry detection.",
                                      os::EMBB_CANCEL_TRY_CONTINUE, os::EMBI_WARNING);
        ++asked;
    }
    std::fclose(out);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(answer, os::EMBA_CONTINUE);
}

TEST(HeadlessMessageBoxes, ReplacementAnswersUntilRemoved)
{
    struct Scripted : os::IMessageBoxes {
        int calls = 0;
        os::EMessageBoxAnswer showMessageBox(const char*, const char*, os::EMessageBoxButtons,
                                             os::EMessageBoxIcon) override
        {
            ++calls;
            return os::EMBA_CANCEL;
        }
    } scripted;
    // Setting returns the replacement that was there before, null when there was none. The object
    // lives on this stack, so it has to be taken out again before the test returns.
    EXPECT_EQ(os::setMessageBoxes(&scripted), nullptr);
    EXPECT_EQ(os::messageBoxes().showMessageBox("t", "x", os::EMBB_CANCEL_TRY_CONTINUE, os::EMBI_WARNING),
              os::EMBA_CANCEL);
    EXPECT_EQ(scripted.calls, 1);
    EXPECT_EQ(os::setMessageBoxes(nullptr), &scripted);
}

} // namespace
