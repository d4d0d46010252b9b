#pragma once
// What the script benches share for their peer, plain SpiderMonkey in the
// player's context: the class of its global, and evaluating text in it.

#include <js/CompilationAndEvaluation.h>
#include <js/SourceText.h>
#include <jsapi.h>

#include <cstring>

namespace ulx::bench {

inline const JSClass peerGlobalClass = {"global", JSCLASS_GLOBAL_FLAGS, &JS::DefaultGlobalClassOps,
                                        nullptr, nullptr, nullptr};

// Runs `text` in the entered realm; a throw is dropped, as the benches only
// time what follows.
inline void evaluatePeer(JSContext* cx, const char* text)
{
    JS::SourceText<mozilla::Utf8Unit> source;
    JS::CompileOptions options(cx);
    options.setFileAndLine("peer", 1);
    JS::RootedValue result(cx);
    if (!source.init(cx, text, std::strlen(text), JS::SourceOwnership::Borrowed)
        || !JS::Evaluate(cx, options, source, &result))
        JS_ClearPendingException(cx);
}

} // namespace ulx::bench
