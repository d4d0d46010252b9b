#pragma once
// Stand-in for the multimedia streaming objects of the Windows platform: a
// multimedia stream reads a file; its primary video stream hands out a
// sample whose surface receives the frame at the stream's current time; the
// file's audio plays through the default renderer. Times are in 100-ns
// units, as the platform's are.
//
// Every object is counted: a creator or getter returns it with one reference
// for the caller, who releases it when done; objects may be released in any
// order. All calls come from one thread (the engine's main thread); the
// audio is decoded and played on threads of the layer's own.

#include "foundation/core/ulxTypes.h"

namespace ulx {
namespace os {
namespace media {

using StreamTime = s64;
constexpr StreamTime StreamTimePerMs = 10000;

// Frames wider or higher than this are refused when a sample is made.
constexpr u32 MaxFrameSide = 8192;

enum EStreamType : u32 {
    STREAMTYPE_READ = 0
};

enum EStreamState : u32 {
    STREAMSTATE_STOP = 0,
    STREAMSTATE_RUN = 1
};

enum EMediaPurpose : u32 {
    MSPID_PrimaryVideo = 0,
    MSPID_PrimaryAudio = 1
};

// Flag of addMediaStream: play the stream through the default renderer.
constexpr u32 AMMSF_ADDDEFAULTRENDERER = 1;

struct SRect
{
    s32 left = 0;
    s32 top = 0;
    s32 right = 0;
    s32 bottom = 0;
};

// What a surface lock gives: the pixels stay valid until unlock.
struct SSurfaceDesc
{
    u32 width = 0;
    u32 height = 0;
    s32 pitch = 0;     // bytes from one row to the next
    u32 bitCount = 0;  // 32: bytes blue, green, red, unused; 16: R5G6B5
    void* pixels = nullptr;
};

class IMediaObject
{
public:
    IMediaObject() = default;
    IMediaObject(const IMediaObject&) = delete;
    IMediaObject& operator=(const IMediaObject&) = delete;

    void addRef() { ++references; }
    // Destroys the object with its last reference.
    void release()
    {
        if (--references == 0)
            delete this;
    }

protected:
    virtual ~IMediaObject() = default;

private:
    s32 references = 1;
};

class IDirectDrawSurface : public IMediaObject
{
public:
    // False while already locked (or when the layer is set to refuse locks).
    virtual bool lock(SSurfaceDesc& desc) = 0;
    virtual void unlock() = 0;
};

class IDirectDrawStreamSample : public IMediaObject
{
public:
    // The sample's surface (one reference for the caller) and its rectangle.
    virtual IDirectDrawSurface* getSurface(SRect* rect) = 0;
    // Decodes the frame at the stream's current time into the surface and
    // returns when it is there (a surface that has no frame yet takes the
    // first one even before it is due). False once the stream has ended: at
    // its end, or after a decoder error, which ends it the same way; the
    // surface then keeps the last good frame. False while the surface is
    // locked, without decoding.
    virtual bool update() = 0;
};

class IDirectDrawMediaStream;

class IMediaStream : public IMediaObject
{
public:
    // The same stream as a video stream (one more reference), or null when
    // its decoder could not be opened.
    virtual IDirectDrawMediaStream* queryDirectDrawMediaStream() = 0;
};

class IDirectDrawMediaStream : public IMediaStream
{
public:
    // A sample with a surface of the video's size (one reference), or null
    // when the size is 0 or above MaxFrameSide in either direction.
    virtual IDirectDrawStreamSample* createSample() = 0;
};

class IAMMultiMediaStream : public IMediaObject
{
public:
    // Must come first; only reading is offered.
    virtual bool initialize(EStreamType type) = 0;
    // Video: the primary video stream becomes available after openFile.
    // Audio: only with AMMSF_ADDDEFAULTRENDERER, which plays it.
    virtual bool addMediaStream(EMediaPurpose purpose, u32 flags) = 0;
    // The file by its UTF-8 name, written as for Windows ('\' separates
    // folders, letter case may differ). Only plain files are read.
    virtual bool openFile(const char* name) = 0;
    // One reference for the caller, or null when the file has no such
    // stream or it was not added.
    virtual IMediaStream* getMediaStream(EMediaPurpose purpose) = 0;
    // False before a file is open. 0 when neither the container nor the
    // video stream tells it.
    virtual bool getDuration(StreamTime& duration) = 0;
    // The stream clock runs in real time while the state is "run".
    virtual bool setState(EStreamState state) = 0;
    virtual EStreamState getState() = 0;
    virtual StreamTime getTime() = 0;
    // Moves the stream clock (and the audio) to the time; false before a
    // file is open.
    virtual bool seek(StreamTime time) = 0;
};

// A new multimedia stream (one reference), reading the clock installed now.
IAMMultiMediaStream* createMultiMediaStream();

// ---- settings of the layer; main thread only --------------------------------

class IMediaClock
{
public:
    virtual ~IMediaClock() = default;
    // Any monotonic time, in 100-ns units.
    virtual StreamTime now() = 0;
};

// The monotonic system clock.
IMediaClock& systemMediaClock();
// Installs the clock of streams created afterwards (not owned; null restores
// the system clock). Returns the one installed before, null for the system's.
IMediaClock* setMediaClock(IMediaClock* clock);

// Surfaces of samples made afterwards hold R5G6B5 pixels instead of 32-bit
// ones. Off by default.
void setSixteenBitSurfaces(bool on);
bool sixteenBitSurfaces();

// Every surface lock fails while set (tests of what callers do then).
void setSurfaceLocksFail(bool fail);

} // namespace media
} // namespace os
} // namespace ulx
