/*
 * Mixes the playing sounds into one 16-bit stereo block. mixBlock walks the engine's list and has
 * each active sound render a slice; the sound pulls frames from its resampler, which reads the
 * stream in blocks, and applies volume and pan before the slices are summed and clamped. Buffered
 * samples are wrapped as a stream, so both kinds of sound take this path. A sound without a
 * resampler counts as finished, and dropping the resampler is how it ends. The engine's lock
 * guards mixing against position and speed calls.
 */
#include "sound/CSonavertSoftwareSoundEngine.h"

#include "sound/CSonavertBufferedSamples.h"
#include "sound/CVirtualUnknown.h"
#include "sound/ICriticalSection.h"
#include "sound/IMixedDataReceiver.h"
#include "sound/svDumbResampler.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace sonavert {

namespace {

// Sizes the stack buffers of readResampled and mixBlock; longer requests are worked off in slices
// of this length.
constexpr int SliceFrames = 2048;

int clampSample(long long v)
{
    return v < -32768 ? -32768 : v > 32767 ? 32767 : static_cast<int>(v);
}

// trunc(sample x gain), saturated: gains above 1 come from volumes that
// nothing caps, and an out-of-range float-to-short conversion is undefined.
short scaled(short sample, float gain)
{
    // The range is checked while the value is still a float: 20000 at gain 2 gives 40000 and
    // becomes 32767; -3 at gain 0.5 gives -1.
    const float v = std::trunc(static_cast<float>(sample) * gain);
    return static_cast<short>(v < -32768.0f ? -32768 : v > 32767.0f ? 32767 : static_cast<int>(v));
}

float clamp01(float v)
{
    return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
}

} // namespace

CSonavertBufferedSamplesAudioStream::CSonavertBufferedSamplesAudioStream(CSonavertBufferedSamples* samples)
    : samples(samples)
{
    if (samples)
        samples->grab();
}

CSonavertBufferedSamplesAudioStream::~CSonavertBufferedSamplesAudioStream()
{
    if (samples)
        samples->drop();
}

SStreamFormat CSonavertBufferedSamplesAudioStream::getFormat()
{
    return samples ? samples->getFormat() : SStreamFormat();
}

// The frame count itself is a valid target: the next read then answers 0. The position is kept in
// bytes, so frame 100 of 16-bit stereo is 400.
bool CSonavertBufferedSamplesAudioStream::seekToFrame(int frame)
{
    if (!samples || frame < 0 || frame > samples->frameCount)
        return false;
    readPosition = static_cast<long long>(frame) * samples->getFormat().bytesPerFrame();
    return true;
}

bool CSonavertBufferedSamplesAudioStream::isSeekable()
{
    return true;
}

int CSonavertBufferedSamplesAudioStream::readFrames(void* buffer, int frameCount)
{
    if (!samples || !samples->samples || frameCount <= 0)
        return 0;
    const long long bytesPerFrame = samples->getFormat().bytesPerFrame();
    if (bytesPerFrame <= 0)
        return 0;
    const long long total = CSonavertBufferedSamples::byteSizeOf(samples->getFormat());
    // Cut to what is left: 16 frames asked with 10 left at 4 bytes each means 64 against 40 bytes,
    // so 40 are copied and 10 answered.
    long long n = frameCount * bytesPerFrame;
    if (n > total - readPosition)
        n = total - readPosition;
    if (n <= 0)
        return 0;
    std::memcpy(buffer, samples->samples + readPosition, static_cast<size_t>(n));
    readPosition += n;
    return static_cast<int>(n / bytesPerFrame);
}

CSonavertSoftwareStreamResamplerBase::CSonavertSoftwareStreamResamplerBase(int outputRate, IAudioStream* stream)
    : CSonavertSoftwareResampler(outputRate), stream(stream)
{
    if (stream) {
        stream->grab();
        streamFormat = stream->getFormat();
    }
    outputFormat.channelCount = 2;
    outputFormat.frameCount = streamFormat.frameCount;
    outputFormat.sampleRate = outputRate;
    outputFormat.sampleFormat = streamFormat.sampleFormat;
}

