#include "player/CPlayer.h"

#include <cstring>

CPlayer::CPlayer() : executableFile(nullptr)
{
    // The magic stays 0 until a trailer has been read.
    std::memset(static_cast<void*>(&settings), 0, sizeof(settings));
}

CPlayer::~CPlayer()
{
    if (executableFile)
        executableFile->releaseReference();
}
