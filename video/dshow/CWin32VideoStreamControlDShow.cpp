/*
 * Plays a video file into a driver texture through a DirectShow multimedia stream. Opening builds
 * a chain from the stream down to a sample and its surface; each update then has the sample fetch
 * a frame and copies it, converted if need be, into the texture. Position is not read from the
 * stream but measured as virtual time since StartTime, which pausing, resuming and looping adjust.
 * The stream objects are rebuilt when playback starts or resumes, while the texture is created
 * once and kept until destruction.
 */
#include "video/dshow/CWin32VideoStreamControlDShow.h"

#include "foundation/os/ulxOs.h"
#include "video/ColorConversion.h"
#include "video/ETextureCreationFlag.h"
#include "video/ITexture.h"
#include "video/IVideoDriver.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace ulx::video {

namespace media = os::media;

namespace {

// Clearing the pointer makes a second release harmless and lets the null checks elsewhere tell
// whether a stream is open.
template <class T>
void releaseAndClear(T*& object)
{
    if (object) {
        object->release();
        object = nullptr;
    }
}

} // namespace

IVideoStreamControl* makeDShowVideoStream(IVideoDriver* driver, const char* fileName)
{
    return new CWin32VideoStreamControlDShow(driver, fileName);
}

// Only records the names, with null becoming an empty string. The file is first opened by play, so
// a missing file shows up there as false.
CWin32VideoStreamControlDShow::CWin32VideoStreamControlDShow(IVideoDriver* driver, const char* fileName)
    : TextureName(fileName ? fileName : ""), Driver(driver), FileName(fileName ? fileName : "")
{
    setDebugName("CWin32VideoStreamControlDShow");
}

CWin32VideoStreamControlDShow::~CWin32VideoStreamControlDShow()
{
    // Gives back the reference taken in openStream.
    if (Texture)
        Texture->releaseReference();
    releaseStreamObjects();
}

// Releases in the reverse order of creation, the surface first and the stream that everything came
// from last. The texture is left alone, so it outlives a stop or a reopening.
void CWin32VideoStreamControlDShow::releaseStreamObjects()
{
    releaseAndClear(Surface);
    releaseAndClear(Sample);
    releaseAndClear(DDStream);
    releaseAndClear(PrimaryVideoStream);
    releaseAndClear(MultiMediaStream);
}

// Builds the whole chain anew and returns true only when a surface to read frames from exists. A
// null driver is no failure: there is then no texture, and update does nothing.
bool CWin32VideoStreamControlDShow::openStream()
{
    // Resuming from a pause arrives here with the old objects still held; they would leak if
    // overwritten.
    releaseStreamObjects();

    MultiMediaStream = media::createMultiMediaStream();
    if (!MultiMediaStream)
        return false;
    MultiMediaStream->initialize(media::STREAMTYPE_READ);
    MultiMediaStream->addMediaStream(media::MSPID_PrimaryVideo, 0);
    // The default renderer plays the sound, so no audio is handled in this class.
    MultiMediaStream->addMediaStream(media::MSPID_PrimaryAudio, media::AMMSF_ADDDEFAULTRENDERER);

    if (!MultiMediaStream->openFile(FileName.c_str())) {
        releaseAndClear(MultiMediaStream);
        core::stringc message("Video-Player: could not open video ");
        message += FileName;
        os::logMessage(message.c_str(), ELL_INFORMATION);
        return false;
    }

    // Every failure below leaves no stream objects behind, as the one above
    // does: a stream that exists would otherwise run its sound on play.
    PrimaryVideoStream = MultiMediaStream->getMediaStream(media::MSPID_PrimaryVideo);
    if (!PrimaryVideoStream) {
        releaseStreamObjects();
        os::logMessage("Video-Player: could not get media stream, indicating a corrupt file or an unrecognized "
                       "format.",
                       ELL_INFORMATION);
        return false;
    }
    DDStream = PrimaryVideoStream->queryDirectDrawMediaStream();
    if (!DDStream) {
        releaseStreamObjects();
        os::logMessage("Video-Player: could not get DDmedia stream, indicating a corrupt file or an unrecognized "
                       "format.",
                       ELL_INFORMATION);
        return false;
    }

    Sample = DDStream->createSample();
    if (Sample)
        Surface = Sample->getSurface(&SurfaceRect);
    if (!Sample || !Surface) {
        releaseStreamObjects();
        return false;
    }

    media::StreamTime duration = 0;
    MultiMediaStream->getDuration(duration);
    // Clamped before narrowing: a negative length becomes 0 instead of a huge unsigned value. A
    // duration of 0 counts as finished at once.
    Duration = static_cast<u32>(std::clamp<media::StreamTime>(duration / media::StreamTimePerMs, 0, 0x7fffffff));

    if (!Texture && Driver) {
        // Mip maps are switched off for this one texture and the driver's earlier setting is put
        // back afterwards.
        const bool mipMaps = Driver->textureFlag(ETCF_CREATE_MIP_MAPS);
        Driver->setTextureFlag(ETCF_CREATE_MIP_MAPS, false);
        const core::size2du size(static_cast<u32>(SurfaceRect.right - SurfaceRect.left),
                                 static_cast<u32>(SurfaceRect.bottom - SurfaceRect.top));
        Texture = Driver->addBlankTexture(size, TextureName.c_str(), ECF_A8R8G8B8);
        Driver->setTextureFlag(ETCF_CREATE_MIP_MAPS, mipMaps);
        if (Texture)
            Texture->addReference();
    }

    // Reached on success only, so a failed opening does not lift an earlier stop.
    Stopped = false;
    return true;
}

