// Placeholder: replaced by the real desktop layer.
#include "platform/host.h"

namespace host {
void openObject(const char *, const char *) {}
}  // namespace host
