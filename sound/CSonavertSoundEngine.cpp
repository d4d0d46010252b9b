/*
 * Runs the driver-independent part of the sound engine: it owns the sound sources, the stream
 * loaders and the sounds being played. Playing asks a source to create a sound, which then sits in
 * the playing list; an update, from the caller or the update thread, removes ended sounds and
 * refreshes the others with the listener data. Ended sounds with a stop receiver pass through the
 * finished list, where the receiver is told before the engine drops its reference. Methods that
 * hold the engine lock call others that take it again, so the lock must be re-entrant. Drivers
 * supply the real output by overriding the hooks that do nothing here.
 */
#include "sound/CSonavertSoundEngine.h"

#include "sound/CFileSystem.h"
#include "sound/CSonavertAudioStreamLoaders.h"
#include "sound/CSonavertPluginManager.h"
#include "sound/CSonavertSound.h"
#include "sound/CSonavertSoundSource.h"
#include "sound/CVirtualUnknown.h"
#include "sound/ESoundEngineOption.h"
#include "sound/IAudioStream.h"
#include "sound/IAudioStreamLoader.h"
#include "sound/ICriticalSection.h"
#include "sound/IFileReader.h"
#include "sound/ILogger.h"
#include "sound/ISoundStopReceiver.h"
#include "sound/svLog.h"
#include "sound/svString.h"

#include <chrono>
#include <cstring>