// Returns true without reopening when already running. Otherwise it opens the file again, from the
// beginning or from the paused position, and returns whether that worked.
bool CWin32VideoStreamControlDShow::play(bool loop)
{
    Loop = loop;
    bool result;
    const u32 now = os::virtualTimeMs();
    if (Playing && !Paused && !Stopped) {
        result = true;
    } else if (!Playing && !Paused) {
        StartTime = now;
        Started = true;
        result = openStream();
    } else {
        // Moves the start back by the time already played: paused at 4000 and resumed at 10000,
        // StartTime becomes 6000, so the elapsed time is 4000 again. The reopened stream stands at
        // its beginning and needs the seek to match.
        StartTime = now - PausePosition;
        Started = true;
        result = openStream();
        if (MultiMediaStream)
            MultiMediaStream->seek(static_cast<media::StreamTime>(PausePosition) * media::StreamTimePerMs);
    }
    // Null after a failed opening.
    if (MultiMediaStream)
        MultiMediaStream->setState(media::STREAMSTATE_RUN);
    Paused = false;
    Playing = true;
    return result;
}

// Stores the elapsed time, since the clock runs on during the pause. The stream objects stay until
// play or stop releases them.
void CWin32VideoStreamControlDShow::pause()
{
    if (!MultiMediaStream || !Playing || Paused || Stopped)
        return;
    PausePosition = os::virtualTimeMs() - StartTime;
    MultiMediaStream->setState(media::STREAMSTATE_STOP);
    Paused = true;
}

// Unlike pause, this drops the stream objects and the position; the texture keeps the last frame
// copied.
void CWin32VideoStreamControlDShow::stop()
{
    if (MultiMediaStream)
        MultiMediaStream->setState(media::STREAMSTATE_STOP);
    releaseStreamObjects();
    StartTime = 0;
    Started = false;
    Paused = false;
    Playing = false;
    Stopped = true;
}

// The order of the tests matters: a paused video is judged by its stored position, because the
// running clock would soon pass the end. A looping video can also report true between reaching its
// end and the next update, which restarts it.
bool CWin32VideoStreamControlDShow::hasFinished()
{
    if (Stopped)
        return true;
    if (Paused)
        return PausePosition >= Duration;
    if (!Started)
        return false;
    return os::virtualTimeMs() - StartTime >= Duration;
}

