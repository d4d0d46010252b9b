// The player's published settings trailer and its embedded document.

#include "player/CPlayer.h"

#include "foundation/os/ulxOs.h"
#include "platform/process/IProcessServices.h"

#include <climits>

using namespace ulx;

void CPlayer::setDefaultSettings()
{
    settings.setDefaults();
}

void CPlayer::readPublishedSettings()
{
    setDefaultSettings();
    if (executableFile) {
        executableFile->releaseReference();
        executableFile = nullptr;
    }

    const std::string path = os::processServices().executablePath();
    if (path.empty())
        return;
    executableFile = io::openReadFile(path.c_str());
    if (!executableFile) {
        os::logMessageWithHint("Could not open the player's own executable", path.c_str(), ELL_ERROR);
        return;
    }

    // A file shorter than the trailer holds none; a short read is none either.
    u8 trailer[SPublishedSettings::TRAILER_SIZE];
    const s32 fileSize = executableFile->size();
    if (fileSize < SPublishedSettings::TRAILER_SIZE ||
        !executableFile->seek(fileSize - SPublishedSettings::TRAILER_SIZE) ||
        executableFile->read(trailer, SPublishedSettings::TRAILER_SIZE) != SPublishedSettings::TRAILER_SIZE)
        return;
    settings.decode(trailer);

    // The magic keeps the value read, so the record stays marked invalid.
    if (!settings.isValid())
        setDefaultSettings();
}

io::IReadFile* CPlayer::openEmbeddedDocument()
{
    if (!settings.isValid() || !executableFile)
        return nullptr;
    // Positions are signed 32-bit: a document that does not fit them is not
    // one this player can read.
    if (settings.documentOffset > static_cast<u32>(INT32_MAX) || settings.documentSize > static_cast<u32>(INT32_MAX) ||
        static_cast<u64>(settings.documentOffset) + settings.documentSize > static_cast<u64>(INT32_MAX)) {
        os::logMessage("Could not open the embedded document: its offset or size is out of range", ELL_ERROR);
        return nullptr;
    }
    // Every window must start at the document, wherever an earlier one left
    // the shared file.
    if (!executableFile->seek(static_cast<s32>(settings.documentOffset))) {
        os::logMessage("Could not open the embedded document: its offset lies outside the executable", ELL_ERROR);
        return nullptr;
    }
    return io::createLimitReadFile("archive", executableFile, static_cast<s32>(settings.documentSize));
}