CSonavertSoftwareStreamResamplerBase::~CSonavertSoftwareStreamResamplerBase()
{
    if (stream)
        stream->drop();
}

int CSonavertSoftwareStreamResamplerBase::readResampled(short* output, int frames, float)
{
    return stream ? stream->readFrames(output, frames) : 0;
}

bool CSonavertSoftwareStreamResamplerBase::seekToFrame(int frame)
{
    return stream && stream->seekToFrame(frame);
}

CSonavertSoftwareStreamResampler::CSonavertSoftwareStreamResampler(int outputRate, IAudioStream* stream)
    : CSonavertSoftwareStreamResamplerBase(outputRate, stream)
{
    // DUMB's tables are built once, under a lock.
    sv_internal::prepareDumbResampler();
    // A frame size of zero or above 510 bytes leaves scratch empty, which fillBlock treats as a
    // stream with nothing to read.
    const long long frameBytes = static_cast<long long>(streamFormat.bytesPerSample()) * streamFormat.channelCount;
    // Any channel count a stream may report (an Ogg can have 6): whole
    // frames are read; only 1 and 2 channels are converted.
    if (frameBytes > 0 && frameBytes <= 255 * 2)
        scratch.resize(static_cast<size_t>(frameBytes * BlockFrames));
    // The block comes first, because resetResamplers takes its end from blockFrames.
    fillBlock();
    resetResamplers();
}

// Reads and converts the next block; blockFrames stays 0 at the end of the stream or on a failed
// read, which readResampled takes as the end of the sound.
void CSonavertSoftwareStreamResampler::fillBlock()
{
    blockFrames = 0;
    if (!stream || scratch.empty())
        return;
    const int got = stream->readFrames(scratch.data(), BlockFrames);
    if (got <= 0)
        return;
    blockFrames = got > BlockFrames ? BlockFrames : got;
    const int channels = streamFormat.channelCount;
    const bool wide = streamFormat.sampleFormat != ESF_U8;
    std::memset(input, 0, sizeof input);
    // Other channel counts keep blockFrames with zeroed input, so they play as silence of the
    // right length.
    if (channels != 1 && channels != 2)
        return;
    for (int f = 0; f < blockFrames; ++f)
        for (int c = 0; c < channels; ++c) {
            const int i = f * channels + c;
            int16_t v;
            // Unsigned 8-bit samples are centred on 128 and stretched to 16 bits: 0 becomes
            // -32768, 128 becomes 0 and 255 becomes 32512.
            if (wide)
                std::memcpy(&v, scratch.data() + i * 2, 2);
            else
                v = static_cast<int16_t>(scratch[static_cast<size_t>(i)] * 256 - 32768);
            input[c][f] = v;
        }
}

// Starts both resamplers afresh, history included, for a new stream position; restartOnBlock is
// for the next block in sequence.
void CSonavertSoftwareStreamResampler::resetResamplers()
{
    dumb_reset_resampler(&resamplers[0], input[0], 1, 0, 0, blockFrames);
    dumb_reset_resampler(&resamplers[1], input[1], 1, 0, 0, blockFrames);
}

void CSonavertSoftwareStreamResampler::restartOnBlock()
{
    // Keeps the resamplers' history across blocks: at a step of 1 the
    // output then equals the input.
    for (DUMB_RESAMPLER& r : resamplers) {
        r.pos = 0;
        r.subpos = 0;
        r.start = 0;
        r.end = blockFrames;
        r.dir = 1;
    }
}

