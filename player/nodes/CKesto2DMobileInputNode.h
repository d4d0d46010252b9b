#pragma once
// The program's on-screen input pad ("k2dm"): a 2D overlay showing a pad
// image and, in joystick mode, a knob that follows the mouse while the left
// button is held over the pad. Its behaviour turns that into key events
// (the four arrow keys, or one chosen key) posted to the scene manager, so
// whatever reacts to keys can be driven by the mouse. Main thread only.

#include "player/nodes/CKesto2DOverlayNode.h"
#include "scene/ISceneNodeAnimator.h"
#include "scene/SceneNodeLink.h"

namespace ulx {
class OstriluxDevice;
}

class CKesto2DMobileInputNode : public CKesto2DOverlayNode
{
public:
    enum EInputMode : ulx::s32 { MODE_CURSOR_KEYS = 0, MODE_SINGLE_KEY = 1 };

    // The overlay with this kind's defaults; outside the editor the node
    // gets its behaviour, which registers for input. The device is kept
    // only for clones.
    CKesto2DMobileInputNode(ulx::scene::ISceneNodeChangeNotifier* notifier, ulx::scene::ISceneNode* parent,
                            ulx::scene::ISceneManager* sceneManager, ulx::s32 id,
                            ulx::gui::IGUIEnvironment* environment, ulx::gui::ICursorControl* cursorControl,
                            ulx::OstriluxDevice* device, const ulx::core::vector3df& position);
    ~CKesto2DMobileInputNode() override;

    // Background and pad image as the overlay draws them (no hover, no
    // filtering), then the knob; never text.
    void draw() override;
    ulx::u32 typeId() const override;
    ulx::scene::ISceneNode* clone(ulx::scene::ISceneNode* newParent, ulx::scene::ISceneManager* newSceneManager,
                                  void* changeNotifier) override;

    void writeBlock(CKestoSerializer* writer) override;
    void readBlock(CKestoDeserializer* reader) override;
    void writeAttributes(ulx::io::IAttributes* out, ulx::io::SAttributeReadWriteOptions* options = nullptr) const override;
    void readAttributes(ulx::io::IAttributes* in, ulx::io::SAttributeReadWriteOptions* options = nullptr) override;

    ulx::video::ITexture* knobImage() const { return KnobImage; }
    // The same texture changes nothing.
    void setKnobImage(ulx::video::ITexture* texture);
    ulx::s32 inputMode() const { return InputMode; }
    void setInputMode(ulx::s32 mode) { InputMode = mode; }
    ulx::s32 key() const { return Key; }
    void setKey(ulx::s32 key) { Key = key; }
    // Knob position, -1 to 1 on each axis.
    ulx::f32 deflectionX() const { return DeflectionX; }
    ulx::f32 deflectionY() const { return DeflectionY; }
    void setDeflection(ulx::f32 x, ulx::f32 y)
    {
        DeflectionX = x;
        DeflectionY = y;
    }
    ulx::OstriluxDevice* device() const { return Device; }

private:
    ulx::video::ITexture* KnobImage = nullptr;
    ulx::s32 InputMode = MODE_CURSOR_KEYS;
    ulx::s32 Key = 65;
    ulx::f32 DeflectionX = 0;
    ulx::f32 DeflectionY = 0;
    ulx::OstriluxDevice* Device;
};

// The pad's behaviour: it registers with the scene manager's input
// receivers, notes the left button and where the cursor moves over its
// node, and each frame posts the key events the deflection asks for. It
// never consumes an event, has no block and no attributes, and is not
// cloned (the node's clone makes its own).
class CKesto2DMobileInputAnimator : public ulx::scene::ISceneNodeAnimator
{
public:
    // Registers with the scene manager, which takes a reference.
    CKesto2DMobileInputAnimator(ulx::scene::ISceneManager* sceneManager, CKesto2DMobileInputNode* node);

    // Works on its own node whatever it is given.
    void animateNode(ulx::scene::ISceneNode* node, ulx::u32 timeMs) override;
    ulx::scene::ISceneNodeAnimator* clone(ulx::scene::ISceneNode* node, ulx::scene::ISceneManager* sceneManager,
                                          void* reserved) override;
    // Mouse events only, and only while the node lies in the tree; false.
    bool handleEvent(const ulx::SEngineEvent& event) override;

    bool buttonHeld() const { return ButtonHeld; }
    bool cursorInside() const { return CursorInside; }
    // False for a code outside 0 to 254, which has no flag.
    bool keyHeld(ulx::s32 code) const { return code >= 0 && code < keyCount && KeyState[code]; }

    static constexpr ulx::s32 keyCount = 255;

private:
    CKesto2DMobileInputNode* node() const;
    // Posts a key event to the scene manager; false once the posting has
    // taken the node away.
    bool post(ulx::s32 code, bool pressed);
    // Releases every held arrow key.
    void releaseArrows();

    ulx::scene::SceneNodeLink Node;
    ulx::scene::ISceneManager* SceneManager;
    bool ButtonHeld = false;
    bool CursorInside = false;
    bool KeyState[keyCount] = {};
};
