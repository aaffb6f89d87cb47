// The alarm and test sounds: a sound file opened under an alias and played
// once, its end posted to the notify window (which plays it again), and its
// device closed again. UI thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/os/message_target.h"

// Opens and plays the file (".wav" or ".mp3", case-sensitive); the device id,
// 0 when nothing was opened. A failed play keeps the device open and returns
// its id. Failures are traced with their text.
uint32_t PlaySoundFile(const std::string& path, const std::string& alias,
                       pv::MessageTarget* notifyWnd);
// Closes the device; a failure is traced with its text.
void CloseSoundDevice(uint32_t deviceId);