int CSonavertSoftwareStreamResampler::readResampled(short* output, int frames, float speed)
{
    if (!stream || outputRate <= 0 || frames <= 0)
        return 0;
    const double delta = static_cast<double>(streamFormat.sampleRate) * speed / outputRate;
    // The step in 16.16 fixed point: 44100 Hz to 48000 Hz at speed 1 is 0.91875, or 60211. The
    // negated test below also turns away NaN.
    const double step = std::nearbyint(delta * 65536.0);
    if (!(step >= 1.0 && step <= 2147483647.0))
        return 0;
    const bool stereo = streamFormat.channelCount == 2;
    sample_t left[SliceFrames];
    sample_t right[SliceFrames];
    int written = 0;
    while (frames > 0) {
        const int slice = frames < SliceFrames ? frames : SliceFrames;
        // DUMB adds to the destination, so the slice has to start at zero.
        std::memset(left, 0, sizeof(sample_t) * static_cast<size_t>(slice));
        const long got = dumb_resample_1_1(&resamplers[0], left, slice, 1.0f, static_cast<float>(delta));
        // No output means the block is used up. The next one is loaded and the loop tried again;
        // with none left, the caller gets fewer frames than asked.
        if (got <= 0) {
            fillBlock();
            if (blockFrames == 0)
                break;
            restartOnBlock();
            continue;
        }
        if (stereo) {
            std::memset(right, 0, sizeof(sample_t) * static_cast<size_t>(slice));
            // Asks for exactly the frames the left side gave, which keeps the two channels in
            // step.
            dumb_resample_1_1(&resamplers[1], right, got, 1.0f, static_cast<float>(delta));
        }
        for (long i = 0; i < got; ++i) {
            output[(written + i) * 2] = static_cast<short>(clampSample(left[i]));
            output[(written + i) * 2 + 1] = static_cast<short>(clampSample(stereo ? right[i] : left[i]));
        }
        frames -= static_cast<int>(got);
        written += static_cast<int>(got);
    }
    return written;
}

bool CSonavertSoftwareStreamResampler::seekToFrame(int frame)
{
    if (!stream || !stream->seekToFrame(frame))
        return false;
    // The buffered block belongs to the old position, so it is replaced at once. A refused seek
    // leaves it in use.
    fillBlock();
    resetResamplers();
    return true;
}

CSonavertSoftwareResampler* createResampler(int outputRate, IAudioStream* stream)
{
    if (stream)
        return new CSonavertSoftwareStreamResampler(outputRate, stream);
    return new CSonavertSoftwareStreamResamplerBase(outputRate, nullptr);
}

CSonavertSoftwareSound::CSonavertSoftwareSound(CSonavertSoundEngine* engine, ISoundSource* source, bool looped,
                                               float minDistance, float maxDistance,
                                               CSonavertSoftwareResampler* resampler, int outputRate)
    : CSonavertSound(engine, source, looped, minDistance, maxDistance), resampler(resampler), rate(outputRate)
{
}

CSonavertSoftwareSound::~CSonavertSoftwareSound()
{
    if (resampler)
        resampler->drop();
}

int CSonavertSoftwareSound::getPlayPosition()
{
    CEngineLock hold(engine->criticalSection());
    if (!resampler || rate <= 0)
        return -1;
    return static_cast<int>(static_cast<double>(playPosition) * 1000.0 / rate);
}

bool CSonavertSoftwareSound::setPlayPosition(int milliseconds)
{
    CEngineLock hold(engine->criticalSection());
    if (!resampler)
        return false;
    // Holds because createResampler makes nothing but classes derived from this base; another kind
    // of resampler would break the cast.
    auto* base = static_cast<CSonavertSoftwareStreamResamplerBase*>(resampler);
    const SStreamFormat format = base->getStreamFormat();
    if (format.frameCount <= 0 || format.sampleRate <= 0)
        return false;
    // 1500 ms at 22050 Hz is frame 33075. A time past the end becomes the frame count, a negative
    // frame is refused.
    long long frame = static_cast<long long>(format.sampleRate) * milliseconds / 1000;
    if (frame > format.frameCount)
        frame = format.frameCount;
    if (frame < 0)
        return false;
    const bool sought = resampler->seekToFrame(static_cast<int>(frame));
    // Counted at the output rate: frame 33075 of a 22050 Hz stream becomes 66150 at 44100 Hz.
    if (sought)
        playPosition = static_cast<int>(static_cast<double>(rate) / format.sampleRate * static_cast<double>(frame));
    return sought;
}