namespace sonavert {

namespace {

// string::isLess on plain texts: signed bytes, a prefix before the longer.
bool nameIsLess(const char* a, const char* b)
{
    // The signed cast fixes the order whatever the platform's plain char is; bytes from 0x80 up
    // sort before ASCII. For "ab" and "abc" the first text ends while the second still has a
    // character, so the result is true. Equal texts give false in both directions, which
    // indexOfName uses to detect a match.
    for (;; ++a, ++b) {
        const signed char ca = static_cast<signed char>(*a);
        const signed char cb = static_cast<signed char>(*b);
        if (!ca || !cb)
            return !ca && cb;
        if (ca != cb)
            return ca < cb;
    }
}

const char* textOrEmpty(const char* text)
{
    return text ? text : "";
}

} // namespace

// Holds the lock for the lifetime of the object, so early returns release it as well. A null lock
// makes both ends do nothing.
CEngineLock::CEngineLock(sv_internal::ICriticalSection* lock) : lock(lock)
{
    if (lock)
        lock->enter();
}

CEngineLock::~CEngineLock()
{
    if (lock)
        lock->leave();
}

// Must stay the same order as the one indexOfName searches by, or the binary search would miss
// entries.
bool CSonavertSoundEngine::SSoundSource::operator<(const SSoundSource& other) const
{
    return nameIsLess(source->getName(), other.source->getName());
}

// The order of the steps matters: the logger is attached before the first message, and the lock,
// file system and built-in loaders exist before plugins receive the engine pointer.
CSonavertSoundEngine::CSonavertSoundEngine(sv_internal::io::IFileSystem* fileSystem, unsigned options)
    : optionBits(options)
{
    ownLogger = sv_internal::attachSharedLogger(options);
    sv_internal::logMessage("Sonavert sound library version 1.5.0", 0);
    lock = sv_internal::createCriticalSection();
    // A given file system is grabbed, while a new one already carries its creation reference.
    // Either way the engine holds exactly one, which the destructor drops.
    if (fileSystem) {
        files = fileSystem;
        files->grab();
    } else {
        files = new sv_internal::io::CFileSystem();
    }
    IAudioStreamLoader* own[] = {new CSonavertAudioStreamLoaderWAV(files), new CSonavertAudioStreamLoaderOGG(files),
                                 new CSonavertAudioStreamLoaderMOD(files)};
    // registerStreamLoader takes its own reference, so the creation reference is given up here and
    // the list becomes the holder.
    for (IAudioStreamLoader* loader : own) {
        registerStreamLoader(loader);
        loader->drop();
    }
    // Plugins come last, so a loader registered during this step is tried after the built-in ones.
    if (options & SEO_LOAD_PLUGINS) {
        auto* plugins = new CSonavertPluginManager(this, files);
        plugins->loadDefaultPlugins();
        plugins->drop();
    }
}

// The update thread has to end first because it works on the lists, the lock and the sounds torn
// down below. The lock goes after removeAllSources, which still enters it. Overrides in a derived
// driver are no longer reached from here, since that part of the object is already destroyed.
CSonavertSoundEngine::~CSonavertSoundEngine()
{
    stopUpdateThread();
    // The thread has been joined already; the flag is the common wait.
    while (threadRunning.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(updateIntervalMs / 2));
    for (int i = 0; i < loaders.size(); ++i)
        loaders[i]->drop();
    loaders.clear();
    removeAllSources();
    files->drop();
    lock->drop();
    sv_internal::detachSharedLogger(ownLogger);
}

const char* CSonavertSoundEngine::driverName()
{
    return "Unknown";
}

// A null position is what tells play to create a sound without 3D placement.
ISound* CSonavertSoundEngine::playSource2D(ISoundSource* source, bool looped, bool startPaused, bool track,
                                           bool effects)
{
    return play(source, nullptr, looped, startPaused, track, effects);
}

// An unknown name is added as a new source on the way. A null name yields no source, and play then
// returns null.
ISound* CSonavertSoundEngine::playFile2D(const char* name, bool looped, bool startPaused, bool track,
                                         EStreamMode streamMode, bool effects)
{
    return play(findOrAddSource(name, true, streamMode), nullptr, looped, startPaused, track, effects);
}

ISound* CSonavertSoundEngine::playSource3D(ISoundSource* source, const ulx::core::vector3df& position, bool looped,
                                           bool startPaused, bool track, bool effects)
{
    return play(source, &position, looped, startPaused, track, effects);
}

ISound* CSonavertSoundEngine::playFile3D(const char* name, const ulx::core::vector3df& position, bool looped,
                                         bool startPaused, bool track, EStreamMode streamMode, bool effects)
{
    return play(findOrAddSource(name, true, streamMode), &position, looped, startPaused, track, effects);
}

// Common path of the four play methods. Once shutdown has set stopFlag, nothing new is started.
ISound* CSonavertSoundEngine::play(ISoundSource* source, const ulx::core::vector3df* position, bool looped,
                                   bool startPaused, bool track, bool effects)
{
    if (!source || stopFlag.load())
        return nullptr;
    CEngineLock hold(lock);
    CSonavertSound* sound = source->createSound(files, looped, position != nullptr, effects,
                                                source->getDefaultMinDistance(), source->getDefaultMaxDistance());
    if (!sound)
        return nullptr;
    // The positional mark, position and volume must be in place before applyListenerTo, which
    // calculates from them.
    if (position) {
        sound->setPositional(true);
        sound->setPosition(*position);
    }
    sound->setVolume(source->getDefaultVolume());
    applyListenerTo(sound);
    // Sounds are created paused, so this is what starts the output, after the first volume and pan
    // have been applied.
    if (!startPaused)
        sound->setPaused(false);
    // The list takes over the creation reference; finishSound or notifyFinishedSounds gives it up
    // later.
    playing.pushBack(sound);
    // The returned sound carries an extra reference that the caller has to drop. Without one of
    // these flags the result is null although the sound plays, so null alone does not mean
    // failure.
    if (track || startPaused || effects) {
        sound->grab();
        return sound;
    }
    return nullptr;
}

// Each sound leaves the playing list before it is finished, and receivers run only after the list
// is empty.
void CSonavertSoundEngine::stopAll()
{
    CEngineLock hold(lock);
    while (!playing.empty()) {
        CSonavertSound* sound = playing.first()->element;
        playing.erase(playing.first());
        finishSound(sound);
    }
    notifyFinishedSounds();
}

// setPaused enters the engine lock again for each sound and ignores those already in the wanted
// state.
void CSonavertSoundEngine::pauseAll(bool paused)
{
    CEngineLock hold(lock);
    for (auto* node = playing.first(); node; node = node->next)
        node->element->setPaused(paused);
}

// Positions follow the sorted name order, so an index can mean another source after one is added
// or removed.
ISoundSource* CSonavertSoundEngine::sourceAt(int index)
{
    if (index < 0 || index >= sources.size())
        return nullptr;
    return sources[index].source;
}

ISoundSource* CSonavertSoundEngine::findSource(const char* name, bool addIfMissing)
{
    return findOrAddSource(name, addIfMissing, ESM_AUTO);
}

int CSonavertSoundEngine::sourceCount()
{
    return sources.size();
}

// Binary search over the sorted list, returning -1 when nothing matches. Looking for "d" among
// "a", "c", "e" tests "c", then "e", after which high falls below low.
int CSonavertSoundEngine::indexOfName(const char* name)
{
    // The search is valid only on a sorted list, so the order is restored before each lookup.
    sources.sort();
    const char* wanted = textOrEmpty(name);
    int low = 0;
    int high = sources.size() - 1;
    while (low <= high) {
        const int middle = low + (high - low) / 2;
        const char* there = sources[middle].source->getName();
        if (nameIsLess(wanted, there))
            high = middle - 1;
        else if (nameIsLess(there, wanted))
            low = middle + 1;
        else
            return middle;
    }
    return -1;
}

// Logs a message when the name exists, so it suits the add methods but not a plain lookup.
bool CSonavertSoundEngine::isNameTaken(const char* name)
{
    if (indexOfName(name) < 0)
        return false;
    sv_internal::logMessageDetail("Cannot add sound source, it exists already", name, 0);
    return true;
}

// Takes over the creation reference of the source, which is dropped on removal. Callers check the
// name first, because duplicates are not detected here. The returned pointer carries no extra
// reference.
ISoundSource* CSonavertSoundEngine::addSource(ISoundSource* source)
{
    SSoundSource entry;
    entry.source = source;
    sources.pushBack(entry);
    sources.sort();
    return source;
}

// The stream mode counts only for a source created here; an existing one is returned as it is.
ISoundSource* CSonavertSoundEngine::findOrAddSource(const char* name, bool addIfMissing, EStreamMode streamMode)
{
    if (!name)
        return nullptr;
    const int index = indexOfName(name);
    if (index >= 0)
        return sources[index].source;
    if (!addIfMissing)
        return nullptr;
    return addSource(new CVirtualUnknown<CSonavertSoundSource>(name, streamMode, this));
}

// Unlike findOrAddSource, an existing name is a failure here and gives null.
ISoundSource* CSonavertSoundEngine::addFileSource(const char* name, EStreamMode streamMode, bool preload)
{
    if (!name || isNameTaken(name))
        return nullptr;
    ISoundSource* source = addSource(new CVirtualUnknown<CSonavertSoundSource>(name, streamMode, this));
    // Streamed sources are not preloaded. The outcome of preloading does not affect the result:
    // the source is already listed and is returned.
    if (preload && streamMode != ESM_STREAM)
        source->preload(files);
    return source;
}

// The name is checked before the data, so a duplicate name is what gets logged when both are
// unusable.
ISoundSource* CSonavertSoundEngine::addMemorySource(const void* data, int size, const char* name, bool copy)
{
    if (!name || isNameTaken(name))
        return nullptr;
    if (!data || size <= 0) {
        sv_internal::logMessageDetail("Cannot add sound source from empty memory", name, 0);
        return nullptr;
    }
    return addSource(new CVirtualUnknown<CSonavertMemorySoundSource>(data, size, name, copy, this));
}

ISoundSource* CSonavertSoundEngine::addPCMSource(const void* data, int size, const char* name,
                                                 SStreamFormat format, bool copy)
{
    if (!name || isNameTaken(name))
        return nullptr;
    // Null data and zero or negative sizes are refused before a source object is created.
    if (!data || size <= 0) {
        sv_internal::logMessageDetail("Cannot add sound source from empty memory", name, 0);
        return nullptr;
    }
    return addSource(new CVirtualUnknown<CSonavertPurePCMSoundSource>(data, size, name, format, copy, this));
}

// The alias becomes a source of its own in the list, so its name must be free like that of any
// other.
ISoundSource* CSonavertSoundEngine::addSourceAlias(ISoundSource* source, const char* aliasName)
{
    if (!source || !aliasName || isNameTaken(aliasName))
        return nullptr;
    return addSource(new CVirtualUnknown<CSonavertSoundSourceAlias>(source, aliasName, this));
}

void CSonavertSoundEngine::removeSourceByName(const char* name)
{
    const int index = name ? indexOfName(name) : -1;
    if (index < 0) {
        sv_internal::logMessageDetail("Cannot find sound source to remove", name, 0);
        return;
    }
    // Passes the pointer instead of the index, since removeSource runs receivers that may reorder
    // the list.
    removeSource(sources[index].source);
}

// Ends the sounds that use the source, tells their receivers, and only then takes the source out
// of the list. Sounds go first because they still refer to it. For a source that is not listed,
// its sounds are stopped but no reference is dropped.
void CSonavertSoundEngine::removeSource(ISoundSource* source)
{
    if (!source)
        return;
    CEngineLock hold(lock);
    for (auto* node = playing.first(); node;) {
        CSonavertSound* sound = node->element;
        if (sound->getSource() == source) {
            // erase returns the following node, so the walk goes on without touching the removed
            // one.
            node = playing.erase(node);
            finishSound(sound);
        } else {
            node = node->next;
        }
    }
    // While the depth is above zero, receivers are given ESR_SOURCE_REMOVED. It is a counter
    // because a receiver may remove another source; the inner call must not end the state of the
    // outer one.
    ++removalDepth;
    notifyFinishedSounds();
    --removalDepth;
    // Looked up again: a receiver may have changed the list.
    for (int i = 0; i < sources.size(); ++i) {
        if (sources[i].source == source) {
            // Out of the list first, so the hook and the engine no longer find it, yet still
            // referenced until the drop below. Someone else may hold the source beyond that drop,
            // hence the detaching before it.
            sources.erase(i);
            onSourceRemoved(source);
            if (auto* own = dynamic_cast<CSonavertSoundSource*>(source))
                own->detachEngine();
            source->drop();
            break;
        }
    }
}

void CSonavertSoundEngine::removeAllSources()
{
    // The depth is read by the update thread's notification: it changes
    // under the lock.
    CEngineLock hold(lock);
    ++removalDepth;
    // Runs with the depth raised, so the receivers of these sounds learn that their source was
    // removed.
    stopAll();
    // Removing from the end avoids shifting the rest, and the size is read anew on each round.
    while (sources.size() > 0) {
        ISoundSource* source = sources[sources.size() - 1].source;
        sources.erase(sources.size() - 1);
        onSourceRemoved(source);
        if (auto* own = dynamic_cast<CSonavertSoundSource*>(source))
            own->detachEngine();
        source->drop();
    }
    --removalDepth;
}

// An unchanged value returns early. Without an update thread the new volume is applied at once,
// and that update may also run stop receivers; with one, the next pass of the loop picks it up.
void CSonavertSoundEngine::setMasterVolume(float volume)
{
    CEngineLock hold(lock);
    if (volume == master)
        return;
    master = volume;
    if (!isThreaded())
        update();
}

float CSonavertSoundEngine::masterVolume()
{
    return master;
}

// Only stores the values. Playing sounds receive position, look and up vectors at the next
// refresh, or when they are resumed from pause.
void CSonavertSoundEngine::setListener(const ulx::core::vector3df& position, const ulx::core::vector3df& lookDirection,
                                       const ulx::core::vector3df& velocity, const ulx::core::vector3df& upVector)
{
    CEngineLock hold(lock);
    listenerPosition = position;
    listenerLook = lookDirection;
    listenerVelocity = velocity;
    listenerUp = upVector;
}

// Does nothing on a threaded engine, where the update thread makes the driverUpdate calls.
void CSonavertSoundEngine::update()
{
    if (!isThreaded())
        driverUpdate();
}

// Tests membership in the playing list, so paused sounds count too, as does an ended one until the
// next refresh.
bool CSonavertSoundEngine::isSourcePlaying(ISoundSource* source)
{
    CEngineLock hold(lock);
    for (auto* node = playing.first(); node; node = node->next)
        if (node->element->getSource() == source)
            return true;
    return false;
}

bool CSonavertSoundEngine::isFilePlaying(const char* name)
{
    if (!name)
        return false;
    CEngineLock hold(lock);
    for (auto* node = playing.first(); node; node = node->next) {
        ISoundSource* source = node->element->getSource();
        // Exact comparison: upper and lower case differ, as in the source list.
        if (source && std::strcmp(source->getName(), name) == 0)
            return true;
    }
    return false;
}

// Same walk as in removeSource, but the source stays listed and the removal depth is not raised.
void CSonavertSoundEngine::stopSource(ISoundSource* source)
{
    if (!source)
        return;
    CEngineLock hold(lock);
    for (auto* node = playing.first(); node;) {
        CSonavertSound* sound = node->element;
        if (sound->getSource() == source) {
            node = playing.erase(node);
            finishSound(sound);
        } else {
            node = node->next;
        }
    }
    notifyFinishedSounds();
}

// Keeps a reference until the destructor. The order of registration is the order in which
// openAudioStream tries the loaders.
void CSonavertSoundEngine::registerStreamLoader(IAudioStreamLoader* loader)
{
    if (!loader)
        return;
    loader->grab();
    loaders.pushBack(loader);
}

// Tells what the options asked for, not whether the thread is currently running.
bool CSonavertSoundEngine::isThreaded()
{
    return (optionBits & SEO_UPDATE_THREAD) != 0;
}

void CSonavertSoundEngine::addFileFactory(IFileFactory* factory)
{
    files->addFileFactory(factory);
}

// Zero is accepted here but not for the maximum distance; refused values leave the old default in
// place without a message.
void CSonavertSoundEngine::setDefaultMinDistance(float distance)
{
    if (distance >= 0.0f)
        minDistance = distance;
}

float CSonavertSoundEngine::defaultMinDistance()
{
    return minDistance;
}

void CSonavertSoundEngine::setDefaultMaxDistance(float distance)
{
    if (distance > 0.0f)
        maxDistance = distance;
}

float CSonavertSoundEngine::defaultMaxDistance()
{
    return maxDistance;
}

// Limited to 0 through 10: -1 becomes 0 and 12 becomes 10.
void CSonavertSoundEngine::setRolloff(float factor)
{
    CEngineLock hold(lock);
    rolloff = factor < 0.0f ? 0.0f : factor > 10.0f ? 10.0f : factor;
}

void CSonavertSoundEngine::setDopplerParameters(float, float)
{
}

// The manager is needed only for this call; the result is what it reports for the folder.
bool CSonavertSoundEngine::loadPluginsFrom(const char* folder)
{
    auto* plugins = new CSonavertPluginManager(this, files);
    const bool entered = plugins->loadPluginsFromFolder(folder);
    plugins->drop();
    return entered;
}

void* CSonavertSoundEngine::driverData()
{
    return driverRecord;
}

bool CSonavertSoundEngine::setMixedDataReceiver(IMixedDataReceiver*)
{
    sv_internal::logMessage(
        "Error: This sound driver does not support MixedDataOutputReceivers. Use a software driver.", 0);
    return false;
}

ISound* CSonavertSoundEngine::playMusic(const char*)
{
    sv_internal::logMessage("playMusic() is not implemented in this version, yet. Sorry", 0);
    return nullptr;
}

void* CSonavertSoundEngine::reservedQuery()
{
    return nullptr;
}

void CSonavertSoundEngine::setReservedValue(float value)
{
    reserved = value;
}

float CSonavertSoundEngine::reservedValue()
{
    return reserved;
}

// Without a driver there is no output to create a sound for, so both creation hooks return null.
CSonavertSound* CSonavertSoundEngine::createBufferedSound(CSonavertBufferedSamples*, ISoundSource*, bool, bool,
                                                          float, float, bool)
{
    return nullptr;
}

CSonavertSound* CSonavertSoundEngine::createStreamSound(IAudioStream*, ISoundSource*, bool, bool, float, float,
                                                        bool)
{
    return nullptr;
}

bool CSonavertSoundEngine::isDriverReady()
{
    return true;
}

// Called with the lock held, after the source has left the list but before its reference is
// dropped, so an override can still use the pointer.
void CSonavertSoundEngine::onSourceRemoved(ISoundSource*)
{
}

// Receivers run after the walk over the playing list has ended, so one that starts or stops sounds
// cannot upset that walk. They run with the engine lock held.
void CSonavertSoundEngine::driverUpdate()
{
    CEngineLock hold(lock);
    refreshSounds();
    notifyFinishedSounds();
}

// Moves ended sounds out of the playing list and reapplies master volume, listener and roll-off to
// the others. This is how stored changes reach a sound that is already playing.
void CSonavertSoundEngine::refreshSounds()
{
    CEngineLock hold(lock);
    for (auto* node = playing.first(); node;) {
        CSonavertSound* sound = node->element;
        if (sound->driverFinished()) {
            node = playing.erase(node);
            finishSound(sound);
        } else {
            applyListenerTo(sound);
            node = node->next;
        }
    }
}

int CSonavertSoundEngine::outputRate()
{
    return 0;
}

// The first pass tries only loaders that accept the file name, the second tries them all, so a WAV
// file named "x.ogg" can still be opened. Returns null when no loader produces a stream.
IAudioStream* CSonavertSoundEngine::openAudioStream(IFileReader* reader)
{
    if (!reader)
        return nullptr;
    // Loaders are asked with the lower-case name, so "Boom.WAV" is matched as "boom.wav".
    stringc lower(reader->getFileName());
    lower.toLower();
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < loaders.size(); ++i) {
            IAudioStreamLoader* loader = loaders[i];
            if (pass == 0 && !loader->canLoad(lower.c_str()))
                continue;
            if (IAudioStream* stream = loader->createStream(reader))
                return stream;
            // A loader that failed may have read part of the data; the next one must start at the
            // beginning.
            reader->seek(0, false);
        }
    }
    if (lower.find(".mp3") >= 0)
        sv_internal::logMessageDetail(
            "Could not open audio stream for sound file (maybe the Sonavert mp3 plugin is missing?)",
            reader->getFileName(), 0);
    else
        sv_internal::logMessageDetail("Could not open audio stream for sound file", reader->getFileName(), 0);
    return nullptr;
}

