// Sound devices over GStreamer's playbin. No main loop is needed: a bus sync
// handler sees the end of stream and errors on the streaming thread and posts
// the notice from there.
#include <gst/gst.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include "platform/media/sound.h"

namespace pv::media {
namespace {

// Playbin's flag that plays the audio stream only (no video or text).
constexpr guint kPlayFlagAudio = 0x2;
// A file that has not prerolled in this time is treated as unplayable.
constexpr GstClockTime kStateWait = 10 * GST_SECOND;

// One open sound: its playbin, its alias and the state shared with the streaming thread. Two locks
// split the work: call is held for a whole API call, including waits for GStreamer, while
// notifyLock is held just long enough to read or change the two fields below it. Where both are
// needed, call is taken first.
struct Device {
    SoundId id = 0;
    std::string alias;
    GstElement* playbin = nullptr;  // owned
    std::mutex call;                // serialises the calls on this device

    // Separate from call, because the streaming thread must get in while an API call holds call
    // and waits for a state change.
    std::mutex notifyLock;
    MessageTarget* notify = nullptr;  // guarded by notifyLock; consumed by the end notice
    bool atEnd = false;               // guarded by notifyLock

    // From the streaming thread (or a call): hands the notice to the waiting target.
    void Notify(uintptr_t flag, bool reachedEnd) {
        MessageTarget* target = nullptr;
        {
            // Taking the target and clearing it in one step means one Play yields at most one
            // notice: an error followed by an end of stream posts the failure alone. With no
            // target the end is still recorded. The post comes after the lock is released, so the
            // target's code does not run under it.
            std::lock_guard<std::mutex> guard(notifyLock);
            if (reachedEnd)
                atEnd = true;
            target = notify;
            notify = nullptr;
        }
        if (target != nullptr)
            target->PostMessage(kSoundNotifyMessage, flag, static_cast<intptr_t>(id));
    }
};

std::mutex g_lock;
std::map<SoundId, std::shared_ptr<Device>> g_devices;  // guarded by g_lock
// Starts at 1 because 0 means no device.
SoundId g_nextId = 1;                                  // guarded by g_lock

bool InitGStreamer() {
    static std::once_flag once;
    static bool ok = false;
    // The outcome of the first attempt is kept for the life of the process, so a failed start is
    // not tried again.
    std::call_once(once, [] { ok = gst_init_check(nullptr, nullptr, nullptr) == TRUE; });
    return ok;
}

GstBusSyncReply OnBusMessage(GstBus*, GstMessage* message, gpointer data) {
    // A raw pointer that keeps nothing alive: the handler must be removed before the Device goes
    // away, which Destroy does.
    auto* device = static_cast<Device*>(data);
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS)
        device->Notify(kNotifySuccessful, true);
    else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR)
        device->Notify(kNotifyFailure, false);
    // Nobody pops the bus: keeping messages would only pile them up.
    return GST_BUS_DROP;
}

// The caller must hold g_lock. Aliases are compared exactly, case included.
bool AliasInUse(const std::string& alias) {
    for (const auto& [id, device] : g_devices) {
        if (device->alias == alias)
            return true;
    }
    return false;
}

// The returned shared_ptr keeps the Device alive after g_lock is released, even if another thread
// closes it meanwhile.
std::shared_ptr<Device> Find(SoundId id) {
    std::lock_guard<std::mutex> guard(g_lock);
    const auto it = g_devices.find(id);
    return it == g_devices.end() ? nullptr : it->second;
}

GstElement* MakeAudioSink() {
    const char* name = std::getenv("PYROVANT_AUDIO_SINK");
    if (name == nullptr || *name == '\0')
        return nullptr;
    GstElement* sink = gst_element_factory_make(name, nullptr);
    // A fake output plays in real time, so the end comes when it would be heard.
    if (sink != nullptr && g_object_class_find_property(G_OBJECT_GET_CLASS(sink), "sync"))
        g_object_set(sink, "sync", TRUE, nullptr);
    return sink;
}

bool WaitForState(GstElement* element) {
    // Success alone counts: a change still running when the wait ends comes back as ASYNC and
    // gives false, just like a failure.
    return gst_element_get_state(element, nullptr, nullptr, kStateWait) == GST_STATE_CHANGE_SUCCESS;
}

// The order matters: the NULL state ends the streaming threads, then the handler pointing into the
// Device is detached, then the owned reference goes. GStreamer requires the NULL state before an
// element is freed.
void Destroy(GstElement* playbin) {
    gst_element_set_state(playbin, GST_STATE_NULL);
    GstBus* bus = gst_element_get_bus(playbin);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(playbin);
}

}  // namespace

