#include "platform/kit/dialog.h"

namespace pv::kit {

std::unique_ptr<Window> MakeControl(ControlKind /*kind*/) {
    return std::make_unique<Window>();
}

}  // namespace pv::kit