bool CSonavertSoftwareSound::setSpeed(float factor)
{
    CEngineLock hold(engine->criticalSection());
    if (!resampler)
        return false;
    speed = factor < 0.01f ? 0.01f : factor > 5.0f ? 5.0f : factor;
    // NaN fails both comparisons above and would be stored as it is.
    if (std::isnan(factor))
        speed = 1.0f;
    return true;
}

float CSonavertSoftwareSound::getSpeed()
{
    CEngineLock hold(engine->criticalSection());
    return speed;
}

void CSonavertSoftwareSound::apply3D(float masterVolume, const ulx::core::vector3df& listenerPosition,
                                     const ulx::core::vector3df& listenerLook, const ulx::core::vector3df& listenerUp,
                                     bool linearRolloff, float rolloffFactor)
{
    if (resampler)
        emulate3D(masterVolume, listenerPosition, listenerLook, listenerUp, linearRolloff, rolloffFactor);
}

// Nothing to do: mixBlock skips a paused sound by its flag, so its position stands still.
void CSonavertSoftwareSound::driverPause()
{
}

void CSonavertSoftwareSound::driverPlay()
{
}

// Final for the sound: nothing here sets a resampler again, and seeks and speed changes answer
// false from now on.
void CSonavertSoftwareSound::driverRelease()
{
    if (resampler) {
        resampler->drop();
        resampler = nullptr;
    }
    playPosition = 0;
}

bool CSonavertSoftwareSound::driverFinished()
{
    return resampler == nullptr;
}

void CSonavertSoftwareSound::driverSetPan(float p)
{
    internalPan = p;
}

void CSonavertSoftwareSound::driverSetVolume(float v)
{
    internalVolume = v;
}

int CSonavertSoftwareSound::renderChunk(short* out, int n)
{
    const int got = resampler->readResampled(out, n, speed);
    float left = 1.0f;
    float right = 1.0f;
    // Pan turns down one side at ten times its value: 0.05 halves the right channel, 0.1 or more
    // silences it; negative values do the same on the left.
    if (internalPan > 0.0f)
        right = 1.0f - 10.0f * internalPan;
    else if (internalPan < 0.0f)
        left = 1.0f + 10.0f * internalPan;
    // Negative volumes (linear roll-off beyond the maximum) are silence.
    left = std::fmax(clamp01(left) * internalVolume, 0.0f);
    right = std::fmax(clamp01(right) * internalVolume, 0.0f);
    // Gains of about 1 leave the samples untouched. Otherwise all n frames are scaled, including
    // those past got, which mixBlock has zeroed beforehand.
    if (std::fabs(left - 1.0f) > 1e-6f || std::fabs(right - 1.0f) > 1e-6f) {
        for (int i = 0; i < n; ++i) {
            out[i * 2] = scaled(out[i * 2], left);
            out[i * 2 + 1] = scaled(out[i * 2 + 1], right);
        }
    }
    return got;
}

void CSonavertSoftwareSound::render(short* scratch, int n)
{
    if (!resampler)
        return;
    const int got = renderChunk(scratch, n);
    // Source time, so speed counts: 1000 frames at speed 2 advance it by 2000.
    playPosition += static_cast<int>(got * speed);
    if (got >= n)
        return;
    if (looped) {
        resampler->seekToFrame(0);
        const int got2 = renderChunk(scratch + got * 2, n - got);
        playPosition = static_cast<int>(got2 * speed);
        // Nothing even from the first frame on (no frames, or a step the
        // resampler cannot take): the sound has nothing to play, ever.
        if (got == 0 && got2 == 0) {
            driverRelease();
            return;
        }
        // A sound shorter than the rest of the slice fills it once: the
        // remainder is silence.
        if (got + got2 < n)
            std::memset(scratch + (got + got2) * 2, 0, sizeof(short) * 2 * static_cast<size_t>(n - got - got2));
    } else {
        std::memset(scratch + got * 2, 0, sizeof(short) * 2 * static_cast<size_t>(n - got));
        driverRelease();
    }
}

