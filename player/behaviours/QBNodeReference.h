#pragma once
// How actions (and some behaviours) name a node: a node id (-1 for none)
// and a flag that means the node the list runs on. In an attribute bag the
// reference is an enum attribute whose literals are a fixed head, then the
// referenced node's name when the id resolves; the forms differ in the head,
// in the value shown without a resolved node and in how a text read back
// changes the reference, so one helper takes the form as a parameter.

#include "foundation/core/ulxTypes.h"

namespace ulx {

namespace io {
class IAttributes;
}
namespace scene {
class ISceneManager;
class ISceneNode;
} // namespace scene

struct SQBNodeReference
{
    s32 id = -1;
    bool currentNode = false;

    // The flag gives `runNode`; else the scene manager's node of that id
    // from the root, or null for -1, no match or no scene manager.
    scene::ISceneNode* resolve(scene::ISceneNode* runNode, scene::ISceneManager* sceneManager) const;
    // The node of the id alone (the flag not looked at), or null.
    scene::ISceneNode* nodeOfId(scene::ISceneManager* sceneManager) const;
    void replaceNodeId(s32 oldId, s32 newId)
    {
        if (id == oldId)
            id = newId;
    }
};

// How a text read back from the bag changes the reference. In every rule a
// text that reads as a decimal number of 10 or more becomes the id (and
// clears the flag); the rules differ in what other texts do.
enum EQBNodeReferenceReading {
    // The reference stays when the flag is clear and the text is the name of
    // the node the id resolves to; otherwise the id becomes -1 and the flag
    // is set exactly when the text is the form's current-node literal.
    EQBNRR_KEEP_WHEN_NAMED,
    // A text that reads as 0 (no number) keeps the id; any other number
    // below 10 sets it to -1.
    EQBNRR_KEEP_WHEN_ZERO,
    // An empty text, or a number from -inf to 9 other than 0, sets the id to
    // -1; a non-empty text that reads as 0 keeps it.
    EQBNRR_KEEP_WHEN_ZERO_TEXT
};

struct SQBNodeReferenceForm
{
    // The literals before the node's name, ended by null.
    const char* const* head;
    // Index in `head` of the current-node literal, or -1 for a form without
    // the current-node choice.
    s32 currentNodeLiteral;
    // The value index written when neither the flag is set nor the id
    // resolves (it may lie outside the list, which shows an empty value).
    s32 unresolvedValue;
    EQBNodeReferenceReading reading;
};

// "", "<select>", "[the current scene node]": the actions' own form.
const SQBNodeReferenceForm& actionNodeReferenceForm();

// Appends the enum attribute: the form's head, then the node's name when
// the id resolves; its value is the current-node literal while the flag is
// set, else the name when the id resolves, else the form's unresolved value.
void writeNodeReferenceAttribute(io::IAttributes* out, const char* name, const SQBNodeReference& reference,
                                 scene::ISceneManager* sceneManager, const SQBNodeReferenceForm& form);
// Reads the attribute's value text into the reference by the form's rule;
// an absent attribute reads as the empty text.
void readNodeReferenceAttribute(io::IAttributes* in, const char* name, SQBNodeReference& reference,
                                scene::ISceneManager* sceneManager, const SQBNodeReferenceForm& form);

} // namespace ulx
