#pragma once
// Option bits of the engine's creation. The player passes 0x3D.

namespace sonavert {

enum ESoundEngineOption : unsigned {
    // The engine runs its own update thread; without it the owner calls update.
    SEO_UPDATE_THREAD = 0x01,
    // DirectSound buffers follow the platform's focus rules instead of
    // playing while the program is in the background.
    SEO_MUTE_UNFOCUSED = 0x02,
    SEO_LOAD_PLUGINS = 0x04,
    // Hardware 3D buffers for positional sounds, where the driver has them.
    SEO_USE_3D_BUFFERS = 0x08,
    SEO_DEBUGGER_OUTPUT = 0x10,
    SEO_CONSOLE_OUTPUT = 0x20,
    // Linear attenuation between minimum and maximum distance in the
    // software 3D emulation; the DirectSound drivers then drop 3D buffers.
    SEO_LINEAR_ROLLOFF = 0x40
};

} // namespace sonavert
