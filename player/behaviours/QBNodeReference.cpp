/*
 * Resolves a node reference against the scene and carries it through an enum attribute. Writing
 * looks the id up and lists the found node's name after the form's fixed literals; reading gets
 * only the chosen text back and decides by the form's rule whether the id survives. Both
 * directions have to use the same form, since positions in its head give the values their meaning.
 */
#include "player/behaviours/QBNodeReference.h"

#include "foundation/core/ulxArray.h"
#include "foundation/core/ulxString.h"
#include "foundation/io/IAttributes.h"
#include "player/KestoNumbers.h"
#include "scene/ISceneManager.h"
#include "scene/ISceneNode.h"

#include <cstring>

namespace ulx {

namespace {

// The closing null is where headCount stops. The positions are the values written to the bag, so
// actionNodeReferenceForm's 2 must stay the index of the current-node literal.
const char* const actionHead[] = {"", "<select>", "[the current scene node]", nullptr};

s32 headCount(const SQBNodeReferenceForm& form)
{
    s32 n = 0;
    while (form.head && form.head[n])
        ++n;
    return n;
}

} // namespace

scene::ISceneNode* SQBNodeReference::resolve(scene::ISceneNode* runNode, scene::ISceneManager* sceneManager) const
{
    // The flag wins over the id, even when runNode is null.
    if (currentNode)
        return runNode;
    return nodeOfId(sceneManager);
}

scene::ISceneNode* SQBNodeReference::nodeOfId(scene::ISceneManager* sceneManager) const
{
    if (id == -1 || !sceneManager)
        return nullptr;
    return sceneManager->nodeById(id, sceneManager->rootNode());
}

const SQBNodeReferenceForm& actionNodeReferenceForm()
{
    static const SQBNodeReferenceForm form{actionHead, 2, 0, EQBNRR_KEEP_WHEN_NAMED};
    return form;
}

void writeNodeReferenceAttribute(io::IAttributes* out, const char* name, const SQBNodeReference& reference,
                                 scene::ISceneManager* sceneManager, const SQBNodeReferenceForm& form)
{
    if (!out)
        return;
    const s32 count = headCount(form);
    scene::ISceneNode* node = reference.nodeOfId(sceneManager);
    core::array<const char*> literals;
    for (s32 i = 0; i < count; ++i)
        literals.append(form.head[i]);
    // The name comes directly after the head, so its index equals count.
    if (node)
        literals.append(node->name());
    literals.append(nullptr);

    // With the actions' form a set flag gives 2, a resolved id gives 3 and neither gives 0. The
    // flag is tested first and so decides when both hold.
    s32 value = form.unresolvedValue;
    if (reference.currentNode && form.currentNodeLiteral >= 0)
        value = form.currentNodeLiteral;
    else if (node)
        value = count;
    out->appendEnumIndex(name, value, literals.pointer());
}

void readNodeReferenceAttribute(io::IAttributes* in, const char* name, SQBNodeReference& reference,
                                scene::ISceneManager* sceneManager, const SQBNodeReferenceForm& form)
{
    if (!in)
        return;
    const core::stringc text = in->fetchString(name);
    // Small numbers are never ids: they are the positions of the head's
    // literals.
    const s32 number = decimalTextToIntSaturated(text.c_str());
    if (number >= 10) {
        reference.id = number;
        reference.currentNode = false;
        return;
    }
    switch (form.reading) {
    case EQBNRR_KEEP_WHEN_NAMED: {
        // A name is not turned back into an id here, so an unchanged name keeps the id. Another
        // name, or an id that no longer resolves, goes on to the reset below.
        if (!reference.currentNode && reference.id != -1)
            if (scene::ISceneNode* node = reference.nodeOfId(sceneManager))
                if (std::strcmp(node->name(), text.c_str()) == 0)
                    return;
        reference.id = -1;
        reference.currentNode =
            form.currentNodeLiteral >= 0 && form.currentNodeLiteral < headCount(form) &&
            std::strcmp(text.c_str(), form.head[form.currentNodeLiteral]) == 0;
        break;
    }
    case EQBNRR_KEEP_WHEN_ZERO:
        if (number != 0)
            reference.id = -1;
        break;
    case EQBNRR_KEEP_WHEN_ZERO_TEXT:
        if (text.empty() || number != 0)
            reference.id = -1;
        break;
    }
}

} // namespace ulx