// The caller must have taken the sound off the playing list already. The list's reference moves to
// the finished list or is dropped, so the sound may be gone on return. The output is freed at
// once, even if the receiver is told later.
void CSonavertSoundEngine::finishSound(CSonavertSound* sound)
{
    sound->driverRelease();
    if (sound->stopReceiver())
        finished.pushBack(sound);
    else
        sound->drop();
}

void CSonavertSoundEngine::notifyFinishedSounds()
{
    CEngineLock hold(lock);
    // Read once, so the sounds handled by this run all see the same removal state.
    const bool removing = removalDepth > 0;
    // Each sound leaves the list before its receiver runs: a receiver that
    // calls back into the engine starts another run over what is left,
    // which must not see this sound again.
    while (!finished.empty()) {
        CSonavertSound* sound = finished.first()->element;
        finished.erase(finished.first());
        // Removal outranks a stop by the user: a sound stopped earlier still reports
        // ESR_SOURCE_REMOVED if its source is being removed.
        const EStopReason reason = removing               ? ESR_SOURCE_REMOVED
                                   : sound->isStoppedByUser() ? ESR_STOPPED
                                                              : ESR_FINISHED;
        // Asked again because the receiver may have been cleared since the sound was queued.
        if (ISoundStopReceiver* receiver = sound->stopReceiver())
            receiver->notifySoundStopped(sound, reason, sound->stopReceiverData());
        // Gives up the engine's reference; a receiver that wants to keep the sound must grab it
        // during the call.
        sound->drop();
    }
}

