// Result codes of the drawing layer: negative is failure, zero or positive is
// success, with the values and message texts of the HRESULTs they stand for, so
// failure traces read the same on every platform.
#pragma once

#include <cstdint>
#include <string>

namespace pv::gfx {

using Result = int32_t;

constexpr Result kOk = 0;                                              // S_OK
constexpr Result kFalse = 1;                                           // S_FALSE: done already
constexpr Result kFail = static_cast<Result>(0x80004005);              // unspecified failure
constexpr Result kNoInterface = static_cast<Result>(0x80004002);       // interface not supported
constexpr Result kPointer = static_cast<Result>(0x80004003);           // null pointer argument
constexpr Result kInvalidArg = static_cast<Result>(0x80070057);        // bad argument
constexpr Result kOutOfMemory = static_cast<Result>(0x8007000E);       // allocation failed
constexpr Result kNotInitialized = static_cast<Result>(0x800401F0);    // thread not initialised
constexpr Result kResourceNotFound = static_cast<Result>(0x80070716);  // no such resource id
constexpr Result kResourceTypeNotFound = static_cast<Result>(0x80070715);  // no such type
constexpr Result kWrongState = static_cast<Result>(0x88990001);    // call outside BeginDraw/EndDraw
constexpr Result kBadImage = static_cast<Result>(0x88982F60);      // image data cannot be decoded
constexpr Result kFrameMissing = static_cast<Result>(0x88982F62);  // no such frame

inline bool Succeeded(Result r) {
    return r >= 0;
}
inline bool Failed(Result r) {
    return r < 0;
}

// The system's message text of a code (US English, no trailing line break);
// an unknown code gives an empty text.
std::string ResultText(Result r);

}  // namespace pv::gfx

// Traces a failed drawing step: ">> [ E ] <step> Fail. [ 0x<code> : <text> ]".
void TraceD2DFail(const char* step, pv::gfx::Result hr);
