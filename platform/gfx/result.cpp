/*
 * Turns result codes into fixed message texts and writes failed drawing steps to the debug trace.
 */
#include "platform/gfx/result.h"

#include "platform/os/debug.h"

namespace pv::gfx {

std::string ResultText(Result r) {
    switch (r) {
        case kOk:
            return "The operation completed successfully.";
        case kFalse:
            return "Incorrect function.";
        case kFail:
            return "Unspecified error";
        case kNoInterface:
            return "No such interface supported";
        case kPointer:
            return "Invalid pointer";
        case kInvalidArg:
            return "The parameter is incorrect.";
        case kOutOfMemory:
            return "Not enough memory resources are available to complete this operation.";
        case kNotInitialized:
            return "CoInitialize has not been called.";
        case kResourceNotFound:
            return "The specified resource name cannot be found in the image file.";
        case kResourceTypeNotFound:
            return "The specified resource type cannot be found in the image file.";
        case kWrongState:
            return "The object was not in the correct state to process the method.";
        case kBadImage:
            return "The image is unrecognized.";
        case kFrameMissing:
            return "The requested frame is missing.";
        // A code without a case gives an empty text, so a trace line still identifies it by its
        // number.
        default:
            return "";
    }
}

}  // namespace pv::gfx

// The cast to unsigned matches the %X format and prints a negative code as eight hex digits:
// kPointer shows as 0x80004003. The temporary string lives until the call ends, so c_str() stays
// valid while DebugTrace runs.
void TraceD2DFail(const char* step, pv::gfx::Result hr) {
    pv::DebugTrace(">> [ E ] %s Fail. [ 0x%08X : %s ]", step, static_cast<unsigned>(hr),
                   pv::gfx::ResultText(hr).c_str());
}
