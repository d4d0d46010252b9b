/*
 * Drives the player from a script and records what it does. The constructor turns the script's
 * lines into lists of inputs, pictures and box answers; after that the lists are only read.
 * frameBegun advances the frame count that picturePath, pictureSaved and frameEnded compare with,
 * so it must come first in each frame and the others before the next one. Inputs leave as window
 * messages, or as direct calls to a procedure when there is no window, while frames, pictures,
 * captions and boxes become report lines.
 */
#include "platform/runcontrol/CRunControl.h"

#include "platform/dialogs/CHeadlessMessageBoxes.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <sstream>

namespace ulx::os {

namespace {

std::string lowerCase(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The whole word as a signed number; false for anything else, including a
// number beyond 64 bits.
bool parseInteger(const std::string& word, s64& value)
{
    if (word.empty())
        return false;
    const char* first = word.data();
    const char* last = first + word.size();
    const auto result = std::from_chars(first, last, value, 10);
    // Requiring the end of the word refuses "12x", which from_chars alone would accept as 12. A
    // leading '+' is refused too, a '-' is not.
    return result.ec == std::errc() && result.ptr == last;
}

// Tries names first, then a single letter or digit, then f1 to f12, then a hexadecimal code. The
// word is lowered beforehand, so "Escape" and "F5" work as well.
bool parseKey(const std::string& word, u32& key)
{
    const std::string name = lowerCase(word);
    static const struct {
        const char* name;
        u32 key;
    } named[] = {
        {"escape", EVK_ESCAPE}, {"return", EVK_RETURN}, {"space", EVK_SPACE}, {"tab", EVK_TAB},
        {"left", EVK_LEFT},     {"up", EVK_UP},         {"right", EVK_RIGHT}, {"down", EVK_DOWN},
    };
    for (const auto& n : named) {
        if (name == n.name) {
            key = n.key;
            return true;
        }
    }
    // Letters are counted from EVK_A, so "c" is EVK_A + 2. A lone "f" ends here as the letter and
    // never reaches the function keys.
    if (name.size() == 1 && std::isalpha(static_cast<unsigned char>(name[0]))) {
        key = EVK_A + static_cast<u32>(name[0] - 'a');
        return true;
    }
    if (name.size() == 1 && std::isdigit(static_cast<unsigned char>(name[0]))) {
        key = EVK_0 + static_cast<u32>(name[0] - '0');
        return true;
    }
    // "f5" gives EVK_F1 + 4; "f13" is refused.
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f') {
        s64 n = 0;
        if (parseInteger(name.substr(1), n) && n >= 1 && n <= 12) {
            key = EVK_F1 + static_cast<u32>(n - 1);
            return true;
        }
        return false;
    }
    // One or two hexadecimal digits after "0x": "0x1b" gives 27. Zero is refused.
    if (name.size() > 2 && name.size() <= 4 && name[0] == '0' && name[1] == 'x') {
        unsigned value = 0;
        const char* first = name.data() + 2;
        const char* last = name.data() + name.size();
        const auto result = std::from_chars(first, last, value, 16);
        if (result.ec == std::errc() && result.ptr == last && value >= 1 && value <= 0xFF) {
            key = value;
            return true;
        }
    }
    return false;
}

// The numbers 0, 1 and 2 index the three tables in deliver(), so both must keep the same order.
bool parseButton(const std::string& word, s32& button)
{
    const std::string name = lowerCase(word);
    if (name == "left")
        button = 0;
    else if (name == "right")
        button = 1;
    else if (name == "middle")
        button = 2;
    else
        return false;
    return true;
}

bool parseAnswer(const std::string& word, EMessageBoxAnswer& answer)
{
    const std::string name = lowerCase(word);
    if (name == "ok")
        answer = EMBA_OK;
    else if (name == "cancel")
        answer = EMBA_CANCEL;
    else if (name == "try-again")
        answer = EMBA_TRY_AGAIN;
    else if (name == "continue")
        answer = EMBA_CONTINUE;
    else
        return false;
    return true;
}

const char* answerName(EMessageBoxAnswer answer)
{
    switch (answer) {
    case EMBA_OK: return "ok";
    case EMBA_CANCEL: return "cancel";
    case EMBA_TRY_AGAIN: return "try-again";
    case EMBA_CONTINUE: return "continue";
    }
    return "?";
}

// Whether the box has a button for this answer; a box of any kind but cancel-try-continue is taken
// to offer OK alone.
bool offers(EMessageBoxButtons buttons, EMessageBoxAnswer answer)
{
    if (buttons == EMBB_CANCEL_TRY_CONTINUE)
        return answer == EMBA_CANCEL || answer == EMBA_TRY_AGAIN || answer == EMBA_CONTINUE;
    return answer == EMBA_OK;
}

// A text in double quotes, one line whatever it holds.
std::string quoted(const char* text)
{
    std::string out = "\"";
    for (const char* p = text ? text : ""; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            // Other control bytes become two hexadecimal digits, 0x1B giving \x1b. Bytes from 0x80
            // up pass unchanged, which keeps UTF-8 text readable in the report.
            if (c < 0x20 || c == 0x7F) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02x", c);
                out += hex;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

// Client coordinates as a Windows message carries them: two 16-bit words.
s64 pointParam(s32 x, s32 y)
{
    // x fills the low word and y the high one: (10, 20) gives 20 * 65536 + 10 = 1310730. The u16
    // casts keep a negative x from spilling into y's word: (-1, 0) gives 65535.
    return static_cast<s64>((static_cast<u32>(static_cast<u16>(y)) << 16) | static_cast<u16>(x));
}

std::string trimmed(const std::string& text)
{
    // '\r' counts as blank, so scripts with Windows line ends read the same.
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

} // namespace

CRunControl::CRunControl(const std::string& script, IWindowSystem& windows, WindowProc windowlessProc)
    : Windows(windows), WindowlessProc(windowlessProc)
{
    std::istringstream lines(script);
    std::string line;
    s32 number = 0;
    while (std::getline(lines, line))
        readLine(line, ++number);
    // A bad line is reported and dropped while the good ones still take effect.
    for (const std::string& error : Errors)
        std::fprintf(stderr, "run control: %s\n", error.c_str());
    if (!ReportPath.empty()) {
        // Opened only after the whole script is read, so of several report lines the last one
        // names the file. If it cannot be opened the run goes on without a report.
        Report = std::fopen(ReportPath.c_str(), "w");
        if (!Report)
            std::fprintf(stderr, "run control: could not write the report %s: %s\n", ReportPath.c_str(),
                         std::strerror(errno));
    }
}

CRunControl::~CRunControl()
{
    if (Report)
        std::fclose(Report);
}

// Reads one script line into the matching list, or into Errors. Words are taken in order from one
// stream that the lambdas below share, so the order of their calls is the grammar of each command.
void CRunControl::readLine(const std::string& text, s32 number)
{
    const std::string line = trimmed(text);
    if (line.empty() || line[0] == '#')
        return;
    std::istringstream words(line);
    std::string command;
    words >> command;
    command = lowerCase(command);

    // Only records the error; the caller must still return, so that no half-read entry is stored.
    auto fail = [&](const char* why) {
        Errors.push_back("line " + std::to_string(number) + ": " + why + ": " + line);
    };
    // The rest of the line after the words read so far, for paths with spaces.
    auto rest = [&]() {
        std::string remainder;
        std::getline(words, remainder);
        return trimmed(remainder);
    };
    auto frameWord = [&](s64& frame) {
        std::string word;
        words >> word;
        // A missing word leaves the string empty, which parseInteger refuses, so a short line
        // needs no check of its own.
        if (!parseInteger(word, frame)) {
            fail("no frame number");
            return false;
        }
        return true;
    };
    auto positionWords = [&](s32& x, s32& y) {
        std::string wx, wy;
        words >> wx >> wy;
        s64 vx = 0, vy = 0;
        // A message carries 16 bits of each; a position beyond them would land elsewhere.
        if (!parseInteger(wx, vx) || !parseInteger(wy, vy) || vx < -32768 || vx > 32767 || vy < -32768 ||
            vy > 32767) {
            fail("no position of 16-bit coordinates");
            return false;
        }
        x = static_cast<s32>(vx);
        y = static_cast<s32>(vy);
        return true;
    };
    // Called last, before an entry is stored: "close 5 6" is an error and adds no input.
    auto nothingMore = [&]() {
        std::string extra;
        if (words >> extra) {
            fail("more than the command takes");
            return false;
        }
        return true;
    };

    SInput input;
    if (command == "report") {
        const std::string path = rest();
        if (path.empty())
            return fail("no path");
        ReportPath = path;
        return;
    }
    if (command == "picture") {
        SPicture picture;
        if (!frameWord(picture.frame))
            return;
        // The path runs to the end of the line, so "picture 5 my shot.bmp" names "my shot.bmp".
        picture.path = rest();
        if (picture.path.empty())
            return fail("no path");
        Pictures.push_back(picture);
        return;
    }
    if (command == "answer") {
        std::string word;
        words >> word;
        EMessageBoxAnswer answer = EMBA_OK;
        if (!parseAnswer(word, answer))
            return fail("no answer of ok, cancel, try-again or continue");
        // Answers are kept in script order and carry no frame number; showMessageBox uses them up
        // one box at a time.
        if (nothingMore())
            Answers.push_back(answer);
        return;
    }
    if (command == "key-down" || command == "key-up") {
        input.kind = command == "key-down" ? SInput::KEY_DOWN : SInput::KEY_UP;
        if (!frameWord(input.frame))
            return;
        std::string word;
        words >> word;
        if (!parseKey(word, input.key))
            return fail("no key");
    } else if (command == "mouse-down" || command == "mouse-up") {
        input.kind = command == "mouse-down" ? SInput::MOUSE_DOWN : SInput::MOUSE_UP;
        if (!frameWord(input.frame))
            return;
        std::string word;
        words >> word;
        if (!parseButton(word, input.button))
            return fail("no button of left, right or middle");
        if (!positionWords(input.x, input.y))
            return;
    } else if (command == "mouse-move") {
        input.kind = SInput::MOUSE_MOVE;
        if (!frameWord(input.frame) || !positionWords(input.x, input.y))
            return;
    } else if (command == "close" || command == "quit") {
        input.kind = command == "close" ? SInput::WINDOW_CLOSE : SInput::THREAD_QUIT;
        if (!frameWord(input.frame))
            return;
    } else {
        return fail("unknown command");
    }
    // The input commands meet here once their own words are read; the earlier ones have returned.
    if (nothingMore())
        Inputs.push_back(input);
}

// Does nothing without an open report, so callers need not check for one.
void CRunControl::report(const std::string& line)
{
    if (!Report)
        return;
    std::fputs(line.c_str(), Report);
    std::fputc('\n', Report);
    // Whatever ends the program, the lines so far are on disk.
    std::fflush(Report);
}

void CRunControl::frameBegun(u32 clearColour)
{
    ++Frame;
    char line[48];
    // The longest line, with a 20-character number, takes 35 characters and its zero, which fits
    // the buffer.
    std::snprintf(line, sizeof line, "frame %lld %08x", static_cast<long long>(Frame), clearColour);
    report(line);
}

// The path to save the current frame to, or null when the script asks for none. It points into
// Pictures, so it holds as long as that list is unchanged.
const char* CRunControl::picturePath() const
{
    // A later line for the same frame wins.
    const char* path = nullptr;
    for (const SPicture& picture : Pictures)
        if (picture.frame == Frame)
            path = picture.path.c_str();
    return path;
}

// Looks the path up again by the current frame, so it must be called before the next frameBegun.
// For a frame without a picture line it reports nothing.
void CRunControl::pictureSaved(bool saved)
{
    const char* path = picturePath();
    if (!path)
        return;
    report("picture " + std::to_string(Frame) + " " + (saved ? "saved " : "failed ") + quoted(path));
    if (!saved)
        std::fprintf(stderr, "run control: could not save frame %lld to %s\n", static_cast<long long>(Frame), path);
}

void CRunControl::frameEnded(WindowHandle window)
{
    // A handle may outlive its window; such inputs then take the same way as those of a run
    // without a window.
    if (window && !Windows.isWindow(window))
        window = nullptr;
    // Inputs of one frame go out in script order, which lets a press and its release share a
    // frame.
    for (const SInput& input : Inputs)
        if (input.frame == Frame)
            deliver(input, window);
}

// Builds the message for one input and posts it to the window, or calls the procedure directly
// when there is none. HeldButtons carries over from one input to the next, also across frames, so
// later mouse messages tell which buttons are still down.
void CRunControl::deliver(const SInput& input, WindowHandle window)
{
    static const u32 downMessages[] = {EWM_LBUTTONDOWN, EWM_RBUTTONDOWN, EWM_MBUTTONDOWN};
    static const u32 upMessages[] = {EWM_LBUTTONUP, EWM_RBUTTONUP, EWM_MBUTTONUP};
    static const u64 buttonFlags[] = {EMKF_LBUTTON, EMKF_RBUTTON, EMKF_MBUTTON};

    // Quitting concerns the thread and not a window, so it is handled before a window matters.
    if (input.kind == SInput::THREAD_QUIT) {
        Windows.postQuitMessage(0);
        return;
    }
    u32 message = EWM_NULL;
    u64 wParam = 0;
    s64 lParam = 0;
    switch (input.kind) {
    case SInput::KEY_DOWN:
        message = EWM_KEYDOWN;
        wParam = input.key;
        lParam = 1; // one press, not repeated
        break;
    case SInput::KEY_UP:
        message = EWM_KEYUP;
        wParam = input.key;
        // Bits 31 and 30 are set beside a repeat count of 1. Widening from an unsigned value keeps
        // it positive, 3221225473.
        lParam = static_cast<s64>(0xC0000001u); // released, was down
        break;
    case SInput::MOUSE_DOWN:
        // Set before wParam is taken, so a press lists its own button: right pressed while left is
        // held carries both flags.
        HeldButtons |= buttonFlags[input.button];
        message = downMessages[input.button];
        wParam = HeldButtons;
        lParam = pointParam(input.x, input.y);
        break;
    case SInput::MOUSE_UP:
        // Cleared first, so a release lists only the buttons that remain down.
        HeldButtons &= ~buttonFlags[input.button];
        message = upMessages[input.button];
        wParam = HeldButtons;
        lParam = pointParam(input.x, input.y);
        break;
    case SInput::MOUSE_MOVE:
        message = EWM_MOUSEMOVE;
        wParam = HeldButtons;
        lParam = pointParam(input.x, input.y);
        break;
    case SInput::WINDOW_CLOSE:
        message = EWM_CLOSE;
        break;
    case SInput::THREAD_QUIT: break;
    }
    if (window) {
        Windows.postMessage(window, message, wParam, lParam);
        return;
    }
    // Closing needs a window, so it is reported here instead of being passed on to the procedure.
    if (message == EWM_CLOSE) {
        std::fprintf(stderr, "run control: frame %lld has no window to close\n", static_cast<long long>(Frame));
        return;
    }
    // Runs the procedure at once, before the next input is looked at, whereas a posted message
    // waits in the queue.
    if (WindowlessProc)
        WindowlessProc(nullptr, message, wParam, lParam);
}

void CRunControl::captionSet(const char* utf8) { report("caption " + quoted(utf8)); }

EMessageBoxAnswer CRunControl::showMessageBox(const char* title, const char* text, EMessageBoxButtons buttons,
                                              EMessageBoxIcon)
{
    // Past the scripted answers, or on one the box does not offer, the box
    // gets the answer a screenless box gives, so no question loops.
    EMessageBoxAnswer answer = CHeadlessMessageBoxes::fixedAnswer(buttons);
    if (NextAnswer < Answers.size()) {
        // The answer is used up even when the box does not offer it, so the following ones stay in
        // step with their boxes: with "try-again" and "ok" scripted, an OK box takes the fixed
        // answer and the next box gets "ok".
        const EMessageBoxAnswer scripted = Answers[NextAnswer++];
        if (offers(buttons, scripted))
            answer = scripted;
        else
            std::fprintf(stderr, "run control: the box offers no %s; answered %s\n", answerName(scripted),
                         answerName(answer));
    }
    // Reports the answer given, which may differ from the scripted one.
    report(std::string("box ") + answerName(answer) + " " + quoted(title) + " " + quoted(text));
    return answer;
}

} // namespace ulx::os