SoundStatus OpenSound(const std::string& path, const std::string& alias, SoundId* id) {
    if (id == nullptr)
        return kSoundInvalidDevice;
    *id = 0;
    {
        // An early look that spares a pointless preroll. It reserves nothing, so the alias is
        // checked again before the device is registered.
        std::lock_guard<std::mutex> guard(g_lock);
        if (AliasInUse(alias))
            return kSoundAliasInUse;
    }
    std::error_code ec;
    // Checked before GStreamer starts, so a missing file is reported as such even when the sound
    // system is unusable.
    if (path.empty() || !std::filesystem::is_regular_file(path, ec))
        return kSoundFileNotFound;
    if (!InitGStreamer())
        return kSoundNoSystem;
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    if (playbin == nullptr)
        return kSoundNoSystem;
    gchar* uri = gst_filename_to_uri(path.c_str(), nullptr);
    if (uri == nullptr) {
        gst_object_unref(playbin);
        return kSoundFileNotFound;
    }
    g_object_set(playbin, "uri", uri, "flags", kPlayFlagAudio, nullptr);
    g_free(uri);
    // Without a sink of its own choice playbin picks the system's default output; a name GStreamer
    // cannot make ends the same way.
    if (GstElement* sink = MakeAudioSink())
        g_object_set(playbin, "audio-sink", sink, nullptr);

    auto device = std::make_shared<Device>();
    device->alias = alias;
    device->playbin = playbin;
    GstBus* bus = gst_element_get_bus(playbin);
    // Installed before the first state change, since messages can arrive from then on. No target
    // is set yet, so an error during opening posts nothing and shows only in the returned status.
    gst_bus_set_sync_handler(bus, OnBusMessage, device.get(), nullptr);
    gst_object_unref(bus);

    // Prerolling decodes the start of the file: what cannot be played fails here.
    gint audioStreams = 0;
    if (gst_element_set_state(playbin, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE ||
        !WaitForState(playbin)) {
        Destroy(playbin);
        return kSoundCannotPlay;
    }
    // The count is known only after preroll. A video without sound can preroll well, yet has 0
    // audio streams and is refused.
    g_object_get(playbin, "n-audio", &audioStreams, nullptr);
    if (audioStreams <= 0) {
        Destroy(playbin);
        return kSoundCannotPlay;
    }

    std::lock_guard<std::mutex> guard(g_lock);
    // g_lock was free during the preroll. If two threads open alias "a" together, both can pass
    // the first check; the one that gets here first registers, and the other ends with
    // kSoundAliasInUse.
    if (AliasInUse(alias)) {
        Destroy(playbin);
        return kSoundAliasInUse;
    }
    device->id = g_nextId++;
    g_devices[device->id] = device;
    *id = device->id;
    return kSoundOk;
}

SoundStatus PlaySound(SoundId id, MessageTarget* notify) {
    const std::shared_ptr<Device> device = Find(id);
    if (!device)
        return kSoundInvalidDevice;
    std::lock_guard<std::mutex> call(device->call);
    bool atEnd = false;
    {
        // Setting the target and reading atEnd under one lock leaves no gap: an end of stream
        // either came before and shows in atEnd, or comes later and finds the new target.
        std::lock_guard<std::mutex> guard(device->notifyLock);
        device->notify = notify;
        atEnd = device->atEnd;
    }
    // After a finished play atEnd stays true, so every further Play posts its notice from here
    // until SeekSoundToStart clears it.
    if (atEnd) {
        device->Notify(kNotifySuccessful, true);
        return kSoundOk;
    }
    // An ASYNC result counts as started; errors that turn up later reach the target through the
    // bus handler.
    if (gst_element_set_state(device->playbin, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        std::lock_guard<std::mutex> guard(device->notifyLock);
        device->notify = nullptr;
        return kSoundDeviceError;
    }
    return kSoundOk;
}

SoundStatus SeekSoundToStart(SoundId id) {
    const std::shared_ptr<Device> device = Find(id);
    if (!device)
        return kSoundInvalidDevice;
    std::lock_guard<std::mutex> call(device->call);
    if (gst_element_set_state(device->playbin, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE ||
        !WaitForState(device->playbin))
        return kSoundDeviceError;
    // The flush discards queued data and takes the pipeline out of its end-of-stream state, so
    // that it can play again.
    const auto flags = static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT);
    if (!gst_element_seek_simple(device->playbin, GST_FORMAT_TIME, flags, 0) ||
        !WaitForState(device->playbin))
        return kSoundDeviceError;
    // Cleared last: if pausing or seeking fails, the device still counts as standing at its end.
    std::lock_guard<std::mutex> guard(device->notifyLock);
    device->atEnd = false;
    return kSoundOk;
}

SoundStatus StopSound(SoundId id) {
    const std::shared_ptr<Device> device = Find(id);
    if (!device)
        return kSoundInvalidDevice;
    std::lock_guard<std::mutex> call(device->call);
    // Pausing keeps the position and the waiting target, and posts nothing itself.
    if (gst_element_set_state(device->playbin, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE)
        return kSoundDeviceError;
    return kSoundOk;
}

SoundStatus CloseSound(SoundId id) {
    std::shared_ptr<Device> device;
    {
        // Leaving the map first makes new lookups fail; taking call afterwards waits for a call
        // already under way. g_lock is released in between, so other devices are not held up.
        std::lock_guard<std::mutex> guard(g_lock);
        const auto it = g_devices.find(id);
        if (it == g_devices.end())
            return kSoundInvalidDevice;
        device = it->second;
        g_devices.erase(it);
    }
    std::lock_guard<std::mutex> call(device->call);
    // Stopping joins the streaming threads, so no notice can follow the close.
    Destroy(device->playbin);
    device->playbin = nullptr;
    return kSoundOk;
}

std::string SoundErrorText(SoundStatus status) {
    switch (status) {
        case kSoundOk:
            return "The command completed successfully.";
        case kSoundFileNotFound:
            return "The specified file cannot be found. Check the path and the file name.";
        case kSoundCannotPlay:
            return "The file is not a sound in a format that can be played.";
        case kSoundAliasInUse:
            return "The alias is already used by another open sound.";
        case kSoundInvalidDevice:
            return "The device id does not name an open sound.";
        case kSoundNoSystem:
            return "The sound system could not be started.";
        case kSoundDeviceError:
            return "The sound output reported an error.";
        default:
            return "Unknown sound error.";
    }
}

}  // namespace pv::media
