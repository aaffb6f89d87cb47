// Sound files played asynchronously, one device per open file, each named by
// an alias that is unique while it is open. When a play reaches the end of
// the file, the notify target given to Play receives kSoundNotifyMessage
// (wParam kNotifySuccessful, lParam the device id); a failure while playing
// sends kNotifyFailure. The target decides whether to seek and play again.
//
// Every call may come from any thread; calls on one device are serialised.
// The audio output is the system's default, or the GStreamer element named by
// the environment variable PYROVANT_AUDIO_SINK (tests use "fakesink", which
// then plays in real time).
#pragma once

#include <cstdint>
#include <string>

#include "platform/os/message_target.h"

namespace pv::media {

// The message a notify target receives, and its wParam values.
constexpr uint32_t kSoundNotifyMessage = 0x03B9;
constexpr uintptr_t kNotifySuccessful = 0x0001;
constexpr uintptr_t kNotifyFailure = 0x0008;

using SoundId = uint32_t;  // 0 is no device
using SoundStatus = int32_t;

constexpr SoundStatus kSoundOk = 0;
constexpr SoundStatus kSoundFileNotFound = 1;   // no such file
constexpr SoundStatus kSoundCannotPlay = 2;     // not a sound the system can play
constexpr SoundStatus kSoundAliasInUse = 3;     // another open device has the alias
constexpr SoundStatus kSoundInvalidDevice = 4;  // the id names no open device
constexpr SoundStatus kSoundNoSystem = 5;       // the sound system could not start
constexpr SoundStatus kSoundDeviceError = 6;    // the output refused to play

// Opens the file as a new device, ready to play from its start; *id is the
// device (0 on failure).
SoundStatus OpenSound(const std::string& path, const std::string& alias, SoundId* id);
// Plays from the current position to the end. With a notify target the end is
// reported to it once; a later Play replaces the target. Playing a device that
// stands at its end reports the end at once.
SoundStatus PlaySound(SoundId id, MessageTarget* notify);
// Stops playing and moves to the start.
SoundStatus SeekSoundToStart(SoundId id);
// Stops playing and stays where it is.
SoundStatus StopSound(SoundId id);
// Stops and closes the device; its id and alias are free afterwards (ids are
// never handed out again).
SoundStatus CloseSound(SoundId id);
// A readable text of the status.
std::string SoundErrorText(SoundStatus status);

}  // namespace pv::media
