#pragma once
// The player: reads the settings trailer of its own executable and hands out
// the scene document embedded in it.

#include "foundation/io/IReadFile.h"
#include "player/SPublishedSettings.h"

class CPlayer
{
public:
    CPlayer();
    ~CPlayer();

    CPlayer(const CPlayer&) = delete;
    CPlayer& operator=(const CPlayer&) = delete;

    // Fills `settings` from the trailer of the running executable and keeps
    // the executable open in `executableFile`. Without a valid trailer every
    // setting has its default; nothing is reported to the caller.
    void readPublishedSettings();

    // The defaults of the published settings.
    void setDefaultSettings();

    // A new window named "archive" over exactly the embedded document,
    // starting at its first byte; the caller owns its one reference. Null
    // without a valid trailer.
    ulx::io::IReadFile* openEmbeddedDocument();

    SPublishedSettings settings;
    ulx::io::IReadFile* executableFile;
};
