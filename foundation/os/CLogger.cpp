#include "foundation/os/CLogger.h"

#include "foundation/os/ulxOs.h"
#include "scene/device/IEventReceiver.h"

#include <cstring>
#include <new>

namespace ulx {

namespace {

// Text assembled for one message: on the stack when short, else on the heap.
class MessageText
{
public:
    MessageText() = default;
    MessageText(const MessageText&) = delete;
    MessageText& operator=(const MessageText&) = delete;
    ~MessageText()
    {
        if (text != local)
            delete[] text;
    }

    // False when the length cannot be represented or allocated.
    bool reserve(size_t length)
    {
        if (length < sizeof(local))
            return true;
        if (length == static_cast<size_t>(-1))
            return false;
        text = new (std::nothrow) char[length + 1];
        if (!text) {
            text = local;
            return false;
        }
        return true;
    }

    char* data() { return text; }

private:
    char local[512];
    char* text = local;
};

size_t wideLength(const wchar* text)
{
    size_t n = 0;
    while (text[n])
        ++n;
    return n;
}

// Narrowing keeps the low byte of each unit.
void narrowInto(char* target, const wchar* text, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        target[i] = static_cast<char>(static_cast<u8>(text[i] & 0xFF));
}

const char emptyText[] = "";
const wchar emptyWide[] = {0};

} // namespace

CLogger::CLogger(IEventReceiver* eventReceiver) : receiver(eventReceiver)
{
    setDebugName("CLogger");
}

CLogger::~CLogger()
{
    if (os::getProcessLogger() == this)
        os::setProcessLogger(nullptr);
}

ELogLevel CLogger::logLevel() const
{
    return minimumLevel;
}

void CLogger::setLogLevel(ELogLevel level)
{
    minimumLevel = level;
}

void CLogger::setReceiver(IEventReceiver* eventReceiver)
{
    receiver = eventReceiver;
}

void CLogger::log(const char* text, ELogLevel level)
{
    if (level < minimumLevel)
        return;
    if (!text)
        text = emptyText;

    if (receiver) {
        SEngineEvent event{};
        event.kind = EEK_LOG_TEXT;
        event.log.text = text;
        event.log.level = level;
        if (receiver->handleEvent(event))
            return;
    }
    os::debugPrint(text);
}

void CLogger::log(const char* text, const char* hint, ELogLevel level)
{
    if (level < minimumLevel)
        return;
    if (!text)
        text = emptyText;
    if (!hint)
        hint = emptyText;

    const size_t textLength = std::strlen(text);
    const size_t hintLength = std::strlen(hint);
    MessageText joined;
    if (!joined.reserve(textLength + 2 + hintLength)) {
        // Out of memory: the message itself is worth more than the hint.
        log(text, level);
        return;
    }
    char* out = joined.data();
    std::memcpy(out, text, textLength);
    out[textLength] = ':';
    out[textLength + 1] = ' ';
    std::memcpy(out + textLength + 2, hint, hintLength);
    out[textLength + 2 + hintLength] = 0;
    log(out, level);
}

void CLogger::log(const wchar* text, ELogLevel level)
{
    if (level < minimumLevel)
        return;
    if (!text)
        text = emptyWide;

    const size_t length = wideLength(text);
    MessageText narrow;
    if (!narrow.reserve(length))
        return;
    narrowInto(narrow.data(), text, length);
    narrow.data()[length] = 0;
    log(narrow.data(), level);
}

void CLogger::log(const wchar* text, const wchar* hint, ELogLevel level)
{
    if (level < minimumLevel)
        return;
    if (!text)
        text = emptyWide;
    if (!hint)
        hint = emptyWide;

    const size_t textLength = wideLength(text);
    const size_t hintLength = wideLength(hint);
    MessageText narrowText;
    MessageText narrowHint;
    if (!narrowText.reserve(textLength) || !narrowHint.reserve(hintLength))
        return;
    narrowInto(narrowText.data(), text, textLength);
    narrowText.data()[textLength] = 0;
    narrowInto(narrowHint.data(), hint, hintLength);
    narrowHint.data()[hintLength] = 0;
    log(narrowText.data(), narrowHint.data(), level);
}

} // namespace ulx