// Expects the engine lock to be held, as it is in play, refreshSounds and the sound's setPaused.
void CSonavertSoundEngine::applyListenerTo(CSonavertSound* sound)
{
    sound->apply3D(master, listenerPosition, listenerLook, listenerUp, (optionBits & SEO_LINEAR_ROLLOFF) != 0,
                   rolloff);
}

// Has no effect if the options ask for no thread, if one was already started, or after a stop,
// because stopFlag is not cleared again.
void CSonavertSoundEngine::startUpdateThread()
{
    if (!isThreaded() || updateThread.joinable() || stopFlag.load())
        return;
    // Marked before the thread exists: an engine dropped at once still
    // waits for a thread that has not reached its loop yet.
    threadRunning.store(true);
    // If the thread cannot be started, nobody else would clear the mark and the destructor would
    // wait forever.
    if (!sv_internal::startThread(this, 0, 4, &updateThread))
        threadRunning.store(false);
}

// May be called more than once, since a joined thread is no longer joinable. The caller must not
// hold the engine lock: the thread may need it to finish its update, and the join would never
// return.
void CSonavertSoundEngine::stopUpdateThread()
{
    {
        // Setting the flag under the sleep mutex keeps the change from falling between the loop's
        // check and its wait, where the wake-up would be lost. The mutex is released before
        // joining because the loop needs it to wake.
        std::lock_guard<std::mutex> guard(sleepGuard);
        stopFlag.store(true);
    }
    sleeper.notify_all();
    if (updateThread.joinable())
        updateThread.join();
}

void CSonavertSoundEngine::run(sv_internal::SThreadStartRecord*)
{
    runUpdateLoop();
}

// Updates, then sleeps for the interval or until stopUpdateThread wakes it. The update runs before
// the sleep mutex is taken, so a stop request is not held up while setting the flag.
void CSonavertSoundEngine::runUpdateLoop()
{
    threadRunning.store(true);
    while (!stopFlag.load()) {
        driverUpdate();
        std::unique_lock<std::mutex> guard(sleepGuard);
        sleeper.wait_for(guard, std::chrono::milliseconds(updateIntervalMs), [this] { return stopFlag.load(); });
    }
    // Must remain the last access to the engine, whose destructor waits for this flag to clear.
    threadRunning.store(false);
}

} // namespace sonavert