CSonavertSoftwareSoundEngine::CSonavertSoftwareSoundEngine(sv_internal::io::IFileSystem* fileSystem,
                                                           unsigned options)
    : CSonavertSoundEngine(fileSystem, options)
{
}

CSonavertSound* CSonavertSoftwareSoundEngine::createBufferedSound(CSonavertBufferedSamples* samples,
                                                                  ISoundSource* source, bool looped, bool,
                                                                  float minDistance, float maxDistance, bool)
{
    IAudioStream* stream = new CSonavertBufferedSamplesAudioStream(samples);
    CSonavertSound* sound = createStreamSound(stream, source, looped, false, minDistance, maxDistance, false);
    // The resampler holds its own reference by now, so the stream lives as long as the sound keeps
    // it.
    stream->drop();
    return sound;
}

CSonavertSound* CSonavertSoftwareSoundEngine::createStreamSound(IAudioStream* stream, ISoundSource* source,
                                                                bool looped, bool, float minDistance,
                                                                float maxDistance, bool)
{
    return new CVirtualUnknown<CSonavertSoftwareSound>(this, source, looped, minDistance, maxDistance,
                                                       createResampler(outputRate(), stream), outputRate());
}

// The receiver is kept without a grab, so it must stay alive until replaced or cleared with null.
// The lock keeps the switch out of a running mix.
bool CSonavertSoftwareSoundEngine::setMixedDataReceiver(IMixedDataReceiver* receiver)
{
    CEngineLock hold(lock);
    mixedDataReceiver = receiver;
    return true;
}

void CSonavertSoftwareSoundEngine::mixBlock(short* block, int n)
{
    if (!block || n <= 0)
        return;
    CEngineLock hold(lock);
    bool anyActive = false;
    for (auto* node = playing.first(); node && !anyActive; node = node->next) {
        auto* sound = static_cast<CSonavertSoftwareSound*>(node->element);
        anyActive = !sound->driverFinished() && !sound->pausedNow();
    }
    // Silence is written without mixing, and the receiver still gets the block.
    if (!anyActive) {
        std::memset(block, 0, sizeof(short) * 2 * static_cast<size_t>(n));
    } else {
        // 32 bits hold the sum of up to 65536 full-scale sounds, so clamping can wait until the
        // end: 30000 plus 10000 is written as 32767.
        int32_t accumulator[SliceFrames * 2];
        short scratch[SliceFrames * 2];
        for (int done = 0; done < n;) {
            const int slice = n - done < SliceFrames ? n - done : SliceFrames;
            std::memset(accumulator, 0, sizeof(int32_t) * 2 * static_cast<size_t>(slice));
            for (auto* node = playing.first(); node; node = node->next) {
                auto* sound = static_cast<CSonavertSoftwareSound*>(node->element);
                if (sound->driverFinished() || sound->pausedNow())
                    continue;
                std::memset(scratch, 0, sizeof(short) * 2 * static_cast<size_t>(slice));
                sound->render(scratch, slice);
                // A silent sound is rendered all the same, so that its position moves on and it
                // can finish.
                if (sound->internalVolumeNow() != 0.0f)
                    for (int i = 0; i < slice * 2; ++i)
                        accumulator[i] += scratch[i];
            }
            for (int i = 0; i < slice * 2; ++i)
                block[done * 2 + i] = static_cast<short>(clampSample(accumulator[i]));
            done += slice;
        }
    }
    // The size is in bytes, 4 per stereo frame: 512 frames are 2048. The call is made with the
    // lock held, so a slow receiver holds up the engine.
    if (mixedDataReceiver)
        mixedDataReceiver->receiveMixedData(block, n * 4, outputRate());
}

} // namespace sonavert
