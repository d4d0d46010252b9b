// The scripting glue the player installs in its script engine: the frame,
// HTTP and shader-callback protocols, over the player's natives.

#include "player/CPlayer.h"

#include "player/IScriptEngine.h"

using namespace ulx;

namespace {

// Functions run in the order they were registered. The length is read on each pass, so one that is
// registered during the frame call still runs in that same frame. Unregistering an unknown
// function does nothing.
const char frameEventsGlue[] =
    "var qbxRegisteredFunctionArray = new Array(); \n"
    "function qbxRegisterOnFrameEvent(fobj) {\tqbxRegisteredFunctionArray.push(fobj); }  \n"
    "function qbxUnregisterOnFrameEvent(fobj) {\tvar pos = qbxRegisteredFunctionArray.indexOf(fobj); "
    "if (pos == -1) return; qbxRegisteredFunctionArray.splice(pos, 1); }  \n"
    "function qbxInternalCallFrameEventFunctions() {\tfor (var i=0; i<qbxRegisteredFunctionArray.length; ++i) "
    "qbxRegisteredFunctionArray[i](); } \n";

// The request id links an answer to its callback. The entry is removed after the call, so a
// callback runs once; a request without one stores nothing, and its answer is dropped.
const char httpGlue[] =
    "var qbxRegisteredHTTPCallbackArray = new Array(); \n"
    "function qbxDoHTTPRequest(url, fobj) { var id = qbxDoHTTPRequestImpl(url); if (fobj != null) { "
    "var f=new Object(); f.id=id; f.func = fobj; qbxRegisteredHTTPCallbackArray.push(f); } return id; } \n"
    "function qbxDoHTTPRequestFinishImpl(id, data) { for (var i=0; i<qbxRegisteredHTTPCallbackArray.length; ++i) "
    "if (qbxRegisteredHTTPCallbackArray[i].id == id) { qbxRegisteredHTTPCallbackArray[i].func(data); "
    "qbxRegisteredHTTPCallbackArray.splice(i, 1); break; } } \n";

// A callback's array index is its id: the first two get 0 and 1, and -1 means none. Entries are
// not removed, so an index handed to the native stays valid.
const char shaderCallbackGlue[] =
    "var qbxShaderCallbackArray = new Array(); \n"
    "function qbxCreateMaterial(vertexShader, fragmentShader, baseMaterialType, shaderCallback) { var id = -1; "
    "if (shaderCallback != null) { id = qbxShaderCallbackArray.length; qbxShaderCallbackArray.push(shaderCallback); "
    "} return qbxCreateMaterialImpl(vertexShader, fragmentShader, baseMaterialType, id); }\n"
    "function qbxCallShaderCallbackImpl(idx) { qbxShaderCallbackArray[idx](); }\n";

} // namespace

// The natives go in first because the glue functions call names they do not define, such as
// qbxDoHTTPRequestImpl.
void CPlayer::registerScriptFunctions()
{
    if (!scriptEngine)
        return;
    registerPlayerNatives(*scriptEngine);
    scriptEngine->executeScript(frameEventsGlue);
    scriptEngine->executeScript(httpGlue);
    scriptEngine->executeScript(shaderCallbackGlue);
}