// Has to be called regularly, as both new frames and the loop restart come from here.
void CWin32VideoStreamControlDShow::update()
{
    if (!MultiMediaStream || !Texture || !Sample || !Surface || Paused || Stopped)
        return;

    const u32 now = os::virtualTimeMs();
    if (Loop && now - StartTime >= Duration) {
        // Clock and stream are rewound together, or the elapsed time would no longer match the
        // picture.
        StartTime = now;
        MultiMediaStream->seek(0);
    }

    Sample->update();

    u8* target = static_cast<u8*>(Texture->lock(false));
    if (!target)
        return;
    const u32 targetPitch = Texture->pitch();
    media::SSurfaceDesc surface;
    // A surface that cannot be locked is never read: the frame is skipped.
    if (Surface->lock(surface)) {
        copyFrame(target, targetPitch, surface);
        Surface->unlock();
    }
    Texture->unlock();
}

// Copies the top-left part that both sides have, without scaling. A 640x480 frame of 32 bits and
// pitch 2560 going into a 512x512 A8R8G8B8 texture of pitch 2048 gives 480 rows of 512 columns.
void CWin32VideoStreamControlDShow::copyFrame(u8* target, u32 targetPitch, const media::SSurfaceDesc& surface)
{
    const EColorFormat format = Texture->format();
    const u32 targetBytes = bytesPerPixelOf(format);
    // Any depth other than 16 is read as four bytes per pixel.
    const u32 sourceBytes = surface.bitCount == 16 ? 2 : 4;
    // Also keeps the division by targetBytes below from dividing by zero, and a negative pitch
    // from being cast to a large unsigned one.
    if (!targetBytes || !surface.pixels || surface.pitch <= 0)
        return;
    // Both sides bound the copy: a texture smaller than the frame (a driver
    // that clamps sizes) or of a narrower format is never written past.
    const core::size2du& textureSize = Texture->size();
    const u32 rows = std::min(surface.height, textureSize.Height);
    const u32 sourceWidth = std::min<u32>(surface.width, static_cast<u32>(surface.pitch) / sourceBytes);
    const u32 targetWidth = std::min(textureSize.Width, targetPitch / targetBytes);
    const u32 columns = std::min(sourceWidth, targetWidth);
    if (!columns)
        return;
    // Row holds one line as A8R8G8B8 before its conversion; a texture already in that format is
    // written directly.
    if (format != ECF_A8R8G8B8)
        Row.resize(columns);

    const u8* source = static_cast<const u8*>(surface.pixels);
    for (u32 y = 0; y < rows; ++y) {
        const u8* from = source + static_cast<size_t>(y) * static_cast<u32>(surface.pitch);
        u8* to = target + static_cast<size_t>(y) * targetPitch;
        u8* out = format == ECF_A8R8G8B8 ? to : reinterpret_cast<u8*>(Row.data());
        if (sourceBytes == 2) {
            for (u32 x = 0; x < columns; ++x) {
                // The low byte comes first: bytes 0x00 and 0xF8 form 0xF800. The result is stored
                // as blue, green, red, alpha whatever the byte order of the machine.
                const u32 pixel = colorR5G6B5ToA8R8G8B8(static_cast<u16>(from[2 * x] | (from[2 * x + 1] << 8)));
                out[4 * x] = static_cast<u8>(pixel);
                out[4 * x + 1] = static_cast<u8>(pixel >> 8);
                out[4 * x + 2] = static_cast<u8>(pixel >> 16);
                out[4 * x + 3] = static_cast<u8>(pixel >> 24);
            }
        } else {
            // Blue, green and red as they are; the fourth byte opaque.
            constexpr u32 fourthByte = std::endian::native == std::endian::little ? 0xff000000u : 0x000000ffu;
            for (u32 x = 0; x < columns; ++x) {
                u32 pixel;
                // memcpy avoids an unaligned read; bytes 10 20 30 00 come out as 10 20 30 ff.
                std::memcpy(&pixel, from + 4 * x, 4);
                pixel |= fourthByte;
                std::memcpy(out + 4 * x, &pixel, 4);
            }
        }
        // Other formats get each pixel in their own layout.
        if (format != ECF_A8R8G8B8)
            convertPixels(Row.data(), ECF_A8R8G8B8, static_cast<s32>(columns), to, format);
    }
}

} // namespace ulx::video
