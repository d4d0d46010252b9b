#pragma once
// The one script context of the process. The script library allows one
// context per thread and one initialisation per process, so every script
// engine shares this context, each with a global object of its own. It is
// made on first use and shut down at process exit.

struct JSContext;

namespace ulx {

// Null when the script library could not be started (logged once).
JSContext* sharedScriptContext();

// A full collection that also compacts, moving what can move; nothing
// without a context.
void collectScriptGarbage();

} // namespace ulx
