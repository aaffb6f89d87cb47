/*
 * Plays a sound file through the platform's media layer and returns the device id, which the
 * caller later gives to CloseSoundDevice. Errors are traced, not thrown.
 */
#include "view/SoundPlayback.h"

#include "core/log/LoggerEx.h"
#include "platform/media/sound.h"

namespace {

void TraceSoundError(const char* step, pv::media::SoundStatus status) {
    DebugPrint(">> [ E ] %s Fail. [ %s ]", step, pv::media::SoundErrorText(status).c_str());
}

// The extension from the last dot of the file name; dots in folder names do not count.
std::string FileExtension(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.rfind('.');
    // A dot before the last separator belongs to a folder: "a.b/c" has no extension, while
    // "a.b/c.wav" gives ".wav".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string();
    return path.substr(dot);
}

}  // namespace

uint32_t PlaySoundFile(const std::string& path, const std::string& alias,
                       pv::MessageTarget* notifyWnd) {
    const std::string ext = FileExtension(path);
    // Other extensions return 0 without a trace.
    if (ext != ".wav" && ext != ".mp3")
        return 0;
    pv::media::SoundId id = 0;
    pv::media::SoundStatus status = pv::media::OpenSound(path, alias, &id);
    if (status != pv::media::kSoundOk) {
        TraceSoundError("PlaySoundFile Open", status);
        return 0;
    }
    status = pv::media::PlaySound(id, notifyWnd);
    if (status != pv::media::kSoundOk)
        TraceSoundError("PlaySoundFile Play", status);
    // Returned even when playing failed, since the device is open and the caller needs the id to
    // close it.
    return id;
}

void CloseSoundDevice(uint32_t deviceId) {
    const pv::media::SoundStatus status = pv::media::CloseSound(deviceId);
    if (status != pv::media::kSoundOk)
        TraceSoundError("CloseSoundDevice Close", status);
}
